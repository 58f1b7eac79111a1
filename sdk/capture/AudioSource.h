#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace fnd {
class Clock;
}

namespace sdk {

struct CaptureConfig;

// Where a recorder's sound comes from: mono float samples at rate(), handed to the sink on the
// source's own thread, one buffer at a time and never two at once. Each buffer is stamped with
// when its first sample was heard, in seconds after start() by the source's clock: a device's
// own clock runs apart from the run loop's, so its count of samples alone does not say.
class AudioSource {
public:
    using Sink = std::function<void(const float* samples, std::size_t count, double at)>;

    // The configured microphone (none, with the reason, when there is none).
    static std::unique_ptr<AudioSource> forConfig(const CaptureConfig& config, const fnd::Clock& clock,
                                                  std::string* error);

    virtual ~AudioSource() = default;
    virtual int rate() const = 0;
    // Starts delivering; false with the reason when the source cannot open.
    virtual bool start(Sink sink, std::string* error) = 0;
    // Delivers what is due up to now, then stops; the sink is not called once this returns.
    // Does nothing when not started.
    virtual void stop() = 0;
};

}  // namespace sdk
