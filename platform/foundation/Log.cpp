/*
 * Sends each line to one process-wide sink, or to stderr when none is set. The sink is called and
 * replaced under the same mutex, so replacing it waits for a write in progress.
 */
#include "platform/foundation/Log.h"

#include <cstdio>
#include <mutex>

namespace fnd {
namespace {

struct LogState {
    std::mutex mutex;
    Log::Sink sink;
};

LogState& state() {
    // Never destroyed: threads still running at exit may log.
    static LogState* s = new LogState;
    return *s;
}

}  // namespace

void Log::write(const std::string& line) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sink) {
        s.sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void Log::setSink(Sink sink) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

namespace {
Log::Sink exchangeSink(Log::Sink next) {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, next);
    return next;
}
}  // namespace

LogCapture::LogCapture() {
    previous_ = exchangeSink([this](const std::string& line) { lines_.push_back(line); });
}

// Nested captures must end in reverse order of creation, because each puts back the sink it found.
LogCapture::~LogCapture() { exchangeSink(std::move(previous_)); }

}  // namespace fnd
