#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdk {

// Records a game that draws with OpenGL: at its swap, the frame it just drew is copied on the
// GPU into a picture of the recording's size (rows turned top-down, scaled and letterboxed when
// the drawable is resized, its stored sRGB values kept as shown), read into one of a ring of
// pixel buffers, and fenced. Frames are handed in later, once their fence has signalled, in the
// order they were drawn; the game's thread never waits for the GPU: a fence not yet signalled
// is asked again at the next frame, and a frame that finds every buffer in flight is skipped
// and counted. Only finish() waits, and only when told to at the end.
//
// The pictures go to the host (Hovrex::recordPicture) while it records (Hovrex::isRecording),
// or to a sink of the caller's. The thread whose GL context is current makes every call, and
// the same context must be current at destruction.
class GlCapture {
public:
    // A picture, top row first, RGBA bytes; true when the sink took it.
    using Sink = std::function<bool(const std::uint8_t* rgba, int stride, int width, int height, double time)>;
    struct Stats {
        std::int64_t captured = 0;      // frames read into a buffer
        std::int64_t handedIn = 0;      // frames the sink took
        std::int64_t refused = 0;       // frames the sink refused (the encoder behind, a stop)
        std::int64_t skippedBusy = 0;   // frames skipped: every buffer still in flight
        std::int64_t notReady = 0;      // polls that found the oldest fence unsignalled
        std::int64_t waits = 0;         // fences waited for (finish() alone waits)
        std::int64_t dropped = 0;       // frames in flight let go when the recording ended
    };

    // None, with the reason, when the current context cannot do it (no GL 3.2 or fences).
    // `buffers`: frames in flight at most (2 to 16).
    static std::unique_ptr<GlCapture> create(int buffers = 3, std::string* error = nullptr);
    ~GlCapture();
    GlCapture(const GlCapture&) = delete;
    GlCapture& operator=(const GlCapture&) = delete;

    // The caller's destination and whether to capture now; none restores the host's.
    void setSink(Sink sink, std::function<bool()> active = {});
    // The size pictures are made at; 0 x 0 (the default): the drawable's size at the first
    // frame of each recording, kept until it ends.
    void setPictureSize(int width, int height);

    // At the swap, before it: the frame in `framebuffer` (0: the window's back buffer) of
    // `width` x `height` pixels, shown at `time` (seconds of the main run loop's clock). Hands
    // in the frames that are ready first. The game's GL state is left as it was.
    void captureFrame(int width, int height, double time, GLuint framebuffer = 0);
    // Hands in the frames whose readback is done, without waiting.
    void collect();
    // Waits for every frame in flight and hands it in (before a recording is stopped).
    void finish();

    Stats stats() const { return stats_; }
    int inFlight() const;
    int pictureWidth() const { return outW_; }
    int pictureHeight() const { return outH_; }

private:
    struct Slot {
        GLuint pbo = 0;
        GLsync fence = nullptr;
        int width = 0, height = 0;
        double time = 0;
    };
    GlCapture() = default;
    bool active() const;
    void handIn(Slot& slot);
    void release(Slot& slot);
    void dropInFlight();
    void ensureTargets(int width, int height);

    std::vector<Slot> slots_;
    std::size_t next_ = 0;     // the slot the next frame goes into
    std::size_t oldest_ = 0;   // the oldest frame in flight
    int inFlight_ = 0;
    GLuint fbo_ = 0, color_ = 0;         // the picture, top-down, at the recording's size
    GLuint resolveFbo_ = 0, resolveColor_ = 0;  // a multisampled frame resolved first
    int fboW_ = 0, fboH_ = 0, resolveW_ = 0, resolveH_ = 0;
    int fixedW_ = 0, fixedH_ = 0, outW_ = 0, outH_ = 0;
    bool wasActive_ = false;
    Sink sink_;
    std::function<bool()> active_;
    Stats stats_;
};

}  // namespace sdk
