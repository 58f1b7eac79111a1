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
#include "tests/sdk/fixture/SyncClip.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>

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

constexpr double kPicture = 1.0 / 60;

// What `ffmpeg -i clip -f null -` prints at warning level and above (empty: a silent decode).
std::string plainDecode(const std::string& clip) {
    const std::string cmd = "ffmpeg -nostdin -v warning -i '" + clip + "' -f null - 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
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
        game = demo::LiveGame::create(320, 180, sound);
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
    // Each blip of the game (clock times) is heard where its picture is: the pictures are at
    // their clock times since the start, and each blip starts within a picture of its time.
    void expectBlipsWithTheirPictures(const std::string& clip, double start) {
        const auto pictures = ExportProbe::pictures(clip);
        ASSERT_FALSE(pictures.empty());
        // The first picture is on the display's grid from the start, at its first tick or the
        // next: a loaded machine may hand it in a few milliseconds late (the edit list places a
        // track to the millisecond).
        const double firstTick = pictures.front().time / kPicture;
        EXPECT_NEAR(firstTick, std::round(firstTick), 0.07);
        EXPECT_LE(pictures.front().time, kPicture + 1.1e-3);
        const auto snd = ExportProbe::sound(clip);
        ASSERT_GT(snd.rate, 0);
        EXPECT_NEAR(snd.start, 0, 1e-3);  // priming trimmed: the first sample is heard at 0
        const auto& blips = game->blipTimes();
        ASSERT_GE(blips.size(), 20u);
        int checked = 0;
        for (double at : blips) {
            const double t = at - start;
            if (t < 0.2 || t > pictures.back().time - 0.3) continue;
            SCOPED_TRACE("blip at " + std::to_string(t));
            const double heard = ExportProbe::onset(snd, t - 0.15, t + 0.15, 0.1);
            ASSERT_GE(heard, 0);
            EXPECT_NEAR(heard, t, kPicture);
            ++checked;
        }
        EXPECT_GE(checked, 20);
    }

    gfx::Bitmap shown() {
        gfx::Renderer renderer(1);
        return renderer.renderWindow(*window);
    }

    std::shared_ptr<sdk::SoundDevice> sound;
    std::shared_ptr<demo::LiveGame> game;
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

// A store that cannot keep a recording refuses it at the tap, with one line saying why, and the
// record button shows the refusal; once the store can take it again, recording starts.
TEST_F(GameRecording, AStoreThatCannotKeepARecordingRefusesItAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> spoil, mend;
        const char* says;
    } cases[] = {
        {"full",
         [&] { store->setMinimumFreeBytes(std::numeric_limits<std::uint64_t>::max()); },
         [&] { store->setMinimumFreeBytes(sdk::RecordingStore::kMinimumFreeBytes); }, "disk is full"},
        {"its clips folder cannot be made",
         [&] {
             fs::remove_all(store->directory() + "/clips");
             std::ofstream(store->directory() + "/clips") << "a file";
         },
         [&] { fs::remove(store->directory() + "/clips"); }, "cannot make"},
    };
    auto button = demo::RecordButton::create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        std::vector<std::string> lines;
        fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
        EXPECT_FALSE(button->toggle());
        fnd::Log::setSink({});
        EXPECT_FALSE(Hovrex::isRecording());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        EXPECT_EQ(host->lastRefusal(), lines[0].substr(std::string("host: ").size()));
        EXPECT_EQ(button->elapsedText(), "ERR");
        EXPECT_TRUE(button->refused());
        c.mend();
        EXPECT_TRUE(button->toggle());
        EXPECT_TRUE(Hovrex::isRecording());
        EXPECT_FALSE(button->refused());
        EXPECT_TRUE(host->lastRefusal().empty());
        advance(0.5);
        bool ended = false;
        button->setRecordedHandler([&](std::shared_ptr<HXERecording>, const std::string&) { ended = true; });
        EXPECT_TRUE(button->toggle());
        EXPECT_TRUE(runUntil([&] { return ended; }, 60));
    }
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
    auto button = demo::RecordButton::create();
    button->show();
    advance(0.5);
    demo::FrontEnd fe(1);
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

