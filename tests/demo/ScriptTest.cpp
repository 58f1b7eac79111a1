// The script format and the headless runner: taps, drags, typing, rotation and numbered
// screenshots through the same front end the window uses.
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "programs/demo/FrontEnd.h"
#include "programs/demo/Script.h"
#include "programs/demo/ScriptRunner.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using sdktest::HostTest;
using Kind = demo::Script::Command::Kind;

// Nine script lines give seven commands: the comment line and the blank line yield none, and a
// trailing comment is cut off its command.
TEST(Script, ParsesEveryCommand) {
    auto s = demo::Script::parse(
        "# a run\n"
        "tap 10 20\n"
        "  drag 1 2 3.5 4   # default time\n"
        "drag 1 2 3 4 1.5\r\n"
        "wait 0.25\n"
        "\n"
        "type hello world\n"
        "rotate\n"
        "screenshot editor-1_a\n");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->commands.size(), 7u);
    EXPECT_EQ(s->commands[0].kind, Kind::Tap);
    EXPECT_EQ(s->commands[0].from.y, 20);
    EXPECT_EQ(s->commands[1].to.x, 3.5);
    // The first drag gives no time and so gets 0.4 seconds; the next one names 1.5.
    EXPECT_EQ(s->commands[1].seconds, 0.4);
    EXPECT_EQ(s->commands[1].line, 3);
    // This line ends in "\r\n"; the carriage return must not become part of the last number,
    // because a number with anything left over is refused.
    EXPECT_EQ(s->commands[2].seconds, 1.5);
    EXPECT_EQ(s->commands[3].seconds, 0.25);
    // The text runs to the end of the line, inner space included, while other commands split
    // theirs into words.
    EXPECT_EQ(s->commands[4].text, "hello world");
    EXPECT_EQ(s->commands[5].kind, Kind::Rotate);
    EXPECT_EQ(s->commands[6].text, "editor-1_a");
}

TEST(Script, NamesTheFirstBadLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"jump 1 2", "line 1: unknown command \"jump\""},
        {"tap 1", "line 1: tap takes X Y"},
        {"tap 1 2 3", "line 1: tap takes X Y"},
        {"tap 1x 2", "line 1: tap takes X Y"},
        {"tap nan 2", "line 1: tap takes X Y"},
        {"wait 1\nwait -1", "line 2: the wait is out of range"},
        {"wait 100000", "line 1: the wait is out of range"},
        {"drag 1 2 3", "line 1: drag takes X0 Y0 X1 Y1 [SECONDS]"},
        {"drag 1 2 3 4 fast", "line 1: drag takes X0 Y0 X1 Y1 [SECONDS]"},  // not a silent 0.4 s
        {"drag 1 2 3 4 inf", "line 1: drag takes X0 Y0 X1 Y1 [SECONDS]"},
        {"drag 1 2 3 4 1 2", "line 1: drag takes X0 Y0 X1 Y1 [SECONDS]"},
        {"rotate now", "line 1: rotate takes nothing"},
        {"type", "line 1: type takes a text"},
        {"screenshot ../../etc/x", "line 1: a screenshot name is letters, digits, '-' and '_'"},
        {"screenshot /tmp/x", "line 1: a screenshot name is letters, digits, '-' and '_'"},
        {"screenshot a b", "line 1: screenshot takes NAME"},
        {"snapshot", "line 1: snapshot takes NAME"},
        {"snapshot ../x", "line 1: a screenshot name is letters, digits, '-' and '_'"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by the case before cannot satisfy the comparison.
        std::string error;
        EXPECT_FALSE(demo::Script::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// Counts the rotation notices that reach a controller, so a test can tell one turn from none or
// two.
struct Counting : ui::ViewController {
    int rotations = 0;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override { ++rotations; }
};

// Sets up a landscape screen with a blue root view and one red button covering x 100 to 180 and y
// 100 to 140. The script coordinates and pixel checks in the tests below rely on these numbers.
class Runner : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fe.setUpScreen();
        window = ui::Window::initWithFrame({0, 0, 568, 320});
        root = std::make_shared<Counting>();
        window->setRootViewController(root);
        root->view()->setBackgroundColor(ui::Color::rgba(0, 0, 1, 1));
        button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({100, 100, 80, 40});
        button->setBackgroundColor(ui::Color::rgba(1, 0, 0, 1));
        button->addTarget(std::weak_ptr<void>{}, [this](ui::Control*) { ++taps; }, ui::ControlEventTouchUpInside);
        root->view()->addSubview(button);
        window->makeKeyAndVisible();
        out = scratch("shots");
    }
    demo::FrontEnd fe;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Counting> root;
    std::shared_ptr<ui::Button> button;
    int taps = 0;
    std::string out;
};

TEST_F(Runner, TapsDragsAndNumberedScreenshots) {
    demo::ScriptRunner runner(fe, out);
    // (140, 120) is the button's centre, (10, 10) and (300, 300) lie outside it. Only the first
    // tap may count.
    auto script = demo::Script::parse("tap 140 120\nscreenshot first\ndrag 10 10 140 120\ntap 300 300\nscreenshot second\n");
    ASSERT_TRUE(script);
    std::string error;
    ASSERT_TRUE(runner.run(*script, &error)) << error;
    EXPECT_EQ(taps, 1);  // the drag ended inside but began outside: no touch-up-inside
    ASSERT_EQ(runner.screenshots().size(), 2u);
    EXPECT_EQ(std::filesystem::path(runner.screenshots()[0]).filename(), "01-first.png");
    EXPECT_EQ(std::filesystem::path(runner.screenshots()[1]).filename(), "02-second.png");
    auto shot = ui::Image::imageWithContentsOfFile(runner.screenshots()[1]);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->pixelWidth(), 1136);
    // Pixel (280, 240) is point (140, 120) at two pixels per point. The value reads alpha, red,
    // green, blue.
    EXPECT_EQ(shot->pixelAt(280, 240), 0xFFFF0000u);  // the button, at scale 2
    EXPECT_EQ(shot->pixelAt(20, 60), 0xFF0000FFu);  // below the status bar
}

