// The host records the game: pictures as the renderer drew them, the sound device's mix, the
// refusals, a slow encoder, and a recording cut off by a crash.
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HovrexEdit.h"
#include "platform/ui/Button.h"
#include "tests/support/Input.h"
#include "host/Hovrex.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/media/MediaFile.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/Application.h"
#include "sdk/capture/GameCapture.h"
#include "sdk/capture/GameRecorder.h"
#include "programs/demo/FrontEnd.h"
#include "programs/demo/RecordButton.h"
#include "programs/demo/game/LiveGame.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/ExportProbe.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <filesystem>
#include <future>

#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using sdktest::ExportProbe;

// The luma plane of a rendered picture, as the encoder's conversion makes it (BT.601, video range).
sdktest::Picture lumaOf(const gfx::Bitmap& b) {
    sdktest::Picture p;
    p.width = b.width() & ~1;
    p.height = b.height() & ~1;
    p.y.resize(static_cast<std::size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = b.pixel(x, y);
            const double r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
            p.y[static_cast<std::size_t>(y) * p.width + x] =
                static_cast<std::uint8_t>(std::lround(16 + (65.738 * r + 129.057 * g + 25.064 * bl) / 256));
        }
    return p;
}

class GameRecording : public sdktest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ui::Screen::mainScreen().setScale(1);
        ui::Screen::mainScreen().setBounds({0, 0, 320, 180});
        store = sdk::RecordingStore::initWithDirectory(scratch("game-store"));
        host->setRecordingStore(store);
        makeGame();
    }
    // The game on the run loop's clock as it is now.
    void makeGame() {
        if (game) game->stop();
        sound = sdk::SoundDevice::openOnRunLoop();
        game = sdk::LiveGame::create(320, 180, sound);
        window = ui::Window::initWithFrame({0, 0, 320, 180});
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->rootViewController()->view()->addSubview(game->view());
        window->makeKeyAndVisible();
        host->setGameWindow(window);
        host->setGameSound(sound);
        host->setSoundPauseHandler([this](bool paused) { game->setFrozen(paused); });
        game->start();
    }
    void TearDown() override {
        game->stop();
        game.reset();
        window.reset();
        sound.reset();
        HostTest::TearDown();
    }

    struct Stopped {
        bool done = false;
        std::shared_ptr<HXERecording> recording;
        std::string problem;
    };
    Stopped stop() {
        Stopped s;
        Hovrex::stopRecording([&s](std::shared_ptr<HXERecording> r, const std::string& problem) {
            s.done = true;
            s.recording = std::move(r);
            s.problem = problem;
        });
        EXPECT_TRUE(runUntil([&] { return s.done; }, 60));
        return s;
    }
    gfx::Bitmap shown() {
        gfx::Renderer renderer(1);
        return renderer.renderWindow(*window);
    }

    std::shared_ptr<sdk::SoundDevice> sound;
    std::shared_ptr<sdk::LiveGame> game;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<sdk::RecordingStore> store;
};