// Sound with its picture: each event within one picture (1/60 s).
TEST_F(GameRecording, TheGamesBlipsAreHeardWithTheirPicturesHeadless) {
    advance(0.53);  // the recording starts inside a block of the device's mix
    const double start = fnd::RunLoop::main().now();
    ASSERT_TRUE(Hovrex::startRecording());
    for (int i = 0; i < 20; ++i) {
        advance(0.7);
        game->jump();
        advance(0.8);  // lands
    }
    advance(0.5);
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    const std::string clip = s.recording->path();
    // Headless the pictures are the display's ticks, one every 1/60 s from the start.
    const auto pictures = ExportProbe::pictures(clip);
    for (std::size_t i = 0; i < pictures.size(); i += 97) EXPECT_NEAR(pictures[i].time, i * kPicture, 1e-3);
    expectBlipsWithTheirPictures(clip, start);
    EXPECT_EQ(plainDecode(clip), "");
}

TEST_F(GameRecording, TheGamesBlipsAreHeardWithTheirPicturesOnTheRealClock) {
    auto& loop = fnd::RunLoop::main();
    loop.useRealClock();
    makeGame();
    auto jumps = fnd::Timer::scheduledTimer(1.5, true, [&](fnd::Timer&) { game->jump(); });
    double start = 0;
    auto begin = fnd::Timer::scheduledTimer(0.3, false, [&](fnd::Timer&) {
        start = loop.now();
        EXPECT_TRUE(Hovrex::startRecording());
    });
    auto end = fnd::Timer::scheduledTimer(30.5, false, [&](fnd::Timer&) { loop.stop(); });
    loop.run();
    jumps->invalidate();
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    const std::string clip = s.recording->path();
    expectBlipsWithTheirPictures(clip, start);
    // Pictures as they came (the real clock's ticks are uneven), and a plain decode is silent.
    EXPECT_EQ(plainDecode(clip), "");
}

// A game that draws itself: a white picture and a click at each event, a black picture and
// silence between, handed in as the game shows and plays them.
TEST_F(GameRecording, HandedInPicturesAndSoundStayTogether) {
    host->setGameWindow(nullptr);
    host->setGameSound(nullptr);
    advance(0.25);
    ASSERT_TRUE(Hovrex::startRecording());
    const double start = fnd::RunLoop::main().now();
    constexpr int kW = 32, kH = 32, kRate = 44100;
    std::vector<std::uint8_t> white(kW * kH * 4, 255), black(kW * kH * 4, 0);
    std::vector<double> events;
    std::int64_t played = 0;  // sound frames handed in
    for (int i = 0; i < 30 * 60; ++i) {
        const double t = i * kPicture;
        const bool flash = i % 45 == 20;
        if (flash) events.push_back(t);
        ASSERT_TRUE(Hovrex::recordPicture((flash ? white : black).data(), kW * 4, kW, kH, start + t));
        // The sound of this picture's span, a 2 kHz click from each event for 30 ms.
        const auto until = static_cast<std::int64_t>(std::llround((t + kPicture) * kRate));
        std::vector<float> block(static_cast<std::size_t>(until - played));
        for (std::size_t k = 0; k < block.size(); ++k) {
            const double s = static_cast<double>(played + static_cast<std::int64_t>(k)) / kRate;
            for (double e : events)
                if (s >= e && s < e + 0.03) block[k] = static_cast<float>(0.6 * std::sin(2 * M_PI * 2000 * (s - e)));
        }
        ASSERT_TRUE(Hovrex::recordSound(block.data(), static_cast<int>(block.size()), kRate, 1));
        played = until;
        advance(kPicture);
    }
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    const std::string clip = s.recording->path();
    const auto pictures = ExportProbe::pictures(clip);
    const auto snd = ExportProbe::sound(clip);
    EXPECT_NEAR(snd.start, 0, 1e-3);
    ASSERT_EQ(events.size(), 40u);
    for (double e : events) {
        SCOPED_TRACE("event at " + std::to_string(e));
        const auto flash = std::find_if(pictures.begin(), pictures.end(),
                                        [&](const sdktest::Picture& p) { return p.time > e - 0.1 && p.lumaAt(16, 16) > 128; });
        ASSERT_NE(flash, pictures.end());
        const double heard = ExportProbe::onset(snd, e - 0.1, e + 0.1, 0.2);
        ASSERT_GE(heard, 0);
        EXPECT_NEAR(heard, flash->time, kPicture);
    }
}

