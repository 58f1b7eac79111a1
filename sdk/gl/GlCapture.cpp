#include "sdk/gl/GlCapture.h"

#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Log.h"
#include "sdk/capture/GameCapture.h"
#include "sdk/gl/GlReader.h"
#include "sdk/gl/GlSavedState.h"
#include "sdk/kit/DefaultHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdk {

namespace {

bool hasGl32() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major > 3 || (major == 3 && minor >= 2);
}

// A plain RGBA8 texture with a framebuffer on it: the frame's stored values are copied as they
// are, sRGB-encoded or not.
void makeTarget(GLuint& fbo, GLuint& tex, int width, int height) {
    if (!fbo) glGenFramebuffers(1, &fbo);
    if (!tex) glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

}  // namespace

std::unique_ptr<GlCapture> GlCapture::create(Options options, std::string* error) {
    if (options.buffers < 2 || options.buffers > 16) {
        if (error) *error = "a GL capture keeps 2 to 16 frames in flight";
        return nullptr;
    }
    if (!hasGl32()) {
        if (error) *error = "the GL context has no fences and framebuffer blits (GL 3.2 or later is needed)";
        return nullptr;
    }
    std::unique_ptr<GlCapture> c(new GlCapture());
    c->slots_.resize(static_cast<std::size_t>(options.buffers));
    if (options.offThread) {
        std::string why;
        c->reader_ = GlReader::create(&why);
        if (!c->reader_) fnd::Log::write("gl capture: frames are read on the game's thread: " + why);
    }
    if (!c->reader_)
        for (auto& s : c->slots_) glGenBuffers(1, &s.pbo);
    return c;
}

GlCapture::~GlCapture() {
    // The reader lets go of its context (and of the textures it reads) first; it has deleted
    // the fences it was given.
    const bool readerHadFences = reader_ != nullptr;
    if (reader_) reader_->waitIdle();
    reader_.reset();
    for (auto& s : slots_) {
        if (s.fence && !readerHadFences) glDeleteSync(s.fence);
        if (s.pbo) glDeleteBuffers(1, &s.pbo);
        if (s.fbo) glDeleteFramebuffers(1, &s.fbo);
        if (s.texture) glDeleteTextures(1, &s.texture);
    }
    if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
    if (resolveColor_) glDeleteTextures(1, &resolveColor_);
}

void GlCapture::setSink(Sink sink, std::function<bool()> active) {
    sink_ = std::move(sink);
    active_ = std::move(active);
}

void GlCapture::setPictureSize(int width, int height) {
    fixedW_ = std::max(0, width);
    fixedH_ = std::max(0, height);
}

bool GlCapture::active() const {
    if (sink_) return !active_ || active_();
    return Hovrex::isRecording();
}

int GlCapture::inFlight() const { return inFlight_; }

void GlCapture::sizeSlot(Slot& slot) {
    if (slot.texture && slot.width == outW_ && slot.height == outH_) return;
    makeTarget(slot.fbo, slot.texture, outW_, outH_);
    if (slot.pbo) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(outW_) * outH_ * 4, nullptr, GL_STREAM_READ);
    }
    slot.width = outW_;
    slot.height = outH_;
}

