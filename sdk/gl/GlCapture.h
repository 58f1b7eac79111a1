#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sdk {

class GlReader;

// Records a game that draws with OpenGL: at its swap, the frame it just drew is copied on the
// GPU into one of a ring of textures of the recording's size (scaled and letterboxed when the
// drawable has been resized, its stored sRGB values kept as shown) and fenced. The frame is
// read back later, top row first, and handed in at a later frame in the order drawn; the
// game's thread never waits for the GPU, and a frame that finds every texture in flight is
// skipped and counted. Only finish() waits, when told to at the end of a recording.
//
// Where the game's context is EGL's (SDL on Wayland, KMS, offscreen or X11 with EGL; headless),
// the fences are waited for and the textures read on a reader thread with a context that
// shares the game's (GlReader), into memory handed to the host's recorder without another
// copy. Elsewhere (GLX) the textures are read into a ring of pixel buffers on the game's
// thread, each mapped once its fence has signalled (asked without waiting at the next frames);
// on a GPU that read is the GPU's own copy, but a software renderer does it on the spot.
//
// The pictures go to the host (the default host's recorder, or Hovrex::recordPicture) while it
// records (Hovrex::isRecording), or to a sink of the caller's. The thread whose GL context is
// current makes every call, and the same context must be current at destruction.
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
        std::int64_t waits = 0;         // frames waited for (finish, or the end of a recording)
        std::int64_t dropped = 0;       // frames in flight let go when the recording ended
    };

    struct Options {
        int buffers = 3;        // frames in flight at most (2 to 16)
        bool offThread = true;  // a reader thread where the context allows one
    };
    // None, with the reason, when the current context cannot do it (no GL 3.2 or fences).
    static std::unique_ptr<GlCapture> create(Options options, std::string* error = nullptr);
    static std::unique_ptr<GlCapture> create(int buffers = 3, std::string* error = nullptr) {
        return create(Options{buffers, true}, error);
    }
    // Whether frames are read on a thread of the capture's own.
    bool readsOffThread() const { return reader_ != nullptr; }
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
    // Waits for every frame in flight and hands it in (before a recording is stopped). A
    // recording that ends with frames in flight otherwise waits for them and lets them go.
    void finish();

    Stats stats() const { return stats_; }
    int inFlight() const;
    int pictureWidth() const { return outW_; }
    int pictureHeight() const { return outH_; }

private:
    struct Slot {
        GLuint texture = 0, fbo = 0;  // the picture at the recording's size
        GLuint pbo = 0;               // read into on the game's thread (no reader)
        GLsync fence = nullptr;
        int width = 0, height = 0;
        double time = 0;
        int generation = 0;  // the recording it belongs to
        bool busy = false;
    };
    GlCapture() = default;
    bool active() const;
    bool handIn(const std::uint8_t* pixels, std::shared_ptr<const void> owner, const Slot& slot);
    void mapAndHandIn(Slot& slot);
    void release(Slot& slot);
    void dropInFlight();
    void sizeSlot(Slot& slot);
    std::vector<Slot> slots_;
    std::size_t next_ = 0;     // the slot the next frame goes into
    std::size_t oldest_ = 0;   // the oldest frame in flight
    int inFlight_ = 0;
    std::unique_ptr<GlReader> reader_;
    GLuint resolveFbo_ = 0, resolveColor_ = 0;  // a multisampled frame resolved first
    int resolveW_ = 0, resolveH_ = 0;
    int generation_ = 0;
    int fixedW_ = 0, fixedH_ = 0, outW_ = 0, outH_ = 0;
    bool wasActive_ = false;
    Sink sink_;
    std::function<bool()> active_;
    Stats stats_;
};

}  // namespace sdk