// The file is as long as the recording: its last picture shows until the stop, and its sound
// ends there too, not a nominal picture or the AAC encoder's padded last frame later.
TEST_F(GameRecording, BothTracksEndAtTheStop) {
    advance(0.31);
    const double start = fnd::RunLoop::main().now();
    ASSERT_TRUE(Hovrex::startRecording());
    advance(2.0);
    fnd::RunLoop::main().advance(0.009);  // the stop between two display ticks
    const double span = fnd::RunLoop::main().now() - start;
    const Stopped s = stop();
    ASSERT_TRUE(s.recording) << s.problem;
    const std::string clip = s.recording->path();
    auto file = av::MediaFile::open(clip);
    ASSERT_TRUE(file);
    EXPECT_NEAR(file->duration().seconds(), span, 2e-3);
    EXPECT_NEAR(s.recording->duration(), span, 2e-3);
    // The sound track's length as players take it (its edit list), from the first sample heard.
    ASSERT_GE(file->audioStream(), 0);
    const AVStream* sound = file->stream(file->audioStream());
    EXPECT_NEAR(static_cast<double>(sound->duration) * av_q2d(sound->time_base), span, 2e-3);
    EXPECT_NEAR(ExportProbe::sound(clip).start, 0, 1e-3);
}

// Pictures on a real clock: the first one well after the start and none on the display's ticks.
// Each is placed on the tick from the recording's start (the sound's origin), and a last one
// whose tick lies after the stop is left out, so the file is as long as what was recorded.
TEST_F(GameRecording, RealClockPicturesEndAtTheStop) {
    struct Case {
        const char* what;
        std::vector<double> times;
        double stop;
        std::size_t kept;
    };
    std::vector<double> uneven;
    const double jitter[] = {0.0, 0.003, -0.002, 0.004, 0.001};
    for (int i = 0; i < 116; ++i) uneven.push_back(0.040 + i / 60.0 + jitter[i % 5]);
    std::vector<double> burst = uneven;
    uneven.push_back(1.995);  // nearest the tick at 2 s, after the stop
    burst.insert(burst.end(), {1.9935, 1.9945});  // the ticks at 2 s and the next, both after it
    const Case cases[] = {
        {"the first picture 40 ms in, the last one's tick after the stop", uneven, 1.997, 116},
        {"two pictures in a burst before the stop, both on ticks after it", burst, 1.995, 116},
        {"a single picture whose tick is after the stop", {0.0095}, 0.010, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::GameRecorder::Settings settings;
        settings.clipPath = scratch("real-clock") + "/clip" + std::to_string(n++) + ".mp4";
        settings.partialPath = settings.clipPath + ".recording";
        settings.waitWhenFull = true;
        settings.sound = true;  // the game's mix, silent here: the file then counts from the start
        auto recorder = sdk::GameRecorder::start(settings, 0, nullptr);
        ASSERT_TRUE(recorder);
        for (double t : c.times) {
            auto px = std::make_shared<std::vector<std::uint8_t>>(32 * 32 * 4, 90);
            ASSERT_TRUE(recorder->addPicture({px, px->data(), 32 * 4, 32, 32, true, t}));
        }
        bool done = false;
        sdk::GameRecorder::Result result;
        recorder->stop(
            [&](sdk::GameRecorder::Result r) {
                result = std::move(r);
                done = true;
            },
            c.stop);
        ASSERT_TRUE(runUntil([&] { return done; }, 60));
        ASSERT_TRUE(result.ok) << result.error;
        auto file = av::MediaFile::open(result.clip);
        ASSERT_TRUE(file);
        ASSERT_GE(file->videoStream(), 0);
        const AVStream* video = file->stream(file->videoStream());
        EXPECT_NEAR(static_cast<double>(video->start_time + video->duration) * av_q2d(video->time_base), c.stop, 2e-3);
        const auto pictures = ExportProbe::pictures(result.clip);
        ASSERT_EQ(pictures.size(), c.kept);
        EXPECT_EQ(result.counts.dropped, 0);
        for (const auto& p : pictures) {
            EXPECT_LT(p.time, c.stop);
            // On a tick from the start, to the millisecond the track's edit list is placed by.
            if (c.kept > 1) {
                EXPECT_NEAR(p.time, std::round(p.time * 60) / 60, 1.1e-3) << "picture at " << p.time;
            }
        }
    }
}

// A sound device whose clock runs 0.5 % fast against the run loop's: in ten minutes it plays
// three seconds more than the clock passes. Its blocks, stamped by the clock when they come,
// are kept on the clock: each click is heard with its picture from the start to the end.
TEST_F(GameRecording, ADeviceClockThatRunsFastIsKeptOnTheRunLoopsClock) {
    const auto made = sdktest::SyncClip::record(scratch("drift"), 600, 2, 1.005);
    ASSERT_FALSE(made.path.empty()) << made.error;
    const auto snd = ExportProbe::sound(made.path);
    // As long as the pictures, not 0.5 % longer.
    EXPECT_NEAR(snd.start + static_cast<double>(snd.mono.size()) / snd.rate, 600, 0.05);
    const auto offsets = sdktest::SyncClip::offsets(made.path, made.events);
    ASSERT_EQ(offsets.size(), 300u);
    for (std::size_t i = 0; i < offsets.size(); ++i) EXPECT_LE(std::abs(offsets[i]), kPicture) << "event " << made.events[i];
}

}  // namespace

