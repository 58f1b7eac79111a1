// A game written against the installed package alone: it installs the default host, records
// five seconds of pictures it draws and a tone, stops, keeps the last part of it (so that the
// edited clip is a clip of its own), opens the editor headless and presses OK, has the edited
// clip made, uploads it to the tus server it is given and prints what the server should
// now hold:
//
//   consumer SERVER_URL STORE_DIR [RESOURCES_DIR]
//
// prints "consumer: uploaded <id> <edited clip>" and exits 0, or says what failed and exits 1.
#include "editor/HovrexEdit.h"
#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/Hovrex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AccessibilityTree.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"
#include "sdk/player/VideoPlayer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kTick = 1.0 / 30;

// Moves the manual clock a tick at a time, letting other threads' answers in, until `done`
// holds or `patience` seconds of real time have gone.
bool runUntil(const std::function<bool()>& done, double patience) {
    auto& loop = fnd::RunLoop::main();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(patience);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        loop.advance(kTick);
        loop.waitForPosts(0.02);
    }
    return true;
}

// Moves the manual clock by `seconds`, running what is due.
void advance(double seconds) {
    auto& loop = fnd::RunLoop::main();
    for (double t = 0; t < seconds; t += kTick) {
        loop.advance(kTick);
        loop.runPending();
    }
}

int fail(const std::string& why) {
    std::fprintf(stderr, "consumer: %s\n", why.c_str());
    sdk::Kit::uninstall();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: consumer SERVER_URL STORE_DIR [RESOURCES_DIR]\n");
        return 2;
    }
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useManualClock();
    // A landscape phone-sized screen, as the editor is laid out for.
    ui::Screen::mainScreen().setScale(1);
    ui::Screen::mainScreen().setBounds({0, 0, 568, 320});
    ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);

    sdk::KitSettings settings;
    settings.upload.endpoint = argv[1];
    settings.storeFolder = argv[2];
    if (argc == 4) settings.resourcesFolder = argv[3];
    settings.silentPlayers = true;
    std::string error;
    auto host = sdk::Kit::install(settings, &error);
    if (!host) return fail("no host: " + error);

    // Five seconds: a square moving over a gradient, and a 440 Hz tone, handed in each tick.
    if (!Hovrex::startRecording()) return fail("the recording did not start");
    constexpr int kWidth = 160, kHeight = 90, kRate = 48000;
    std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
    std::vector<float> tone(static_cast<std::size_t>(kRate * kTick));
    for (int tick = 0; tick < 150; ++tick) {
        const double now = loop.now();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* px = &rgba[(y * kWidth + x) * 4];
                const bool square = std::abs(x - tick % kWidth) < 10 && std::abs(y - kHeight / 2) < 10;
                px[0] = square ? 240 : 30, px[1] = static_cast<std::uint8_t>(square ? 40 : y * 2), px[2] = 120, px[3] = 255;
            }
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * (now + static_cast<double>(i) / kRate)));
        if (!Hovrex::recordPicture(rgba.data(), kWidth * 4, kWidth, kHeight, now) ||
            !Hovrex::recordSound(tone.data(), static_cast<int>(tone.size()), kRate, 1))
            return fail("a picture or the sound was refused");
        loop.advance(kTick);
        loop.waitForPosts(0);
    }
    std::shared_ptr<HXERecording> recording;
    bool stopped = false;
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
        recording = std::move(r), stopped = true, error = problem;
    });
    if (!runUntil([&] { return stopped; }, 60) || !recording) return fail("nothing recorded: " + error);
    std::printf("consumer: recorded %.2f s into %s\n", recording->duration(), recording->path().c_str());

    // The game keeps the last part (a handle step would go below the editor's four seconds), and
    // the editor, as a screen reader drives it, is left with OK.
    recording->trimFromTime(0.5, recording->duration());
    int result = -1;
    HovrexEdit::editRecording(recording, [&result](int code) { result = code; });
    runUntil([&] { return !host->players().empty() && host->players().back()->isReady() && !host->playersBusy(); }, 30);
    advance(1.0);  // the strip lays out over the loaded clip
    HXEContext& texts = *host->defaultContext();
    const auto tree = ui::AccessibilityTree::ofScreen();
    const auto* ok = tree.find(texts.localizedStringWithName("BUTTON_OK"));
    if (!ok) return fail("the editor's OK button is not on the screen");
    ok->activate();
    if (!runUntil([&] { return result != -1; }, 10) || result != 0) return fail("the editor answered " + std::to_string(result));
    if (!recording->hasTrim()) return fail("OK kept no trim");

    // The edited clip, then its upload, as the share screen would ask for them.
    std::atomic<bool> confirmed = false;
    std::string edited, why;
    recording->confirmModify([&](std::string path, std::string detail) {
        edited = std::move(path), why = std::move(detail);
        confirmed = true;
    });
    if (!runUntil([&] { return confirmed.load(); }, 120) || edited.empty()) return fail("no edited clip: " + why);
    loop.runPending();  // the session's hand-over, posted before the answer
    if (!recording->uploadWithTitle("Consumer run", nullptr, nullptr)) return fail("the upload did not start");
    const auto info = recording->uploadInfo();
    runUntil([&] { return info->state() == UploadState::Uploaded || info->state() == UploadState::Failed; }, 120);
    if (info->state() != UploadState::Uploaded || !info->videoId()) return fail("the upload did not finish");
    std::printf("consumer: uploaded %s %s\n", info->videoId()->c_str(), edited.c_str());

    host->setCurrentRecording(nullptr);
    recording.reset();
    advance(0.1);
    sdk::Kit::uninstall();
    return 0;
}