TEST_F(Runner, ASnapshotDoesNotWaitForPostsThatKeepComing) {
    // Posts that never stop coming from another thread, as a running upload's progress does:
    // a screenshot lets them in until they pause, a snapshot pictures the screen as it is.
    std::atomic<bool> stop{false};
    // Changed only by the blocks on the main queue, never by the poster thread itself, so unlike
    // the stop flag it is a plain int.
    int ran = 0;
    std::thread poster([&] {
        while (!stop) {
            fnd::DispatchQueue::main().async([&ran] { ++ran; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    demo::ScriptRunner runner(fe, out);
    std::string error;
    // EXPECT rather than ASSERT until the join: an early return would destroy a joinable
    // std::thread, which terminates the process.
    EXPECT_TRUE(runner.run(*demo::Script::parse("snapshot now\n"), &error)) << error;
    const int atSnapshot = ran;
    // The posts do not pause during this run, so success also shows that the screenshot's wait for
    // quiet has an end.
    EXPECT_TRUE(runner.run(*demo::Script::parse("screenshot settled\n"), &error)) << error;
    const int atScreenshot = ran;
    stop = true;
    poster.join();
    // Blocks still queued refer to the local counter, so they have to run before this function
    // returns. The join comes first so that no more can arrive.
    fnd::RunLoop::main().runPending();
    ASSERT_EQ(runner.screenshots().size(), 2u);
    EXPECT_EQ(std::filesystem::path(runner.screenshots()[0]).filename(), "01-now.png");
    EXPECT_LT(atSnapshot, 40);
    // Posts are at least 5 ms apart, so 40 of them take the poster 200 ms or more. The screenshot
    // must let in more than that, the snapshot fewer.
    EXPECT_GT(atScreenshot - atSnapshot, 40);
}

TEST_F(Runner, RotationTurnsTheScreenAndReachesTheControllers) {
    demo::ScriptRunner runner(fe, out);
    ASSERT_TRUE(runner.run(*demo::Script::parse("rotate\nscreenshot tall\n")));
    EXPECT_TRUE(fe.isPortrait());
    EXPECT_EQ(fe.screenSize().width, 320);
    EXPECT_EQ(fe.screenSize().height, 568);
    // One turn gives exactly one notice; the turn back below brings the count to 2.
    EXPECT_EQ(root->rotations, 1);
    auto shot = ui::Image::imageWithContentsOfFile(runner.screenshots()[0]);
    ASSERT_NE(shot, nullptr);
    // The picture turns with the screen: 320 x 568 points at scale 2 make 640 x 1136 pixels.
    EXPECT_EQ(shot->pixelWidth(), 640);
    EXPECT_EQ(shot->pixelHeight(), 1136);
    ASSERT_TRUE(runner.run(*demo::Script::parse("rotate\n")));
    EXPECT_FALSE(fe.isPortrait());
    EXPECT_EQ(root->rotations, 2);
}

// A screen on show that keeps its orientation (the share screen does) stops the script's turn
// with the reason; nothing turns.
TEST_F(Runner, RotationStopsAtAScreenThatKeepsItsOrientation) {
    // Refuses to turn but still counts notices, so one sent by mistake would show.
    struct Fixed : Counting {
        bool shouldAutorotate() const override { return false; }
    };
    auto fixed = std::make_shared<Fixed>();
    root->presentViewController(fixed, false);
    fnd::RunLoop::main().runPending();
    demo::ScriptRunner runner(fe, out);
    std::string error;
    EXPECT_FALSE(runner.run(*demo::Script::parse("wait 0.1\nrotate\n"), &error));
    EXPECT_EQ(error, "line 2: the screen on show keeps its orientation (close the share screen first)");
    EXPECT_FALSE(fe.isPortrait());
    // The sum covers both the presented controller and the one beneath it: neither may hear of a
    // turn that did not happen.
    EXPECT_EQ(fixed->rotations + root->rotations, 0);
    fixed->dismissViewControllerAnimated(false);
    fnd::RunLoop::main().runPending();
    // The same runner takes a new script after a failed one, and the turn works once the presented
    // screen is gone.
    EXPECT_TRUE(runner.run(*demo::Script::parse("rotate\n"), &error)) << error;
    EXPECT_TRUE(fe.isPortrait());
}

TEST_F(Runner, StopsAtATouchNothingTakesAndAtTypingWithNoTextView) {
    // With the only window hidden, no view is left to take the tap.
    window->setHidden(true);
    demo::ScriptRunner runner(fe, out);
    std::string error;
    EXPECT_FALSE(runner.run(*demo::Script::parse("wait 0.1\ntap 10 10\nscreenshot never\n"), &error));
    EXPECT_EQ(error, "line 2: nothing on screen takes a touch there");
    EXPECT_TRUE(runner.screenshots().empty());
    EXPECT_FALSE(runner.run(*demo::Script::parse("type hi\n"), &error));
    // Numbering starts again with each script, and the new message replaces the old one in the
    // string.
    EXPECT_EQ(error, "line 1: nothing takes typed text");
}

}  // namespace