// Two seconds with two jumps: the file is as long as the span, starts and ends on the pictures
// the game showed then, and has each blip where it played.
TEST_F(GameRecording, TheFileHoldsWhatTheGameShowedAndPlayedWhenItDid) {
    advance(0.5);
    const gfx::Bitmap first = shown();
    const double start = fnd::RunLoop::main().now();
    ASSERT_TRUE(Hovrex::startRecording());
    EXPECT_TRUE(Hovrex::isRecording());
    advance(0.3);
    ASSERT_TRUE(game->jump());
    advance(1.3);  // it lands 0.8 s after the jump
    ASSERT_TRUE(game->jump());
    advance(0.4);
    const gfx::Bitmap last = shown();
    const double span = fnd::RunLoop::main().now() - start;
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    EXPECT_EQ(s.problem, "");
    EXPECT_FALSE(Hovrex::isRecording());
    EXPECT_EQ(Hovrex::currentRecording(), s.recording);
    const std::string path = s.recording->path();
    EXPECT_TRUE(fs::exists(store->sidecarPathForClip(path)));
    EXPECT_FALSE(fs::exists(sdk::RecordingStore::partialPathFor(path)));
    EXPECT_NEAR(s.recording->duration(), span, 1.0 / 60 + 1e-3);
    // An ordinary file with its index first.
    const auto boxes = ExportProbe::boxes(path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    EXPECT_TRUE(moov < mdat && mdat != boxes.end());

    const auto pictures = ExportProbe::pictures(path);
    ASSERT_GE(pictures.size(), 100u);
    EXPECT_EQ(pictures.front().width, 320);
    EXPECT_LT(ExportProbe::lumaDistance(pictures.front(), lumaOf(first)), 3.0);
    EXPECT_LT(ExportProbe::lumaDistance(pictures.back(), lumaOf(last)), 3.0);
    // The game moved: the first and last pictures differ well beyond the encoding's loss.
    EXPECT_GT(ExportProbe::lumaDistance(pictures.front(), pictures.back()), 6.0);

    // Jump, land, jump: a burst above the music's pitch at each, quiet just before.
    const auto snd = ExportProbe::sound(path);
    const auto& blips = game->blipTimes();
    ASSERT_EQ(blips.size(), 3u);
    auto high = [&](double from, double to) { return ExportProbe::toneLevel(snd, 900, from, to) + ExportProbe::toneLevel(snd, 1318.5, from, to); };
    for (double at : blips) {
        SCOPED_TRACE(at - start);
        EXPECT_GT(high(at - start, at - start + 0.05), 5 * high(at - start - 0.25, at - start - 0.05));
    }
}

TEST_F(GameRecording, TheGameFreezesWithItsSoundUnderTheComponents) {
    advance(1);
    const double before = game->playTime();
    Hovrex::pauseAllSound();
    EXPECT_TRUE(game->frozen());
    EXPECT_FALSE(game->jump());
    advance(1);
    EXPECT_DOUBLE_EQ(game->playTime(), before);
    Hovrex::resumeAllSound();
    advance(0.5);
    EXPECT_NEAR(game->playTime(), before + 0.5, 0.02);
    EXPECT_TRUE(game->jump());
}

TEST_F(GameRecording, RefusalsGetAClearAnswer) {
    // Stop without a start: none, and why.
    Stopped s = stop();
    EXPECT_FALSE(s.recording);
    EXPECT_EQ(s.problem, "not recording");
    // Start twice: the second is refused and the first goes on.
    ASSERT_TRUE(Hovrex::startRecording());
    EXPECT_FALSE(Hovrex::startRecording());
    EXPECT_TRUE(Hovrex::isRecording());
    advance(0.5);
    s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    // While the editor is open over the game.
    int result = -1;
    HovrexEdit::editRecording(s.recording, [&](int code) { result = code; });
    advance(0.5);
    auto editor = sdktest::shownEditor();
    ASSERT_TRUE(editor && editor->topBar());
    EXPECT_TRUE(game->frozen());
    EXPECT_FALSE(Hovrex::startRecording());
    EXPECT_FALSE(Hovrex::isRecording());
    // Back: the game goes on, and recording is allowed again.
    testhost::Input::tapView(*editor->topBar()->backButton());
    editor.reset();
    advance(2);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(game->frozen());
    EXPECT_TRUE(Hovrex::startRecording());
    stop();
}

// A game that draws itself hands its pictures and sound in; while the host draws the window
// itself, handed pictures are refused.
TEST_F(GameRecording, AGameThatDrawsItselfHandsItsPicturesAndSoundIn) {
    std::vector<std::uint8_t> rgba(64 * 36 * 4);
    ASSERT_TRUE(Hovrex::startRecording());
    EXPECT_FALSE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 36, fnd::RunLoop::main().now()));
    stop();
    host->setGameWindow(nullptr);
    host->setGameSound(nullptr);
    EXPECT_FALSE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 36, 0));  // not recording
    ASSERT_TRUE(Hovrex::startRecording());
    const double start = fnd::RunLoop::main().now();
    for (int i = 0; i < 30; ++i) {
        // Pure red, as RGBA bytes; and a 1 kHz tone, mono at 44.1 kHz.
        for (std::size_t p = 0; p < rgba.size(); p += 4) rgba[p] = 255, rgba[p + 1] = rgba[p + 2] = 0, rgba[p + 3] = 255;
        EXPECT_TRUE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 36, start + i / 30.0));
        std::vector<float> tone(1470);
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000 * (i * 1470 + k) / 44100.0));
        EXPECT_TRUE(Hovrex::recordSound(tone.data(), 1470, 44100, 1));
    }
    EXPECT_FALSE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 0, start + 1));  // no size
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    const auto pictures = ExportProbe::pictures(s.recording->path());
    ASSERT_EQ(pictures.size(), 30u);
    EXPECT_EQ(pictures[0].width, 64);
    EXPECT_GT(pictures[10].crAt(32, 18), 200);  // red: a high Cr
    const auto snd = ExportProbe::sound(s.recording->path());
    EXPECT_GT(ExportProbe::toneLevel(snd, 1000, 0.2, 0.8), 0.3);
}

