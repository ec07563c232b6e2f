/*
 * Sets up an OpenGL context without a window and a framebuffer object to draw into, and reads
 * color and depth back from it. The constructor takes display, API, context, function lookup and
 * framebuffer in that order, as each needs the one before, and stops at the first failure with a
 * message and an invalid target. drawFrame makes the context current and sets state and camera
 * before it calls the drawing callback. readPixels and readDepth check nothing and read from the
 * current context, so they belong after a successful drawFrame or makeCurrent.
 */
#include "vis/offscreentarget.h"

#define GL_GLEXT_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "vis/viewcamera.h"

// The framebuffer functions are not OpenGL 1.x: they come through EGL.
struct OffscreenTarget::Egl {
    // The defaults mark what has not been made: after a constructor that stopped early, the
    // destructor tells from context and framebuffer what there is to release.
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    // Color first, depth second.
    GLuint renderbuffers[2] = {0, 0};
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
};

namespace {

// F is deduced from the member passed in, which gives the untyped address its function type. The
// result lets the caller chain lookups and stop at the first one that is missing.
template <typename F>
bool resolve(F& function, const char* name) {
    function = reinterpret_cast<F>(eglGetProcAddress(name));
    return function != nullptr;
}

}  // namespace

// Failures throw nothing: each one records its message and returns with _valid false, so a caller
// has to ask isValid.
OffscreenTarget::OffscreenTarget(int width, int height)
    : _width(width), _height(height), _valid(false), _pEgl(new Egl) {
    Egl& egl = *_pEgl;
    if (width <= 0 || height <= 0) {
        fail(QString("Invalid picture size %1x%2").arg(width).arg(height));
        return;
    }
    // An extension function, so its address is looked up at run time instead of being linked.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        fail("EGL has no eglGetPlatformDisplayEXT");
        return;
    }
    egl.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    // Initialising a display again is allowed and does no harm, so a second target in the process
    // passes here too.
    if (egl.display == EGL_NO_DISPLAY || !eglInitialize(egl.display, &major, &minor)) {
        fail("No EGL surfaceless display");
        return;
    }
    // eglCreateContext makes a context for the API bound in this thread, which is OpenGL ES by
    // default, so this has to come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        fail("EGL offers no desktop OpenGL");
        return;
    }
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint nConfigs = 0;
    if (!eglChooseConfig(egl.display, configAttributes, &config, 1, &nConfigs) || nConfigs < 1) {
        // No match is not yet a failure: a null configuration asks for a context without one, and
        // if that is refused the check after eglCreateContext reports it.
        config = nullptr;  // EGL_KHR_no_config_context
    }
    // The drawing methods use the fixed-function pipeline: a compatibility
    // profile.
    const EGLint contextAttributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (egl.context == EGL_NO_CONTEXT) {
        fail("No OpenGL compatibility-profile context");
        return;
    }
    // The OpenGL calls below act on the current context. With no surface there is no default
    // framebuffer to draw into, so the framebuffer object takes its place.
    if (!eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context)) {
        fail("The OpenGL context cannot be made current without a surface");
        return;
    }
    if (!resolve(egl.genFramebuffers, "glGenFramebuffers") ||
        !resolve(egl.bindFramebuffer, "glBindFramebuffer") ||
        !resolve(egl.deleteFramebuffers, "glDeleteFramebuffers") ||
        !resolve(egl.genRenderbuffers, "glGenRenderbuffers") ||
        !resolve(egl.bindRenderbuffer, "glBindRenderbuffer") ||
        !resolve(egl.deleteRenderbuffers, "glDeleteRenderbuffers") ||
        !resolve(egl.renderbufferStorage, "glRenderbufferStorage") ||
        !resolve(egl.framebufferRenderbuffer, "glFramebufferRenderbuffer") ||
        !resolve(egl.checkFramebufferStatus, "glCheckFramebufferStatus")) {
        fail("OpenGL has no framebuffer objects");
        return;
    }
    egl.genFramebuffers(1, &egl.framebuffer);
    egl.bindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer);
    egl.genRenderbuffers(2, egl.renderbuffers);
    // Storage goes to the renderbuffer bound at the moment, so each one is bound, sized and
    // attached before the next. Both need the same size as the picture.
    egl.bindRenderbuffer(GL_RENDERBUFFER, egl.renderbuffers[0]);
    egl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    egl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                egl.renderbuffers[0]);
    egl.bindRenderbuffer(GL_RENDERBUFFER, egl.renderbuffers[1]);
    egl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    egl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                egl.renderbuffers[1]);
    // A size beyond the driver's limit leaves a renderbuffer without storage, which shows up here
    // as an incomplete framebuffer.
    if (egl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fail("The framebuffer object is incomplete");
        return;
    }
    // Both settings belong to the framebuffer object, so binding it again in makeCurrent brings
    // them back.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    _valid = true;
}

