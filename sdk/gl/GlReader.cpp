/*
 * Runs a second EGL context on a thread of its own and turns textures into pixels in memory. A job
 * goes from submit() into jobs_, run() takes it out, read() waits for its fence and fills the
 * pixels, and the result waits in done_ for takeDone(). mutex_ guards both queues, busy_ and the
 * start and stop flags; wake_ tells the thread of work or a stop, and idle_ tells waiters that it
 * has started or finished a job. One worker and a first-in, first-out queue keep the results in
 * the order submitted.
 */
#include "sdk/gl/GlReader.h"

#include "platform/foundation/Log.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace sdk {

namespace {

// Asks for the names one by one, since a core profile no longer offers them as a single string. It
// answers for the context current on the calling thread.
bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
        if (const auto* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i))))
            if (std::strcmp(e, name) == 0) return true;
    return false;
}

}  // namespace

std::unique_ptr<GlReader> GlReader::create(std::string* error) {
    EGLContext game = eglGetCurrentContext();
    EGLDisplay display = eglGetCurrentDisplay();
    if (game == EGL_NO_CONTEXT || display == EGL_NO_DISPLAY) {
        if (error) *error = "the game's GL context is not EGL's";
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // run() makes the context current with no surface at all, which EGL allows only with this
    // extension.
    if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context")) {
        if (error) *error = "EGL cannot make a context current without a surface here";
        return nullptr;
    }
    // The same kind of context as the game's, sharing its objects.
    EGLint configId = 0, clientVersion = 0;
    eglQueryContext(display, game, EGL_CONFIG_ID, &configId);
    eglQueryContext(display, game, EGL_CONTEXT_CLIENT_VERSION, &clientVersion);
    EGLConfig config = EGL_NO_CONFIG_KHR;
    // A context made without a config reports 0 here. In that case, or when the lookup does not
    // find the one config, the new context is asked for without a config too.
    if (configId != 0) {
        const EGLint want[] = {EGL_CONFIG_ID, configId, EGL_NONE};
        EGLint n = 0;
        if (!eglChooseConfig(display, want, &config, 1, &n) || n != 1) config = EGL_NO_CONFIG_KHR;
    }
    // EGL keeps the bound API per thread, so it is noted here for run() to bind again on the
    // reader's thread.
    const EGLenum api = eglQueryAPI();
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    std::vector<EGLint> attributes{EGL_CONTEXT_MAJOR_VERSION, major, EGL_CONTEXT_MINOR_VERSION, minor};
    // Only desktop OpenGL has profiles; an ES context is described by its version alone. Without
    // the core bit in the mask, a compatibility profile is asked for.
    if (api == EGL_OPENGL_API) {
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                             (profile & GL_CONTEXT_CORE_PROFILE_BIT) ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                                                     : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT});
    }
    attributes.push_back(EGL_NONE);
    EGLContext context = eglCreateContext(display, config, game, attributes.data());
    if (context == EGL_NO_CONTEXT) {
        if (error) *error = "EGL made no context sharing the game's";
        return nullptr;
    }
    std::unique_ptr<GlReader> r(new GlReader());
    r->display_ = display;
    r->context_ = context;
    r->api_ = api;
    // The thread makes its context current before it says it has started.
    r->thread_ = std::thread([p = r.get()] { p->run(); });
    // Waiting for the thread's report lets create() return the reason for a failure. The started_
    // test covers a thread that reported before this wait began.
    std::unique_lock<std::mutex> lock(r->mutex_);
    r->idle_.wait(lock, [&] { return r->started_; });
    if (!r->current_) {
        lock.unlock();
        if (error) *error = "the reader's context could not be made current";
        return nullptr;  // the destructor stops the thread and lets the context go
    }
    return r;
}

// Jobs still queued are read before the thread ends, so this can wait on the GPU; results not yet
// taken are lost. The join comes before the context is destroyed because the thread uses it until
// its last step.
GlReader::~GlReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (context_) eglDestroyContext(display_, context_);
}

// The reader takes over the fence and deletes it in read(). The caller must have flushed the
// commands before the fence on its own context, as the flush bit in read() acts on the reader's
// context only.
void GlReader::submit(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(job);
        ++busy_;
    }
    wake_.notify_one();
}

// The swap empties done_ under the lock, so each result is handed over once. A dropped frame comes
// back too, with null pixels, which tells the caller which slot is free again.
std::vector<GlReader::Done> GlReader::takeDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Done> out;
    out.swap(done_);
    return out;
}

void GlReader::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    // busy_ falls in the same locked step that adds the result to done_, so after this wait
    // takeDone() finds every finished job.
    idle_.wait(lock, [&] { return busy_ == 0; });
}

void GlReader::run() {
    eglBindAPI(api_);
    const bool current = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        started_ = true;
        current_ = current;
    }
    idle_.notify_all();
    if (!current) return;
    // Mesa turns the rows over in the read itself: one copy of the frame, not two.
    packInvert_ = hasExtension("GL_MESA_pack_invert");
    GLuint fbo = 0;
    // Framebuffer objects are not shared between contexts, unlike textures and fences, so the
    // thread needs its own.
    glGenFramebuffers(1, &fbo);
    std::vector<std::uint8_t> scratch;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // A stop alone does not end the loop: it ends once the queue is empty as well.
            if (jobs_.empty()) break;
            job = jobs_.front();
            jobs_.pop_front();
        }
        Done done;
        // Done without the lock, so submit() and takeDone() do not wait for the GPU.
        read(job, done, fbo, scratch);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.push_back(std::move(done));
            --busy_;
        }
        idle_.notify_all();
    }
    glDeleteFramebuffers(1, &fbo);
    // A context has to be released on the thread where it is current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlReader::read(const Job& job, Done& done, GLuint fbo, std::vector<std::uint8_t>& scratch) {
    done.slot = job.slot;
    // This thread may wait: the game's does not.
    const GLenum waited = glClientWaitSync(job.fence, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{10'000'000'000});
    glDeleteSync(job.fence);
    if (waited == GL_TIMEOUT_EXPIRED || waited == GL_WAIT_FAILED) {
        fnd::Log::write("gl capture: a frame's copy did not finish on the GPU; the frame is dropped");
        return;
    }
    // Widened before multiplying, so the size is not worked out in int: 1920 x 1080 gives rows of
    // 7680 bytes and 8,294,400 bytes in all.
    const std::size_t row = static_cast<std::size_t>(job.width) * 4, bytes = row * job.height;
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytes);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, job.texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (job.topDown || packInvert_) {
        // Switched on for a bottom-up texture only and off again after the read, or the next
        // top-down job would come out upside down.
        if (!job.topDown) glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(0, 0, job.width, job.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data());
        if (!job.topDown) glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        // GL's rows are bottom-up: turned over here, in the copy that is made anyway.
        scratch.resize(bytes);
        glReadPixels(0, 0, job.width, job.height, GL_RGBA, GL_UNSIGNED_BYTE, scratch.data());
        // At a height of 1080, row 0 of the picture is GL's row 1079.
        for (int y = 0; y < job.height; ++y)
            std::memcpy(pixels->data() + row * y, scratch.data() + row * (job.height - 1 - y), row);
    }
    // Detached so that this framebuffer does not keep the texture's storage alive after its owner
    // deletes it.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    if (glGetError() != GL_NO_ERROR) {
        fnd::Log::write("gl capture: a frame could not be read back; the frame is dropped");
        return;
    }
    // Set as the last step, so pixels that are not null mean the read went through without a GL
    // error.
    done.pixels = std::move(pixels);
}

}  // namespace sdk
