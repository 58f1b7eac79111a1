#pragma once
#include "platform/render/Bitmap.h"
#include "platform/render/Renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <memory>
#include <string>

namespace sdk {

// The components over a game that draws with OpenGL: the application's visible windows (the
// editor's, the share screen's, the host's player) drawn by the renderer into a bitmap of the
// main screen, uploaded into a texture (only the bands of rows that changed since the last
// frame, and in each only the columns that changed) and blended over the game's frame before
// its swap. The game sets the main screen to its drawable's size in points. The thread whose
// GL context is current makes every call, and the same context must be current at destruction.
class GlOverlay {
public:
    struct Stats {
        std::int64_t frames = 0;          // frames composited
        std::int64_t uploads = 0;         // rectangles uploaded, all frames
        std::int64_t pixelsUploaded = 0;  // all frames
        std::int64_t lastPixelsUploaded = 0;
    };

    // None, with the reason, when the current context cannot compile the overlay's shaders.
    static std::unique_ptr<GlOverlay> create(std::string* error = nullptr);
    ~GlOverlay();
    GlOverlay(const GlOverlay&) = delete;
    GlOverlay& operator=(const GlOverlay&) = delete;

    // Whether a window is up to composite (and to send the game's input to).
    static bool isShowing();
    // Draws the visible windows over `framebuffer` (0: the back buffer) of `width` x `height`
    // pixels; nothing when none is up. The game's GL state is left as it was.
    void draw(int width, int height, GLuint framebuffer = 0);

    Stats stats() const { return stats_; }

private:
    GlOverlay() = default;
    void upload(const gfx::Bitmap& bitmap);

    std::unique_ptr<gfx::Renderer> renderer_;
    gfx::Bitmap shown_;  // what the texture holds, to compare the next frame with
    GLuint program_ = 0, vao_ = 0, texture_ = 0;
    GLint samplerAt_ = -1;
    int texW_ = 0, texH_ = 0;
    Stats stats_;
};

}  // namespace sdk
