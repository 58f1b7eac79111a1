// The desktop front: which video driver the window may use, how the window fits the display,
// the desktop keys on the editor, and the demo's summary line.
#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HovrexEdit.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "sdk/capture/CaptureConfig.h"
#include "programs/demo/DemoSummary.h"
#include "programs/demo/FrontEnd.h"
#include "programs/demo/VideoDriver.h"
#include "programs/demo/WindowFit.h"
#include "programs/demo/WindowFrontEnd.h"
#include "programs/demo/game/SampleVoice.h"
#include "sdk/player/VideoPlayer.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/support/Input.h"

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using sdktest::HostTest;
using testhost::Input;

TEST(VideoDriverChoice, OnlyDriversThatShowAWindow) {
    struct Case {
        const char *sdl, *display, *wayland;
        const char* driver;  // "" when none
        const char* why;     // part of the reason when none
    };
    const Case cases[] = {
        {nullptr, ":0", nullptr, "x11", ""},
        {"", ":1", "", "x11", ""},
        {nullptr, ":0", "wayland-0", "wayland", ""},
        {nullptr, nullptr, nullptr, "", "DISPLAY and WAYLAND_DISPLAY are not set"},
        {nullptr, "", "", "", "not set"},
        {"offscreen", ":0", nullptr, "", "offscreen shows no window"},
        {"dummy", ":0", nullptr, "", "dummy shows no window"},
        {"x11", ":5", nullptr, "x11", ""},
    };
    for (const auto& c : cases) {
        const auto d = demo::VideoDriver::choose(c.sdl, c.display, c.wayland);
        EXPECT_EQ(d.name, c.driver) << (c.sdl ? c.sdl : "-") << " " << (c.display ? c.display : "-");
        if (!*c.driver) {
            EXPECT_NE(d.reason.find(c.why), std::string::npos) << d.reason;
        }
    }
}

