#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdk {

// The GL capture's reader: a thread of its own with an EGL context that shares the game's
// objects, which waits for each copied frame's fence and reads the frame's texture into memory
// there, so that neither the wait nor the read (a copy on the CPU under a software renderer)
// lands on the game's thread. Made on the game's thread with its EGL context current.
class GlReader {
public:
    struct Job {
        GLuint texture = 0;
        GLsync fence = nullptr;
        int width = 0, height = 0;
        bool topDown = false;  // the texture's first row is the picture's top
        int slot = 0;
    };
    struct Done {
        std::shared_ptr<std::vector<std::uint8_t>> pixels;  // top row first, RGBA
        int slot = 0;
    };

    // None, with the reason, when the current context is not EGL's or EGL cannot make a
    // context without a surface here (the capture then reads on the game's thread).
    static std::unique_ptr<GlReader> create(std::string* error = nullptr);
    ~GlReader();
    GlReader(const GlReader&) = delete;
    GlReader& operator=(const GlReader&) = delete;

    void submit(Job job);
    // What has been read since the last call, in the order submitted; never waits.
    std::vector<Done> takeDone();
    // Waits until every job submitted has been read.
    void waitIdle();

private:
    GlReader() = default;
    void run();
    void read(const Job& job, Done& done, GLuint fbo, std::vector<std::uint8_t>& scratch);

    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned api_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    int busy_ = 0;  // jobs submitted and not yet done
    bool stop_ = false;
    bool started_ = false, current_ = false;
    bool packInvert_ = false;  // the reader's thread's alone
};

}  // namespace sdk
