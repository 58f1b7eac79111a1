#include "sdk/gl/GlCapture.h"

#include "host/Hovrex.h"
#include "platform/foundation/Log.h"
#include "sdk/gl/GlSavedState.h"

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

void makeTarget(GLuint& fbo, GLuint& tex, int width, int height) {
    if (!fbo) glGenFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Plain RGBA8: the frame's stored values are copied as they are, sRGB-encoded or not.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

}  // namespace

std::unique_ptr<GlCapture> GlCapture::create(int buffers, std::string* error) {
    if (buffers < 2 || buffers > 16) {
        if (error) *error = "a GL capture keeps 2 to 16 frames in flight";
        return nullptr;
    }
    if (!hasGl32()) {
        if (error) *error = "the GL context has no fences and framebuffer blits (GL 3.2 or later is needed)";
        return nullptr;
    }
    std::unique_ptr<GlCapture> c(new GlCapture());
    c->slots_.resize(static_cast<std::size_t>(buffers));
    for (auto& s : c->slots_) glGenBuffers(1, &s.pbo);
    return c;
}

GlCapture::~GlCapture() {
    for (auto& s : slots_) {
        if (s.fence) glDeleteSync(s.fence);
        glDeleteBuffers(1, &s.pbo);
    }
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteTextures(1, &color_);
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

void GlCapture::ensureTargets(int width, int height) {
    if (fbo_ && fboW_ == width && fboH_ == height) return;
    makeTarget(fbo_, color_, width, height);
    fboW_ = width;
    fboH_ = height;
}

void GlCapture::captureFrame(int width, int height, double time, GLuint framebuffer) {
    const bool on = active();
    if (!on) {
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
    }
    collect();
    if (inFlight_ == static_cast<int>(slots_.size())) {
        ++stats_.skippedBusy;
        return;
    }
    GlSavedState saved;
    // Stored values are copied unconverted: an sRGB frame's are what the screen shows.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_RASTERIZER_DISCARD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // A multisampled frame cannot be flipped or scaled in one blit: resolve it first.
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

    // The drawable's frame fitted into the picture, centred, its top row first.
    ensureTargets(outW_, outH_);
    const double scale = std::min(static_cast<double>(outW_) / width, static_cast<double>(outH_) / height);
    const int dw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, outW_);
    const int dh = std::clamp(static_cast<int>(std::lround(height * scale)), 1, outH_);
    const int x0 = (outW_ - dw) / 2, y0 = (outH_ - dh) / 2;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    if (dw != outW_ || dh != outH_) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const bool same = dw == width && dh == height;
    glBlitFramebuffer(0, 0, width, height, x0, y0 + dh, x0 + dw, y0, GL_COLOR_BUFFER_BIT,
                      same ? GL_NEAREST : GL_LINEAR);

    Slot& slot = slots_[next_];
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(outW_) * outH_ * 4;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
    if (slot.width != outW_ || slot.height != outH_)
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(0, 0, outW_, outH_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.width = outW_;
    slot.height = outH_;
    slot.time = time;
    // Sends the work to the GPU now, so the fence can signal without a wait of ours.
    glFlush();
    next_ = (next_ + 1) % slots_.size();
    ++inFlight_;
    ++stats_.captured;
}

void GlCapture::collect() {
    while (inFlight_ > 0) {
        Slot& slot = slots_[oldest_];
        GLint status = GL_UNSIGNALED;
        glGetSynciv(slot.fence, GL_SYNC_STATUS, 1, nullptr, &status);
        if (status != GL_SIGNALED) {
            ++stats_.notReady;
            return;
        }
        handIn(slot);
    }
}

void GlCapture::finish() {
    while (inFlight_ > 0) {
        Slot& slot = slots_[oldest_];
        ++stats_.waits;
        glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{5'000'000'000});
        handIn(slot);
    }
}

void GlCapture::handIn(Slot& slot) {
    GLint previous = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previous);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.pbo);
    const GLsizeiptr bytes = static_cast<GLsizeiptr>(slot.width) * slot.height * 4;
    const auto* pixels = static_cast<const std::uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT));
    if (pixels) {
        const bool taken = sink_ ? sink_(pixels, slot.width * 4, slot.width, slot.height, slot.time)
                                 : Hovrex::recordPicture(pixels, slot.width * 4, slot.width, slot.height, slot.time);
        ++(taken ? stats_.handedIn : stats_.refused);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        fnd::Log::write("gl capture: a frame's pixel buffer could not be mapped; the frame is dropped");
        ++stats_.dropped;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previous));
    release(slot);
}

void GlCapture::release(Slot& slot) {
    glDeleteSync(slot.fence);
    slot.fence = nullptr;
    oldest_ = (oldest_ + 1) % slots_.size();
    --inFlight_;
}

void GlCapture::dropInFlight() {
    while (inFlight_ > 0) {
        ++stats_.dropped;
        release(slots_[oldest_]);
    }
}

}  // namespace sdk
