// The virtual microphone: any bytes as its sound file give a microphone or none with the reason.
// A microphone delivers, on a manual clock, exactly the frames the clock says are due, in
// buffers no larger than its own, every sample finite and within [-1, 1].
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Clock.h"
#include "sdk/capture/VirtualMicrophone.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The recorder's rates, so that resampling goes up, down and nowhere.
    static constexpr int kRates[] = {8000, 44100, 48000};
    const int rate = kRates[size % 3];
    const std::string path = fuzz::writeScratchFile("microphone", data, size);
    static fnd::ManualClock clock;
    clock.set(0);
    std::string error;
    auto mic = sdk::VirtualMicrophone::load(path, rate, clock, &error);
    if (!mic) {
        check(!error.empty());
        return 0;
    }
    check(mic->rate() == rate);
    std::size_t frames = 0;
    const bool started = mic->start(
        [&frames, rate](const float* samples, std::size_t count, double at) {
            check(count > 0 && count <= sdk::VirtualMicrophone::kBufferFrames);
            // A file's samples are stamped by their count: each buffer starts where the last ended.
            check(std::isfinite(at) && std::fabs(at - static_cast<double>(frames) / rate) < 1e-6);
            for (std::size_t i = 0; i < count; ++i) check(std::isfinite(samples[i]) && std::fabs(samples[i]) <= 1.0f);
            frames += count;
        },
        &error);
    check(started);
    clock.set(0.05);
    mic->stop();  // joins the microphone's thread before `frames` is read
    check(frames == static_cast<std::size_t>(std::floor(0.05 * rate)));
    return 0;
}
