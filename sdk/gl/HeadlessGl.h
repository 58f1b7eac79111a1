#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <string>

namespace sdk {

// A GL 3.3 core context without a display (EGL's surfaceless platform: Mesa's llvmpipe on a
// machine without a GPU, the GPU's driver otherwise) and a framebuffer of its own to draw in,
// for a game run headless, tests and benchmarks. Current on the thread that made it.
class HeadlessGl {
public:
    struct Options {
        int width = 640, height = 360;
        bool srgb = false;  // an sRGB-encoded colour buffer
        int samples = 0;    // multisampled when above 0
    };
    // None, with the reason, when EGL has no such display or context here.
    static std::unique_ptr<HeadlessGl> create(const Options& options, std::string* error = nullptr);
    ~HeadlessGl();
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;

    // The framebuffer that stands for the window; bound for drawing after create and resize.
    GLuint framebuffer() const { return fbo_; }
    int width() const { return options_.width; }
    int height() const { return options_.height; }
    // A new size for the drawable (its contents are lost, as a window's are).
    void resize(int width, int height);
    // Makes the context current on the calling thread.
    bool makeCurrent();
    // The renderer's name (GL_RENDERER).
    std::string renderer() const;

private:
    HeadlessGl() = default;
    void allocate();

    Options options_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    GLuint fbo_ = 0, color_ = 0, depth_ = 0;
};

}  // namespace sdk
