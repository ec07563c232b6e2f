#pragma once

#include <QColor>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <QVector3D>
#include <vector>

#include "vis/viewcamera.h"

class QPainter;

// The OpenGL view: owns the camera (2-D from above, tilted 3-D for the height
// plot), turns mouse input into camera moves and a left click into the
// selection of a compartment. Every paint emits visualize() (the scene) and
// then printText() (the overlay, drawn with renderText).
class GLWidget : public QOpenGLWidget, protected QOpenGLExtraFunctions {
    Q_OBJECT

public:
    explicit GLWidget(QWidget* pParent = nullptr);

    void updateViewport(int width, int height);
    void updateProjectionMatrix();
    void updateModelViewMatrix();
    // The model point drawn under the window pixel (x, y): on the grid plane
    // in the 2-D view, on the height surface in the 3-D view. The caller has
    // the widget's context current and the scene drawn.
    QVector3D mapWindowCoordinatesToModelCoordinates(int x, int y);

    // Text over the scene at window coordinates (x, y the left end of its
    // base line), for the receivers of printText(); ignored at other times.
    // explanation: every item of the text named, the line's tooltip.
    void renderText(int x, int y, const QString& text, const QString& explanation = QString(),
                    const QColor& color = Qt::red);

    struct OverlayText {
        int x;
        int y;
        QString text;
        QString explanation;
        QRect box;  // where it was drawn, its plate
    };
    // The scene (without the overlay's text) drawn at another size than the
    // view's, into a framebuffer object of the view's context: the
    // pictures of a --res the screen cannot show. A null image when the
    // context cannot make one that large.
    QImage pictureAt(int width, int height);

    // The texts drawn over the last frame, in the order drawn.
    const std::vector<OverlayText>& getOverlayTexts() const { return _overlayTexts; }

    const ViewCamera& getCamera() const { return _camera; }
    bool getAllowMoveCamera() const { return _allowMoveCamera; }

signals:
    void updateSelection(int row, int col);
    void visualize();
    void printText();

public slots:
    void updateWindow();
    void set2DView();
    void set3DViewHeight();
    void setAllowMoveCamera(bool allow) { _allowMoveCamera = allow; }

protected:
    // A tooltip over an overlay line explains it.
    bool event(QEvent* pEvent) override;
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int width, int height) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;

private:
    // Clears the frame and has the receivers of visualize() draw the scene.
    void drawScene();
    // A camera change: new matrices on the widget's context, then a repaint.
    void cameraChanged();

    ViewCamera _camera;
    int _lastX;
    int _lastY;
    bool _leftPressed;
    double _modelView[16];
    double _projection[16];
    int _viewport[4];
    bool _allowMoveCamera;
    QPainter* _pPainter;
    std::vector<OverlayText> _overlayTexts;
};