void GlCapture::captureFrame(int width, int height, double time, GLuint framebuffer) {
    if (!active()) {
        if (wasActive_) dropInFlight();
        wasActive_ = false;
        return;
    }
    if (width <= 0 || height <= 0) return;
    if (!wasActive_) {
        // A new recording keeps the drawable's size of its first frame.
        outW_ = fixedW_ ? fixedW_ : width;
        outH_ = fixedH_ ? fixedH_ : height;
        wasActive_ = true;
        ++generation_;
    }
    collect();
    Slot& slot = slots_[next_];
    if (slot.busy) {
        ++stats_.skippedBusy;
        return;
    }
    GlSavedState saved;
    // Stored values are copied unconverted: an sRGB frame's are what the screen shows.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    // A multisampled frame cannot be copied, flipped or scaled as it is: resolved first.
    GLint samples = 0;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    glGetIntegerv(GL_SAMPLES, &samples);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (framebuffer == 0) glReadBuffer(GL_BACK);
    if (samples > 0) {
        if (!resolveFbo_ || resolveW_ != width || resolveH_ != height) {
            makeTarget(resolveFbo_, resolveColor_, width, height);
            resolveW_ = width;
            resolveH_ = height;
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
    }

    sizeSlot(slot);
    bool topDown = true;
    if (reader_ && width == outW_ && height == outH_) {
        // The cheapest copy there is; the reader turns the rows over as it reads.
        glBindTexture(GL_TEXTURE_2D, slot.texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
        topDown = false;
    } else {
        // Turned top-down (and fitted into the picture, centred, when the drawable's size
        // differs) by the GPU.
        const double scale = std::min(static_cast<double>(outW_) / width, static_cast<double>(outH_) / height);
        const int dw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, outW_);
        const int dh = std::clamp(static_cast<int>(std::lround(height * scale)), 1, outH_);
        const int x0 = (outW_ - dw) / 2, y0 = (outH_ - dh) / 2;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, slot.fbo);
        if (dw != outW_ || dh != outH_) {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBlitFramebuffer(0, 0, width, height, x0, y0 + dh, x0 + dw, y0, GL_COLOR_BUFFER_BIT,
                          dw == width && dh == height ? GL_NEAREST : GL_LINEAR);
    }
    if (!reader_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, slot.fbo);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(0, 0, outW_, outH_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sends the work to the GPU now, so the fence can signal without a wait of ours.
    glFlush();
    slot.time = time;
    slot.generation = generation_;
    slot.busy = true;
    if (reader_) reader_->submit({slot.texture, slot.fence, outW_, outH_, topDown, static_cast<int>(next_)});
    next_ = (next_ + 1) % slots_.size();
    ++inFlight_;
    ++stats_.captured;
}

void GlCapture::collect() {
    if (reader_) {
        // The reader gives its frames back in the order they were captured.
        for (auto& done : reader_->takeDone()) {
            Slot& slot = slots_[static_cast<std::size_t>(done.slot)];
            if (!done.pixels || slot.generation != generation_ || !active()) {
                ++stats_.dropped;
            } else {
                const std::uint8_t* pixels = done.pixels->data();
                ++(handIn(pixels, std::move(done.pixels), slot) ? stats_.handedIn : stats_.refused);
            }
            slot.fence = nullptr;  // the reader has let it go
            release(slot);
        }
        return;
    }
    while (inFlight_ > 0) {
        Slot& slot = slots_[oldest_];
        GLint status = GL_UNSIGNALED;
        glGetSynciv(slot.fence, GL_SYNC_STATUS, 1, nullptr, &status);
        if (status != GL_SIGNALED) {
            ++stats_.notReady;
            return;
        }
        mapAndHandIn(slot);
    }
}

void GlCapture::finish() {
    stats_.waits += inFlight_;
    if (reader_) {
        reader_->waitIdle();
        collect();
        return;
    }
    while (inFlight_ > 0) {
        Slot& slot = slots_[oldest_];
        glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{5'000'000'000});
        mapAndHandIn(slot);
    }
}

bool GlCapture::handIn(const std::uint8_t* pixels, std::shared_ptr<const void> owner, const Slot& slot) {
    const int stride = slot.width * 4;
    if (sink_) return sink_(pixels, stride, slot.width, slot.height, slot.time);
    // The default host's recorder keeps the memory the reader filled until it has encoded it.
    if (owner)
        if (auto* host = dynamic_cast<DefaultHost*>(&host::services()))
            if (GameCapture* game = host->gameCapture())
                return game->handPicture(std::move(owner), pixels, stride, slot.width, slot.height, slot.time);
    return Hovrex::recordPicture(pixels, stride, slot.width, slot.height, slot.time);
}

void GlCapture::mapAndHandIn(Slot& slot) {
    GLint previous = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(slot.width) * slot.height * 4;
    const auto* pixels = static_cast<const std::uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT));
    if (pixels) {
        // Mapped memory goes back at the unmap: the host copies it.
        ++(handIn(pixels, nullptr, slot) ? stats_.handedIn : stats_.refused);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        fnd::Log::write("gl capture: a frame's pixel buffer could not be mapped; the frame is dropped");
        ++stats_.dropped;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
    glDeleteSync(slot.fence);
    slot.fence = nullptr;
    release(slot);
}

void GlCapture::release(Slot& slot) {
    slot.busy = false;
    oldest_ = (oldest_ + 1) % slots_.size();
    --inFlight_;
}

void GlCapture::dropInFlight() {
    // The recording has ended: what is still in flight is let go, not handed to the next one.
    ++generation_;
    stats_.waits += reader_ ? inFlight_ : 0;
    if (reader_) {
        reader_->waitIdle();
        collect();
        return;
    }
    while (inFlight_ > 0) {
        Slot& slot = slots_[oldest_];
        glDeleteSync(slot.fence);
        slot.fence = nullptr;
        ++stats_.dropped;
        release(slot);
    }
}

}  // namespace sdk