// In a window the screen's frame draws the game window once for the screen and the recording:
// the screen comes out as the one-pass drawing does, with the record button above the game.
TEST_F(GameRecording, TheScreenDrawsTheGameWindowOnceForBoth) {
    auto button = sdk::RecordButton::create();
    button->show();
    advance(0.5);
    sdk::FrontEnd fe(1);
    std::shared_ptr<const gfx::Bitmap> handed;
    fe.setBaseWindow(window, [&](std::shared_ptr<const gfx::Bitmap> pixels) { handed = std::move(pixels); });
    const gfx::Bitmap composed = fe.render();
    ASSERT_TRUE(handed);
    gfx::Renderer onePass(1);
    onePass.setDrawsStatusBar(true);  // as the front end does
    const gfx::Bitmap expected = onePass.renderApplication(ui::Application::sharedApplication());
    ASSERT_EQ(composed.width(), expected.width());
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) differing += composed.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // What the recording got is the game window alone (no button).
    EXPECT_EQ(ExportProbe::lumaDistance(lumaOf(*handed), lumaOf(shown())), 0.0);
    const ui::Rect b = button->window()->frame();
    EXPECT_NE(handed->pixel(static_cast<int>(b.midX()), static_cast<int>(b.midY())),
              composed.pixel(static_cast<int>(b.midX()), static_cast<int>(b.midY())));
    // While recording, the picture of each screen frame reaches the recording.
    button->hide();
    host->setGameWindowPicturesFromScreen(true);
    ASSERT_TRUE(Hovrex::startRecording());
    handed.reset();
    fe.render();
    ASSERT_TRUE(handed);
    const auto before = host->gameCapture()->recorder().counts().captured;
    host->takeGameWindowPicture(handed, fnd::RunLoop::main().now() + 0.01);
    EXPECT_EQ(host->gameCapture()->recorder().counts().captured, before + 1);
    stop();
}

