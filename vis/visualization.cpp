/*
 * Gives drawing methods their shared cell size, color, blending and grid lines, all through the
 * current OpenGL context's state.
 */
#include "vis/visualization.h"

#include <GL/gl.h>

#include "vis/colormap.h"

// Points sit on both edges, so size 100 has 99 gaps of width 1.
Visualization::Visualization(int size)
    : _size(size),
      _cellWidth(99.0f / static_cast<float>(size - 1)),
      _cellHeight(99.0f / static_cast<float>(size - 1)) {}

void Visualization::applyColorMap(const ColorMap* pColorMap, float value) const {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    pColorMap->map(value, r, g, b);
    glColor4f(r, g, b, pColorMap->_alpha);
}

void Visualization::applyBlending(bool blend) {
    if (blend) {
        glEnable(GL_BLEND);
        // The destination keeps its full weight, so overlapping layers add up in any order.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDisable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
}

void Visualization::endBlending() {
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void Visualization::drawGridLines(int count, float spacing, float z) {
    glBegin(GL_LINES);
    for (int i = 0; i < count; i++) {
        // With count 100 and spacing 1, the last lines fall on the edge at 99.
        const float at = static_cast<float>(i) * spacing;
        glVertex3f(at, 0.0f, z);
        glVertex3f(at, 99.0f, z);
        glVertex3f(0.0f, at, z);
        glVertex3f(99.0f, at, z);
    }
    glEnd();
}
