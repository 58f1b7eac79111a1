// The real sound paths against a real sound server: the test command starts PulseAudio with a
// null sink and a source remapped from its monitor (HOVREX_SOUND_SERVER names it), so what the
// speaker plays is what the microphone hears. Real clock throughout; skipped without the server.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "sdk/capture/AudioRecorder.h"
#include "sdk/capture/GameCapture.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/player/SoundDevice.h"
#include "tests/sdk/fixture/ExportProbe.h"
#include "tests/sdk/fixture/SyncClip.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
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
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_GE(heardFrom, 0) << "the microphone never heard the tone";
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

// The game's own device on the sound server, on the real clock: a click started on the speaker
// at each event is recorded with the white picture handed in at that moment, within a picture,
// from the start to the end, whatever the device's clock and its buffering.
TEST_F(SoundServer, TheDevicesSoundIsRecordedWithItsPictures) {
    auto speaker = sdk::SoundDevice::open();
    ASSERT_TRUE(speaker);
    auto click = std::make_shared<std::vector<std::int16_t>>(sdk::SoundDevice::kRate * 3 / 100 * 2);
    for (std::size_t i = 0; i < click->size() / 2; ++i)
        (*click)[2 * i] = (*click)[2 * i + 1] =
            static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 2000 * i / sdk::SoundDevice::kRate));
    const std::string dir = testhost::TestPaths::scratchDir() + "/device-sync";
    std::filesystem::create_directories(dir);
    sdk::GameRecorder::Settings settings;
    settings.clipPath = dir + "/sync.mp4";
    settings.partialPath = settings.clipPath + ".recording";
    // As in a game, the device has been playing for a while when the recording starts (a
    // stream on the server takes its time to get going).
    auto& loop = fnd::RunLoop::main();
    auto warm = fnd::Timer::scheduledTimer(2, false, [&](fnd::Timer&) { loop.stop(); });
    loop.run();
    std::string why;
    auto capture = sdk::GameCapture::start(settings, nullptr, speaker, &why);
    ASSERT_TRUE(capture) << why;
    const double start = capture->recorder().startTime();
    std::vector<std::uint8_t> white(16 * 16 * 4, 255), black(16 * 16 * 4, 0);
    std::vector<double> events;
    int key = 0;
    int ticks = 0;
    auto pictures = fnd::Timer::scheduledTimer(1.0 / 60, true, [&](fnd::Timer&) {
        const double now = loop.now();
        const bool flash = ++ticks % 30 == 10;
        if (flash) {
            events.push_back(now - start);
            speaker->start(&key, click, sdk::SoundDevice::kRate, 2, 0, 1);
        }
        capture->handPicture((flash ? white : black).data(), 16 * 4, 16, 16, now);
    });
    auto end = fnd::Timer::scheduledTimer(15, false, [&](fnd::Timer&) { loop.stop(); });
    loop.run();
    pictures->invalidate();
    bool done = false;
    sdk::GameRecorder::Result result;
    capture->stop([&](sdk::GameRecorder::Result r) {
        result = std::move(r);
        done = true;
    });
    ASSERT_TRUE(loop.runUntil([&] { return done; }, 60));
    ASSERT_TRUE(result.ok) << result.error;
    const auto offsets = sdktest::SyncClip::offsets(result.clip, events);
    ASSERT_GE(offsets.size(), 25u);
    int within = 0;
    std::string all;
    std::vector<double> sizes;
    for (double o : offsets) {
        within += std::abs(o) <= 2.0 / 60;
        sizes.push_back(std::abs(o));
        all += std::to_string(std::lround(o * 1000)) + " ";
    }
    SCOPED_TRACE("offsets in ms: " + all);
    // A real device on a loaded machine: the server's periods and the timer's wake-ups jitter
    // by some milliseconds, so the typical event is within a picture and none is off by more
    // than two (the manual-clock tests hold every event to one). An event lost to a stall of
    // the null sink is not the recorder's.
    std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
    EXPECT_LE(sizes[sizes.size() / 2], 1.0 / 60);
    EXPECT_GE(within, static_cast<int>(offsets.size()) - 1);
}

}  // namespace