namespace {

// What a game that draws itself may hand in wrongly: each is refused with false and one line
// (the same refusal repeated, one line a second), the recording goes on, and the clip plays
// with every good picture and its sound. A smaller picture mid-recording is scaled, not refused.
TEST_F(GameRecording, BadHandInsAreRefusedAndTheRecordingGoesOn) {
    host->setGameWindow(nullptr);
    host->setGameSound(nullptr);
    constexpr int kW = 64, kH = 36;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4, 200);
    std::vector<float> sound = [] {
        std::vector<float> s(1600 * 2);
        // 1200 Hz: a whole number of cycles a block, so that the blocks join up.
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 1200 * (i / 2) / 48000.0));
        return s;
    }();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    double last = 0;  // the last good picture's time
    auto now = [] { return fnd::RunLoop::main().now(); };
    struct Row {
        const char* what;
        std::function<bool()> handIn;
        bool taken = false;  // scaled rather than refused
        int repeats = 1;
    };
    const Row rows[] = {
        {"a width that overflows the size", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, 0x40000001, kH, now()); }},
        {"16384 x 8192", [&] { return Hovrex::recordPicture(rgba.data(), 16384 * 4, 16384, 8192, now()); }},
        {"a side past the limit", [&] { return Hovrex::recordPicture(rgba.data(), 8193 * 4, 8193, 2, now()); }},
        {"a stride shorter than a row", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4 - 4, kW, kH, now()); }},
        {"no pixels", [&] { return Hovrex::recordPicture(nullptr, kW * 4, kW, kH, now()); }},
        {"a repeated time", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, kW, kH, last); }},
        {"an earlier time", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, kW, kH, last - 0.01); }},
        {"a time that is not a number", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, kW, kH, nan); }},
        {"a time a million seconds ahead", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, kW, kH, now() + 1e6); }},
        {"sound at 1 Hz", [&] { return Hovrex::recordSound(sound.data(), 1600, 1, 2); }},
        {"sound at 200 kHz", [&] { return Hovrex::recordSound(sound.data(), 1600, 200000, 2); }},
        {"sound of 9 channels", [&] { return Hovrex::recordSound(sound.data(), 100, 48000, 9); }},
        {"a NaN and an Inf sample",
         [&] {
             std::vector<float> bad = sound;
             bad[10] = nan, bad[20] = -inf;
             return Hovrex::recordSound(bad.data(), 1600, 48000, 2);
         }},
        {"a smaller picture", [&] { return Hovrex::recordPicture(rgba.data(), kW * 4, kW / 2, kH / 2, now()); }, true},
        {"the same refusal a hundred times", [&] { return Hovrex::recordSound(sound.data(), 1600, 1, 2); }, false, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Hovrex::startRecording());
        int good = 0;
        auto handGood = [&] {
            advance(1.0 / 30);
            last = now();
            EXPECT_TRUE(Hovrex::recordPicture(rgba.data(), kW * 4, kW, kH, last));
            EXPECT_TRUE(Hovrex::recordSound(sound.data(), 1600, 48000, 2));
            ++good;
        };
        for (int i = 0; i < 3; ++i) handGood();
        {
            fnd::LogCapture log;
            advance(1.0 / 60);
            for (int i = 0; i < row.repeats; ++i) EXPECT_EQ(row.handIn(), row.taken);
            EXPECT_EQ(log.lines().size(), row.taken ? 0u : 1u);
            for (const std::string& line : log.lines()) EXPECT_NE(line.find("hand-in refused"), std::string::npos) << line;
        }
        EXPECT_TRUE(Hovrex::isRecording());
        for (int i = 0; i < 3; ++i) handGood();
        const Stopped s = stop();
        ASSERT_TRUE(s.recording) << s.problem;
        const std::string clip = s.recording->path();
        EXPECT_EQ(ExportProbe::pictures(clip).size(), static_cast<std::size_t>(good + (row.taken ? 1 : 0)));
        EXPECT_EQ(ExportProbe::decodeWarnings(clip), 0);
        const auto snd = ExportProbe::sound(clip);
        EXPECT_GT(ExportProbe::toneLevel(snd, 1200, 0.05, 0.15), 0.2);
        for (float v : snd.mono) ASSERT_TRUE(std::isfinite(v));
    }
}

}  // namespace

