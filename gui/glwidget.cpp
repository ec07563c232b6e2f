#include "gui/glwidget.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "vis/outlinedtext.h"

namespace {

// The angle units of the mouse moves, as the view has always taken them.
constexpr double kPi = 3.141592653;
constexpr double kMaxElevation = 1.5707963265;
// 100 / 99 in single precision: model x (0 to 99) to the column (0 to 99).
constexpr float kModelToCell = 1.0101009607315063f;

}  // namespace

GLWidget::GLWidget(QWidget* pParent)
    : QOpenGLWidget(pParent),
      _lastX(0),
      _lastY(0),
      _leftPressed(false),
      _modelView{},
      _projection{},
      _viewport{},
      _allowMoveCamera(true),
      _pPainter(nullptr) {
    setFocusPolicy(Qt::ClickFocus);
    // No alpha in the frame: the additive blending of the drawing methods
    // would otherwise leave a translucent picture.
    setTextureFormat(GL_RGB8);
}

void GLWidget::initializeGL() {
    initializeOpenGLFunctions();
    ViewCamera::initializeState();
    updateViewport(width(), height());
    updateProjectionMatrix();
    updateModelViewMatrix();
}

void GLWidget::updateViewport(int width, int height) {
    const qreal ratio = devicePixelRatioF();
    _camera.applyViewport(int(width * ratio), int(height * ratio));
    glGetIntegerv(GL_VIEWPORT, _viewport);
}

void GLWidget::updateProjectionMatrix() {
    _camera.applyProjection();
    glGetDoublev(GL_PROJECTION_MATRIX, _projection);
}

void GLWidget::updateModelViewMatrix() {
    _camera.applyModelView();
    glGetDoublev(GL_MODELVIEW_MATRIX, _modelView);
}

