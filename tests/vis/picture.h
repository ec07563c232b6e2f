#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <algorithm>
#include <cmath>
#include <string>

#include "vis/offscreentarget.h"
#include "vis/viewcamera.h"

// Pictures of the 2-D view drawn off-screen, and where a model point lands in
// them.
namespace picture {

constexpr int kSize = 512;

// The picture pixel of a model point, by the matrices of the last frame of
// the current context (rows counted from the top).
inline QPoint pixelOf(double x, double y, double z = 0.0) {
    GLdouble modelView[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(x, y, z, modelView, projection, viewport, &wx, &wy, &wz);
    return QPoint(static_cast<int>(std::floor(wx)),
                  viewport[3] - 1 - static_cast<int>(std::floor(wy)));
}

// The centre of compartment (row, col) as the agents draw it (cells of 0.99).
inline QPoint centreOf(int row, int col) {
    return pixelOf((col + 0.5) * 0.99, (row + 0.5) * 0.99);
}

inline std::string text(const QColor& c) {
    return QString::asprintf("(%d, %d, %d)", c.red(), c.green(), c.blue()).toStdString();
}

// Whether the pixel has the color of the given components (0 to 1), within
// two steps of 255 each.
inline ::testing::AssertionResult hasColor(const QImage& image, QPoint at, float r, float g,
                                           float b) {
    const QColor c = image.pixelColor(at);
    const int er = std::lround(r * 255), eg = std::lround(g * 255), eb = std::lround(b * 255);
    if (std::abs(c.red() - er) <= 2 && std::abs(c.green() - eg) <= 2 &&
        std::abs(c.blue() - eb) <= 2) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "pixel (" << at.x() << ", " << at.y() << ") is " << text(c) << ", expected (" << er
           << ", " << eg << ", " << eb << ")";
}

// The brightest channel sum in the 3 x 3 pixels around a point: lines are thin.
inline int brightestAround(const QImage& image, QPoint at) {
    int best = 0;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            const QColor c = image.pixelColor(at + QPoint(dx, dy));
            best = std::max(best, c.red() + c.green() + c.blue());
        }
    }
    return best;
}

inline bool isBlack(const QImage& image, QPoint at) {
    const QColor c = image.pixelColor(at);
    return c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

}  // namespace picture