namespace {

// Pictures as a loaded run loop hands them in (1 to 105 ms apart, bunched and late): the clip
// keeps them all near their times, says the rate they average, and a plain decode is silent.
TEST_F(GameRecording, UnevenPictureTimesAreKeptAndDecodeSilently) {
    const std::string dir = scratch("uneven");
    sdk::GameRecorder::Settings settings;
    settings.clipPath = dir + "/uneven.mp4";
    settings.partialPath = settings.clipPath + ".recording";
    settings.waitWhenFull = true;
    auto recorder = sdk::GameRecorder::start(settings, 0, nullptr);
    ASSERT_TRUE(recorder);
    const double gaps[] = {0.016, 0.005, 0.030, 0.012, 0.105, 0.002, 0.017, 0.009, 0.024, 0.016, 0.001, 0.050};
    std::vector<double> times;
    double t = 0;
    for (int i = 0; i < 240; ++i) {
        auto px = std::make_shared<std::vector<std::uint8_t>>(32 * 32 * 4, static_cast<std::uint8_t>(i));
        ASSERT_TRUE(recorder->addPicture({px, px->data(), 32 * 4, 32, 32, true, t}));
        times.push_back(t);
        t += gaps[i % std::size(gaps)];
    }
    bool done = false;
    sdk::GameRecorder::Result result;
    recorder->stop([&](sdk::GameRecorder::Result r) {
        result = std::move(r);
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }, 60));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(plainDecode(result.clip), "");
    // Each picture on the display's tick nearest its time, or on the next free one when it came
    // less than a tick after the last; one that would be more than a tick late is left out (a
    // burst of more pictures than ticks), and counted.
    const auto pictures = ExportProbe::pictures(result.clip);
    EXPECT_EQ(static_cast<std::int64_t>(pictures.size()), result.counts.encoded);
    EXPECT_EQ(result.counts.encoded + result.counts.dropped, 240);
    EXPECT_GE(pictures.size(), 200u);
    for (const auto& p : pictures) {
        EXPECT_NEAR(p.time * 60, std::round(p.time * 60), 1e-3);
        // Handed in at most half a tick after, or a tick and a half before, where it is.
        EXPECT_TRUE(std::any_of(times.begin(), times.end(), [&](double at) {
            return at >= p.time - 1.5 / 60 - 1e-4 && at <= p.time + 0.5 / 60 + 1e-4;
        })) << "picture at " << p.time;
    }
    // The rate it says is what the pictures average, not 60.
    const std::string rate = [&] {
        std::string out;
        if (FILE* p = ::popen(("ffprobe -v error -select_streams v -show_entries stream=avg_frame_rate -of csv=p=0 '" +
                               result.clip + "'").c_str(), "r")) {
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, p)) out = buf;
            ::pclose(p);
        }
        return out;
    }();
    const auto slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << rate;
    EXPECT_NEAR(std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)),
                static_cast<double>(pictures.size()) / (pictures.back().time + 1.0 / 60), 0.5);
}

}  // namespace
