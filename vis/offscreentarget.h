#pragma once

#include <QImage>
#include <QString>
#include <functional>

class ViewCamera;

// Pictures without any display: an OpenGL context of Mesa's EGL surfaceless
// platform (no X server needed) drawing into a framebuffer object with a
// color and a depth renderbuffer, read back with glReadPixels. The drawing
// code is the same as in the view window; only the surface differs.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();

    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Whether the context and the framebuffer were made; if not, why.
    bool isValid() const { return _valid; }
    const QString& errorString() const { return _error; }

    int width() const { return _width; }
    int height() const { return _height; }

    // Makes the context current in this thread with the framebuffer bound.
    bool makeCurrent();

    // One frame as the view paints it: the view's state, the camera, a
    // cleared frame, then draw(), waiting until it is drawn. Returns whether
    // it was drawn.
    bool drawFrame(const ViewCamera& camera, const std::function<void()>& draw);
    // drawFrame, then the picture, top row first; a null image when the
    // target is not valid.
    QImage renderFrame(const ViewCamera& camera, const std::function<void()>& draw);

    // The current framebuffer as an opaque picture, top row first.
    QImage readPixels() const;
    // The depth at window pixel (x, y), y counted from the bottom.
    float readDepth(int x, int y) const;

private:
    struct Egl;

    bool fail(const QString& error);

    int _width;
    int _height;
    bool _valid;
    QString _error;
    Egl* _pEgl;
};
