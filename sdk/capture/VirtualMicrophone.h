#pragma once
#include "sdk/capture/AudioSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace fnd {
class Thread;
}

namespace sdk {

// A microphone that "hears" a sound file: decoded once (any format libsndfile reads), mixed to
// mono and resampled to the recorder's rate, then delivered in buffers as the clock says they
// are due; silence follows the sound's end, as a microphone in a quiet room would give.
class VirtualMicrophone final : public AudioSource {
public:
    static constexpr std::size_t kBufferFrames = 1024;
    // Longest sound it plays (longer than any commentary): ten minutes.
    static constexpr double kMaxSeconds = 600;

    // None, with the reason, for a missing, damaged or non-sound file.
    static std::unique_ptr<VirtualMicrophone> load(const std::string& path, int rate, const fnd::Clock& clock,
                                                   std::string* error);
    ~VirtualMicrophone() override;
    VirtualMicrophone(const VirtualMicrophone&) = delete;
    VirtualMicrophone& operator=(const VirtualMicrophone&) = delete;

    int rate() const override { return rate_; }
    bool start(Sink sink, std::string* error) override;
    void stop() override;

    VirtualMicrophone(std::vector<float> sound, int rate, const fnd::Clock& clock);

private:
    std::int64_t dueFrames() const;
    void deliverUpTo(std::int64_t frames);

    std::vector<float> sound_;
    int rate_;
    const fnd::Clock& clock_;
    Sink sink_;
    double startedAt_ = 0;
    std::int64_t delivered_ = 0;  // by the thread while it runs, then by stop()
    std::shared_ptr<fnd::Thread> thread_;
};

}  // namespace sdk