OffscreenTarget::~OffscreenTarget() {
    Egl& egl = *_pEgl;
    // A non-zero framebuffer implies that every function lookup succeeded, so the delete functions
    // can be called. Deleting needs the context current; destroying it needs it released first,
    // because a context that is still current is only marked for destruction. Afterwards this
    // thread has no current context, and another target must call makeCurrent before it is read.
    if (egl.context != EGL_NO_CONTEXT) {
        if (eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context) &&
            egl.framebuffer) {
            egl.deleteFramebuffers(1, &egl.framebuffer);
            egl.deleteRenderbuffers(2, egl.renderbuffers);
        }
        eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(egl.display, egl.context);
    }
    // The display stays initialised: other targets of this process share it.
    delete _pEgl;
}

bool OffscreenTarget::fail(const QString& error) {
    _error = error;
    _valid = false;
    return false;
}

bool OffscreenTarget::makeCurrent() {
    if (!_valid) {
        return false;
    }
    Egl& egl = *_pEgl;
    // Another target may have made its own context current in this thread since the last call.
    if (!eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context)) {
        return false;
    }
    // Bound on each call, so that a callback that bound another framebuffer does not divert the
    // next frame.
    egl.bindFramebuffer(GL_FRAMEBUFFER, egl.framebuffer);
    return true;
}

bool OffscreenTarget::drawFrame(const ViewCamera& camera, const std::function<void()>& draw) {
    if (!makeCurrent()) {
        return false;
    }
    // State, viewport and matrices are set anew for each frame, so changes that an earlier draw()
    // made to the viewport or the matrices do not carry over.
    ViewCamera::initializeState();
    camera.applyViewport(_width, _height);
    camera.applyProjection();
    camera.applyModelView();
    ViewCamera::beginFrame();
    draw();
    glFinish();
    return true;
}

QImage OffscreenTarget::renderFrame(const ViewCamera& camera, const std::function<void()>& draw) {
    // The pixels are read only after a successful drawFrame, since reading needs the context it
    // made current.
    return drawFrame(camera, draw) ? readPixels() : QImage();
}

QImage OffscreenTarget::readPixels() const {
    // This format keeps the bytes in the order red, green, blue, alpha on any machine, which is
    // the order glReadPixels writes for GL_RGBA with GL_UNSIGNED_BYTE.
    QImage image(_width, _height, QImage::Format_RGBA8888);
    // QImage aligns its rows to 4 bytes, and so must OpenGL when it writes into them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    uchar* pBytes = image.bits();
    // Bytes 3, 7, 11 and so on are the alpha values. One loop can cover the whole buffer because
    // rows of 4-byte pixels have no padding between them.
    for (qsizetype i = 3; i < image.sizeInBytes(); i += 4) {
        pBytes[i] = 255;
    }
    // Additive blending leaves the alpha channel meaningless: the picture is
    // opaque, as on screen. OpenGL's rows run from the bottom up.
    return image.convertToFormat(QImage::Format_RGB32).mirrored();
}

// The coordinates are not checked and must lie inside the framebuffer. Pictures have their top row
// first, so their row j is y = height - 1 - j here: row 0 of a picture 600 high is y = 599.
float OffscreenTarget::readDepth(int x, int y) const {
    float depth = 0.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}