// Environment variables for one test, put back afterwards.
class Env {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else ::unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(WindowWithoutADisplay, IsRefusedWithTheReasonInsteadOfAnInvisibleWindow) {
    demo::FrontEnd fe;
    fe.setUpScreen();
    struct Case {
        const char* display;
        const char* says;
    };
    // A display number nobody serves, and none at all.
    for (const Case c : {Case{":7391", "cannot reach the display :7391"}, Case{nullptr, "no display"}}) {
        Env env;
        env.set("SDL_VIDEODRIVER", nullptr);
        env.set("WAYLAND_DISPLAY", nullptr);
        env.set("DISPLAY", c.display);
        std::string why;
        EXPECT_EQ(demo::WindowFrontEnd::open(fe, "no display", &why), nullptr);
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    ui::Application::sharedApplication().reset();
}

TEST(WindowFitting, ScalesDownToTheUsableAreaAndKeepsTheCentre) {
    struct Case {
        ui::Size points;
        ui::Rect usable;
        ui::Point centre;
        ui::Rect expected;
    };
    const ui::Rect laptop(0, 0, 1280, 800), big(0, 0, 2560, 1440), panel(0, 40, 1920, 1000);
    const Case cases[] = {
        // Fits at scale 2: the phone's own pixels.
        {{568, 320}, laptop, {640, 400}, {72, 80, 1136, 640}},
        // Portrait on an 800-pixel-high screen: scaled to the height, same centre.
        {{320, 568}, laptop, {640, 400}, {415, 0, 450, 800}},
        // Never larger than the phone's pixels.
        {{320, 568}, big, {1280, 720}, {960, 152, 640, 1136}},
        // Below a 40-pixel panel; a centre near the edge is pulled inside.
        {{320, 568}, panel, {1900, 500}, {1357, 40, 563, 1000}},
    };
    for (const auto& c : cases) {
        const ui::Rect r = demo::WindowFit::rect(c.points, 2, c.usable, c.centre);
        EXPECT_EQ(r, c.expected) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_TRUE(c.usable.contains(r.origin));
        EXPECT_LE(r.maxX(), c.usable.maxX());
        EXPECT_LE(r.maxY(), c.usable.maxY());
    }
}

TEST(DemoSummaryLine, ReportsOnlyWhatThisRunDid) {
    struct Case {
        int result;
        bool trimmed;
        const char* says;
        bool showsTrim;
    };
    const Case cases[] = {
        {0, true, "result 0 (OK), stored trim 2.00 s to 6.50 s of 8.00 s", true},
        {0, true, "result 0 (OK), unsaved trim 2.00 s to 6.50 s", true},
        {0, false, "result 0 (OK), the whole clip kept", false},
        // The recording may carry an earlier run's trim; a run without OK never shows it.
        {1, true, "result 1 (back), nothing stored", false},
        {-1, true, "no result", false},
    };
    for (const auto& c : cases) {
        demo::DemoSummary s;
        s.result = c.result;
        s.trimmed = c.trimmed;
        s.saved = std::string(c.says).find("unsaved") == std::string::npos;
        s.trimStart = 2;
        s.trimEnd = 6.5;
        s.duration = 8;
        s.headless = true;
        s.screenshots = 3;
        s.outputDir = "out/demo";
        const std::string line = s.line();
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        EXPECT_EQ(line.find("6.50") != std::string::npos, c.showsTrim) << line;
        EXPECT_NE(line.find("3 screenshots in out/demo"), std::string::npos) << line;
    }
    // The commentary and the edited clip are told after OK only.
    demo::DemoSummary s;
    s.result = 0;
    s.trimmed = true;
    s.commentary = "face";
    s.edited = "out/recordings/edited/a.mp4";
    s.editedDuration = 4.5;
    EXPECT_NE(s.line().find("with a face commentary; edited clip out/recordings/edited/a.mp4 (4.50 s)"), std::string::npos)
        << s.line();
    s.result = 1;
    EXPECT_EQ(s.line().find("commentary"), std::string::npos) << s.line();
    EXPECT_EQ(s.line().find("edited clip"), std::string::npos) << s.line();
}

class DesktopKeysOnTheEditor : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        fe.setUpScreen();
        store = sdk::RecordingStore::initWithDirectory(scratch("keys"));
        rec = store->recordingForClip(clip(8));
        ASSERT_NE(rec, nullptr);
        HovrexEdit::editRecording(rec, [this](int r) { result = r; });
        advance(1.0);
        editor = sdktest::shownEditor();
        ASSERT_NE(editor, nullptr);
        player = std::dynamic_pointer_cast<sdk::VideoPlayer>(editor->player());
        ASSERT_TRUE(player && player->isReady());
    }
    void TearDown() override {
        // The editor still open goes the user's way out, so nothing outlives the test.
        if (editor && result < 0) press(ui::Key::Escape);
        editor.reset();
        player.reset();
        advance(2);
        HostTest::TearDown();
    }
    bool press(ui::Key k) { return fe.keyDown({k, ui::KeyModifierNone, 0}); }
    HXE_VideoEditorViewProgressView& strip() { return *editor->topBar()->editProgressView(); }

    demo::FrontEnd fe;
    std::shared_ptr<sdk::RecordingStore> store;
    std::shared_ptr<sdk::Recording> rec;
    std::shared_ptr<HXEVideoEditorViewController> editor;
    std::shared_ptr<sdk::VideoPlayer> player;
    int result = -1;
};

TEST_F(DesktopKeysOnTheEditor, SpacePlaysAndPausesAndArrowsMoveThePlayHeadASecond) {
    ASSERT_TRUE(press(ui::Key::Space));
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    advance(0.3);
    ASSERT_TRUE(press(ui::Key::Space));
    EXPECT_NE(player->state(), QMVVideoPlayerStatePlaying);

    // The arrows drag the head: the editor hears the drag's end and seeks the player there.
    const double d = strip().duration();
    ASSERT_GT(d, 7);
    const double before = strip().playedValue() * d;
    ASSERT_TRUE(press(ui::Key::Right));
    advance(0.5);
    EXPECT_NEAR(strip().playedValue() * d, before + 1, 0.05);
    EXPECT_NEAR(player->currentTime(), before + 1, 0.1);
    press(ui::Key::Right);
    press(ui::Key::Left);
    press(ui::Key::Left);
    press(ui::Key::Left);  // stops at the trim's start
    advance(0.5);
    EXPECT_NEAR(strip().playedValue(), strip().startValue(), 1e-6);
    EXPECT_NEAR(player->currentTime(), strip().startValue() * d, 0.1);

    // The wheel over the strip moves it as well; elsewhere it does nothing.
    const ui::Rect r = strip().convertRectToView(strip().bounds(), nullptr);
    EXPECT_TRUE(fe.wheel({r.midX(), r.midY()}, 2));
    EXPECT_NEAR(strip().playedValue() * d, strip().startValue() * d + 2, 0.05);
    EXPECT_FALSE(fe.wheel({r.midX(), r.maxY() + 100}, 2));
    EXPECT_EQ(ui::Application::sharedApplication().eventDispatcher().activeTouchCount(), 0u);
}

