// The real sound paths against a real sound server: the test command starts PulseAudio with a
// null sink and a source remapped from its monitor (HOVREX_SOUND_SERVER names it), so what the
// speaker plays is what the microphone hears. Real clock throughout; skipped without the server.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/capture/AudioRecorder.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/player/SoundDevice.h"
#include "tests/sdk/fixture/ExportProbe.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

class SoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("HOVREX_SOUND_SERVER");
        if (!server || !*server) GTEST_SKIP() << "no test sound server (./hovrex test starts one)";
        // Only this process talks to it: other tests keep a machine without sound.
        ::setenv("PULSE_SERVER", server, 1);
        ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
        fnd::RunLoop::main().bindToCurrentThread();
        fnd::RunLoop::main().useRealClock();
    }
    void TearDown() override { fnd::RunLoop::main().useManualClock(); }

    // A 1 kHz tone on the speaker, looping, until the device goes.
    static void playTone(sdk::SoundDevice& speaker, const void* key) {
        auto tone = std::make_shared<std::vector<std::int16_t>>(sdk::SoundDevice::kRate * 2);
        for (std::size_t i = 0; i < tone->size() / 2; ++i)
            (*tone)[2 * i] = (*tone)[2 * i + 1] =
                static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / sdk::SoundDevice::kRate));
        speaker.start(key, tone, sdk::SoundDevice::kRate, 2, 0, 1, true);
    }
};

// The host's microphone recorder on the capture device, for a second of real time, hears the
// tone the speaker plays, and its file is as long as the recording.
TEST_F(SoundServer, TheMicrophoneRecordsWhatTheSpeakerPlays) {
    ASSERT_TRUE(sdk::SdlMicrophone::available());
    auto speaker = sdk::SoundDevice::open();
    ASSERT_TRUE(speaker);
    int key = 0;
    playTone(*speaker, &key);
    sdk::CaptureConfig config;
    config.microphone = sdk::CaptureConfig::Microphone::Device;
    const std::string path = testhost::TestPaths::scratchDir() + "/device-voice.caf";
    std::filesystem::remove(path);
    auto recorder = sdk::AudioRecorder::initWithPath(path, config, fnd::RunLoop::main().clock());
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(recorder->start());
    recorder->setMeteringEnabled(true);
    const auto begin = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(); };
    // Two seconds of real time, and the tone heard for the last second of it. Under load either
    // stream may take seconds to start; the recorder fills the wait for the capture stream with
    // silence at once, so its frame count alone says nothing of what was heard.
    std::int64_t heardFrom = -1;
    while (elapsed() < 30) {
        if (heardFrom < 0 && recorder->level() > 0.3f) heardFrom = recorder->capturedFrames();
        if (elapsed() >= 2 && heardFrom >= 0 && recorder->capturedFrames() - heardFrom >= 48000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    recorder->stop();
    ASSERT_GE(heardFrom, 0) << "the microphone never heard the tone";
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    sdktest::ExportProbe::Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_TRUE(file) << path;
    sound.rate = info.samplerate;
    sound.mono.resize(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, sound.mono.data(), info.frames);
    sf_close(file);
    ASSERT_EQ(info.channels, 1);
    const double seconds = static_cast<double>(sound.mono.size()) / sound.rate;
    EXPECT_NEAR(seconds, span, 0.1);
    // The tone, not noise (a null sink under load plays with gaps, so its level varies).
    const double tone = sdktest::ExportProbe::toneLevel(sound, 1000, seconds - 0.6, seconds - 0.1);
    EXPECT_GT(tone, 0.01);
    EXPECT_GT(tone, 5 * sdktest::ExportProbe::toneLevel(sound, 1500, seconds - 0.6, seconds - 0.1));
}

}  // namespace
