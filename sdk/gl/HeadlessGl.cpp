/*
 * Builds an OpenGL context that has no window surface behind it, with an offscreen framebuffer to
 * draw into. Creation opens the EGL display, makes the new context current and only then allocates
 * the framebuffer, since GL calls act on whatever context is current. A resize runs the same
 * allocation on the same GL objects, so the framebuffer keeps its name while its storage is
 * replaced. Destruction borrows the thread for this context, deletes the objects and hands the
 * thread back.
 */
#include "sdk/gl/HeadlessGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

namespace sdk {

namespace {

// The code is printed as at least four hex digits, so EGL_BAD_DISPLAY reads "(EGL error 0x3008)"
// after the text.
std::string eglProblem(const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
    return std::string(what) + " (EGL error " + code + ")";
}

}  // namespace

std::unique_ptr<HeadlessGl> HeadlessGl::create(const Options& options, std::string* error) {
    // Returns a null pointer that converts to the empty unique_ptr, so each failure can be a
    // single return; the reason is dropped when the caller passed no string.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (options.width <= 0 || options.height <= 0 || options.width > 16384 || options.height > 16384)
        return fail("a headless GL drawable is 1 to 16384 pixels a side");
    auto platformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!platformDisplay) return fail("EGL has no platform displays here");
    EGLDisplay display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return fail(eglProblem("EGL has no display without a window system here"));
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        return fail(eglProblem("EGL offers no desktop OpenGL here"));
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // No config is chosen because nothing is drawn to an EGL surface; the colour and depth formats
    // are picked in allocate().
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        return fail(eglProblem("no GL 3.3 core context without a display"));
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        return fail(eglProblem("the headless GL context cannot be made current"));
    }
    std::unique_ptr<HeadlessGl> gl(new HeadlessGl());
    gl->options_ = options;
    gl->display_ = display;
    gl->context_ = context;
    gl->allocate();
    // Returning here destroys gl, whose destructor releases the GL objects and the context, so
    // this failure needs no clean-up by hand.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("the headless drawable is incomplete");
    return gl;
}

HeadlessGl::~HeadlessGl() {
    if (!display_) return;
    // Another context current here (a newer drawable) is current again afterwards.
    EGLContext previous = eglGetCurrentContext();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
    // GL names belong to a context: deleting them with another one current could delete that
    // context's objects of the same number.
    makeCurrent();
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // When this context was itself the current one, the thread is left with none, because EGL puts
    // off destroying a context that is still current.
    if (previous != EGL_NO_CONTEXT && previous != context_) eglMakeCurrent(display_, draw, read, previous);
    else eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    // The display is the process's one surfaceless display, which others may be using still.
}

bool HeadlessGl::makeCurrent() { return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE; }

std::string HeadlessGl::renderer() const {
    // glGetString gives null when no context is current; that becomes an empty string.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

void HeadlessGl::resize(int width, int height) {
    // The same limits as in create(); a size outside them is ignored and the old drawable stays as
    // it was.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
    options_.width = width;
    options_.height = height;
    allocate();
}

void HeadlessGl::allocate() {
    // Names are generated on the first call only; later calls give the same renderbuffers new
    // storage. The context must be current.
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    if (!color_) glGenRenderbuffers(1, &color_);
    if (!depth_) glGenRenderbuffers(1, &depth_);
    const GLenum format = options_.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, options_.samples, format, options_.width, options_.height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    // Both attachments take the same sample count, which a complete framebuffer requires; 0 gives
    // plain single-sampled storage.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, options_.samples, GL_DEPTH24_STENCIL8, options_.width, options_.height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    // The viewport does not follow the framebuffer's size by itself, so it is set again with each
    // allocation.
    glViewport(0, 0, options_.width, options_.height);
}

}  // namespace sdk