TEST_F(DesktopKeysOnTheEditor, ReturnIsOkAndEscapeIsBack) {
    ASSERT_TRUE(press(ui::Key::Escape));
    advance(1.5);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(press(ui::Key::Escape));  // nothing is open: the front end may quit

    result = -1;
    editor.reset();
    player.reset();
    HovrexEdit::editRecording(rec, [this](int r) { result = r; });
    advance(1.0);
    ASSERT_TRUE(press(ui::Key::Return));
    advance(1.5);
    EXPECT_EQ(result, 0);
}

// A sheet or alert over the editor answers Escape with its cancel button: the editor stays open
// with its trim and commentary, and only with nothing over it is Escape back.
TEST_F(DesktopKeysOnTheEditor, EscapeOverASheetOrAlertIsItsCancelButton) {
    const std::string voice = scratch("escape") + "/voice.wav";
    ASSERT_TRUE(demo::SampleVoice::make(voice, 2));
    sdk::CaptureConfig c;
    c.microphone = sdk::CaptureConfig::Microphone::File;
    c.microphoneFile = voice;
    host->setCaptureConfig(c);
    rec->setComment(HXECommentTypeAudio, voice);  // an earlier commentary, kept in the store
    const std::string kept = rec->commentPath();
    strip().setStartValue(0.25);

    auto sheetUp = [](int tag) {
        auto sheets = ui::ActionSheet::visibleActionSheets();
        return !sheets.empty() && sheets.back()->tag() == tag;
    };
    auto noPanel = [] { return ui::ActionSheet::visibleActionSheets().empty() && ui::AlertView::visibleAlertViews().empty(); };
    struct Case {
        const char* what;
        std::function<bool()> open;
    } cases[] = {
        {"the headset sheet", [&] { return Input::tapView(*editor->toolBar()->audioCommentButton()) && sheetUp(100); }},
        {"the earlier-commentary sheet",
         [&] {
             // "Record anyway" on the headset sheet leads to the sheet about the earlier one.
             return Input::tapView(*editor->toolBar()->audioCommentButton()) && sheetUp(100) &&
                    ui::ActionSheet::visibleActionSheets().back()->pressButtonAtIndex(0) && sheetUp(101);
         }},
        {"the delete sheet", [&] { editor->deleteCommentButtonClickHandler(nullptr); return sheetUp(102); }},
        {"an alert",
         [&] {
             ui::AlertView::initWithTitle("Title", "Message", {}, "Cancel", {"Other"})->show();
             return ui::AlertView::visibleAlertViews().size() == 1;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(k.open());
        EXPECT_FALSE(press(ui::Key::Return)) << "the editor's keys wait while a panel is up";
        EXPECT_FALSE(press(ui::Key::Space));
        ASSERT_TRUE(press(ui::Key::Escape));
        advance(1.5);
        EXPECT_TRUE(noPanel());
        EXPECT_EQ(result, -1) << "the editor is still open";
        EXPECT_EQ(sdktest::shownEditor(), editor);
        EXPECT_FALSE(editor->hasRecordComment()) << "cancel records nothing";
        EXPECT_EQ(rec->commentType(), HXECommentTypeAudio);
        EXPECT_EQ(rec->commentPath(), kept);
        EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    }
    ASSERT_TRUE(press(ui::Key::Escape));
    advance(1.5);
    EXPECT_EQ(result, 1);
}

}  // namespace