// An encoder that cannot keep up: pictures beyond the queue's room are dropped and counted, the
// main thread goes on, and the file still plays.
TEST_F(GameRecording, PicturesASlowEncoderCannotTakeAreDroppedAndCounted) {
    const std::string dir = scratch("slow");
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    sdk::GameRecorder::Settings settings;
    settings.clipPath = dir + "/slow.mp4";
    settings.partialPath = settings.clipPath + ".recording";
    settings.maxPicturesInFlight = 3;
    settings.beforePicture = [open] { open.wait(); };
    auto recorder = sdk::GameRecorder::start(settings, 0, nullptr);
    ASSERT_TRUE(recorder);
    gfx::Renderer renderer(1);
    auto picture = std::make_shared<gfx::Bitmap>(renderer.renderWindow(*window));
    for (int i = 0; i < 10; ++i) {
        sdk::GameRecorder::Picture p{picture, picture->data(), picture->stride(), picture->width(), picture->height(), false, i / 60.0};
        recorder->addPicture(p);
    }
    EXPECT_EQ(recorder->counts().captured, 10);
    EXPECT_EQ(recorder->counts().dropped, 7);
    gate.set_value();
    bool done = false;
    sdk::GameRecorder::Result result;
    recorder->stop([&](sdk::GameRecorder::Result r) {
        result = r;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.counts.encoded, 3);
    EXPECT_EQ(ExportProbe::pictures(result.clip).size(), 3u);
}

// The disk fills up mid-recording (a file size limit stands in for it, in a child): the
// recording ends by itself and says so, and what was written becomes a playable clip, at once
// or at the next start.
TEST_F(GameRecording, AFullDiskEndsTheRecordingWithWhatWasWritten) {
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256 << 10, 256 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        bool ended = false;
        std::string problem;
        host->setRecordingEndedHandler([&](std::shared_ptr<HXERecording>, const std::string& p) {
            ended = true;
            problem = p;
        });
        char code = 3;
        if (Hovrex::startRecording()) {
            for (int i = 0; i < 600 && host->isRecording(); ++i) advance(0.1);
            // Stopped by the full disk: the file is finished on the encoder's queue, in real time.
            if (!host->isRecording()) runUntil([&] { return ended; }, 60);
            std::printf("the recording ended: %s\n", problem.c_str());
            std::fflush(stdout);
            code = !ended ? 4 : problem.find("disk full") == std::string::npos ? 5 : 0;
        }
        // Answered on the pipe, then gone at once: the parent's threads and exit checks are
        // not the child's to run.
        if (::write(answer[1], &code, 1) != 1) code = 6;
        ::raise(SIGKILL);
    }
    ::close(answer[1]);
    char code = 7;
    const bool got = ::read(answer[0], &code, 1) == 1;
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(got);
    ASSERT_EQ(code, 0);
    std::vector<std::string> clips = store->finishInterruptedRecordings();
    for (const auto& e : fs::directory_iterator(store->directory() + "/clips"))
        if (e.path().extension() == ".mp4" && std::find(clips.begin(), clips.end(), e.path().string()) == clips.end())
            clips.push_back(e.path().string());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_GE(ExportProbe::pictures(clips[0]).size(), 30u);
}

// A game killed mid-recording: the next start finishes what was written into a playable clip,
// missing at most the last two seconds, and says so in one line.
TEST_F(GameRecording, ARecordingCutOffByAKillIsFinishedAtTheNextStart) {
    constexpr double kRecorded = 3;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        auto& loop = fnd::RunLoop::main();
        loop.useRealClock();
        makeGame();
        if (!Hovrex::startRecording()) ::_exit(3);
        auto told = fnd::Timer::scheduledTimer(kRecorded, false, [&](fnd::Timer&) {
            if (::write(ready[1], "r", 1) != 1) ::_exit(4);
        });
        loop.run();  // until killed
        ::_exit(5);
    }
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    const bool told = ::poll(&p, 1, 60000) == 1;
    char c = 0;
    const bool read = told && ::read(ready[0], &c, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(read) << "the child did not record";
    ASSERT_TRUE(WIFSIGNALED(status));

    std::vector<std::string> lines;
    fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    const auto made = store->finishInterruptedRecordings();
    fnd::Log::setSink({});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_FALSE(fs::exists(sdk::RecordingStore::partialPathFor(made[0])));
    auto file = av::MediaFile::open(made[0]);
    ASSERT_TRUE(file);
    EXPECT_GE(file->duration().seconds(), kRecorded - 2);
    EXPECT_GE(ExportProbe::pictures(made[0]).size(), static_cast<std::size_t>((kRecorded - 2) * 50));
    // Finished once: the next start finds nothing more.
    EXPECT_TRUE(store->finishInterruptedRecordings().empty());
}

}  // namespace