void GLWidget::drawScene() {
    // The overlay of the last frame was drawn by QPainter, which leaves its
    // own program, buffers and matrices behind: back to the fixed pipeline
    // with this view's viewport and camera.
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    for (int i = 0; i < 8; i++) {
        glDisableVertexAttribArray(i);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(_projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(_modelView);

    ViewCamera::beginFrame();
    emit visualize();
}

QImage GLWidget::pictureAt(int width, int height) {
    // A view never shown has no context yet: a grab makes it.
    if (!context()) {
        (void)grabFramebuffer();
    }
    if (!context()) {
        return QImage();
    }
    makeCurrent();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    // No alpha, as in the view: additive blending would leave it meaningless.
    format.setInternalTextureFormat(GL_RGB8);
    QOpenGLFramebufferObject target(width, height, format);
    QImage image;
    if (target.isValid() && target.bind()) {
        glUseProgram(0);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        _camera.applyViewport(width, height);
        _camera.applyProjection();
        _camera.applyModelView();
        ViewCamera::beginFrame();
        emit visualize();
        glFinish();
        image = target.toImage().convertToFormat(QImage::Format_RGB32);
        target.release();
    }
    // The view's own viewport and matrices come back with its next frame.
    doneCurrent();
    update();
    return image;
}

void GLWidget::paintGL() {
    drawScene();
    glFlush();
    QPainter painter(this);
    _pPainter = &painter;
    _overlayTexts.clear();
    emit printText();
    _pPainter = nullptr;
}

void GLWidget::renderText(int x, int y, const QString& text, const QString& explanation,
                          const QColor& color) {
    if (!_pPainter) {
        return;
    }
    // A dark plate under the text: it reads on every colour map, the red
    // ones included.
    QRect box;
    if (!text.isEmpty()) {
        box = QFontMetrics(_pPainter->font())
                  .boundingRect(text)
                  .translated(x, y)
                  .adjusted(-3, -1, 3, 1);
        _pPainter->fillRect(box, QColor(0, 0, 0, 190));
    }
    OutlinedText::draw(_pPainter, x, y, text, color);
    _overlayTexts.push_back({x, y, text, explanation, box});
}

bool GLWidget::event(QEvent* pEvent) {
    if (pEvent->type() == QEvent::ToolTip) {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        for (const OverlayText& overlay : _overlayTexts) {
            if (!overlay.explanation.isEmpty() && overlay.box.contains(pHelp->pos())) {
                QToolTip::showText(pHelp->globalPos(), overlay.explanation, this, overlay.box);
                return true;
            }
        }
        QToolTip::hideText();
        pEvent->ignore();
        return true;
    }
    return QOpenGLWidget::event(pEvent);
}

void GLWidget::resizeGL(int width, int height) {
    updateViewport(width, height);
    updateProjectionMatrix();
    updateModelViewMatrix();
}

void GLWidget::updateWindow() {
    repaint();
}

void GLWidget::cameraChanged() {
    if (context()) {
        makeCurrent();
        updateModelViewMatrix();
        doneCurrent();
    }
    update();
}

void GLWidget::set2DView() {
    _camera.set2DView();
    cameraChanged();
}

void GLWidget::set3DViewHeight() {
    _camera.set3DViewHeight();
    cameraChanged();
}

void GLWidget::mousePressEvent(QMouseEvent* pEvent) {
    _leftPressed = pEvent->buttons() & Qt::LeftButton;
    const QPoint pos = pEvent->position().toPoint();
    _lastX = pos.x();
    _lastY = pos.y();
}

void GLWidget::mouseMoveEvent(QMouseEvent* pEvent) {
    const QPoint pos = pEvent->position().toPoint();
    const int dx = pos.x() - _lastX;
    const int dy = pos.y() - _lastY;
    if ((pEvent->buttons() & Qt::MiddleButton) && _allowMoveCamera) {
        _camera._azimuth += 2 * kPi * dx / width();
        const double elevation = _camera._elevation + 2 * kPi * dy / height();
        if (elevation >= -kMaxElevation && elevation <= kMaxElevation) {
            _camera._elevation = elevation;
        }
    } else if ((pEvent->buttons() & Qt::RightButton) && _allowMoveCamera) {
        _camera._panX -= dx / 2;
        _camera._panY += dy / 2;
    } else {
        return;
    }
    _lastX = pos.x();
    _lastY = pos.y();
    cameraChanged();
}

void GLWidget::wheelEvent(QWheelEvent* pEvent) {
    if (!_allowMoveCamera) {
        return;
    }
    const int notches = pEvent->angleDelta().y() / 8 / 15;
    _camera._distance -= 2 * notches;
    cameraChanged();
}

void GLWidget::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (!_leftPressed) {
        return;
    }
    _leftPressed = false;
    const QPoint pos = pEvent->position().toPoint();
    if (pos.x() < 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height()) {
        return;
    }
    // The depth under the cursor must be that of the frame on screen: draw
    // the scene again (without the overlay) and read it before anything
    // else draws.
    makeCurrent();
    drawScene();
    const QVector3D point = mapWindowCoordinatesToModelCoordinates(pos.x(), pos.y());
    doneCurrent();
    update();
    if (std::isnan(point.x())) {
        return;
    }
    const int col = int(std::floor(point.x() * kModelToCell));
    const int row = int(std::floor(point.y() * kModelToCell));
    if (row >= 0 && row <= 99 && col >= 0 && col <= 99) {
        emit updateSelection(row, col);
    }
}

QVector3D GLWidget::mapWindowCoordinatesToModelCoordinates(int x, int y) {
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(_modelView);
    // The centre of the pixel under the cursor, in the frame's device pixels
    // (rows counted from the bottom). The viewport may fill only a square in
    // the middle of the frame; the bars around it hold no tissue.
    const qreal ratio = devicePixelRatioF();
    const int frameWidth = int(width() * ratio), frameHeight = int(height() * ratio);
    const int px = std::clamp(int(x * ratio), 0, frameWidth - 1);
    const int py = std::clamp(frameHeight - 1 - int(y * ratio), 0, frameHeight - 1);
    float depth = 1.0f;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Nothing was drawn there: the far plane is no point of the tissue.
    if (depth >= 1.0f) {
        return QVector3D(NAN, NAN, NAN);
    }
    double mx = 0.0, my = 0.0, mz = 0.0;
    gluUnProject(px + 0.5, py + 0.5, depth, _modelView, _projection, _viewport, &mx, &my, &mz);
    return QVector3D(float(mx), float(my), float(mz));
}
