#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorTipsPanel.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AccessibilityTree.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/support/Input.h"
#include "tests/support/ScriptedAudioRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> labels(const ui::AccessibilityTree& tree) {
    std::vector<std::string> out;
    for (const auto& e : tree.elements()) out.push_back(e.label);
    return out;
}

// The scripted context answers keys; here it answers the editor's own table in `language`.
class EditorAccessibility : public editortest::ScreenTest {
protected:
    void useTexts(const std::string& language) {
        fnd::setPreferredLanguages({language});
        for (const char* key : {"BUTTON_BACK", "BUTTON_OK", "BUTTON_COMMENT_VIDEO", "BUTTON_COMMENT_AUDIO",
                                "ACCESSIBILITY_TRIM_START", "ACCESSIBILITY_TRIM_END", "ACCESSIBILITY_PLAY_HEAD",
                                "ACCESSIBILITY_ADJUST_HINT", "ACCESSIBILITY_ELAPSED", "ACCESSIBILITY_REMAINING",
                                "ACCESSIBILITY_PLAY", "ACCESSIBILITY_PLAYING", "ACCESSIBILITY_PAUSED",
                                "ACCESSIBILITY_LOADING", "ACCESSIBILITY_SECOND", "ACCESSIBILITY_SECONDS",
                                "ACCESSIBILITY_MINUTE", "ACCESSIBILITY_MINUTES", "ACCESSIBILITY_HOUR",
                                "ACCESSIBILITY_HOURS", "ACCESSIBILITY_COMMENT_AUDIO", "ACCESSIBILITY_COMMENT_VIDEO",
                                "ACCESSIBILITY_RECORDING", "ACCESSIBILITY_RECORDED", "ACCESSIBILITY_DELETE_COMMENT"})
            host->context().setString(key, fnd::Bundle::mainBundle().localizedStringForKey(key, "", "HovrexEdit"));
    }
    void TearDown() override {
        fnd::setPreferredLanguages({});
        ScreenTest::TearDown();
    }
    const ui::AccessibilityElement& element(const ui::AccessibilityTree& tree, const std::string& label) {
        const auto* e = tree.find(label);
        EXPECT_NE(e, nullptr) << label << " in\n" << tree.description();
        static const ui::AccessibilityElement none;
        return e ? *e : none;
    }
};

struct Tree {
    const char* name;
    bool portrait;
    const char* language;
    std::vector<std::string> labels;
};
class EditorTree : public EditorAccessibility, public ::testing::WithParamInterface<Tree> {};

TEST_P(EditorTree, ReadsEveryControlInReadingOrder) {
    const Tree& t = GetParam();
    useTexts(t.language);
    auto screen = openReady(30, t.portrait);
    ASSERT_TRUE(screen);
    const auto tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(labels(tree), t.labels) << tree.description();
}

// Landscape: the top bar, then the tool bar's column beside the play button. Portrait: the
// play button above the tool bar's row.
INSTANTIATE_TEST_SUITE_P(
    Accessibility, EditorTree,
    ::testing::Values(
        Tree{"LandscapeEnglish", false, "en",
             {"Back", "Elapsed", "Trim start", "Play head", "Trim end", "Remaining", "Camera", "Play", "Voice",
              "OK"}},
        Tree{"PortraitEnglish", true, "en",
             {"Back", "Elapsed", "Trim start", "Play head", "Trim end", "Remaining", "Play", "Camera", "Voice",
              "OK"}},
        Tree{"LandscapeChinese", false, "zh-Hans",
             {"返回", "已播放", "剪辑起点", "播放位置", "剪辑终点", "剩余", "视频解说", "播放", "语音解说", "完成"}},
        Tree{"PortraitChinese", true, "zh-Hans",
             {"返回", "已播放", "剪辑起点", "播放位置", "剪辑终点", "剩余", "播放", "视频解说", "语音解说", "完成"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorAccessibility, HandlesReadTheirTimeAndThePlayButtonItsState) {
    useTexts("en");
    auto screen = openReady(30);
    auto& line = timeline(*screen);
    line.setStartValue(5.0 / 30);
    line.setEndValue(20.0 / 30);
    auto tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(element(tree, "Trim start").value, "5 seconds");
    EXPECT_EQ(element(tree, "Trim end").value, "20 seconds");
    EXPECT_EQ(element(tree, "Trim start").traits, ui::AccessibilityTraitAdjustable);
    EXPECT_EQ(element(tree, "Trim start").hint, "Swipe up or down to move it by one second.");
    EXPECT_EQ(element(tree, "Play").value, "Paused");
    EXPECT_EQ(element(tree, "Remaining").value, "30 seconds");
    EXPECT_EQ(element(tree, "Elapsed").value, "0 seconds");

    // Activating the play button is a tap: it plays, and says so.
    ASSERT_TRUE(element(tree, "Play").activate());
    player->reportsState();
    EXPECT_EQ(host->calls().count("player.play"), 1);
    EXPECT_EQ(screen->playButton()->accessibilityValue(), "Playing");
}

// Three steps of the trim start through the reader and a finger's drag over the same three
// seconds end the same way for the editor (the same end callback: seek to the new start, drop
// the commentary) and leave the same trim on the recording.
TEST_F(EditorAccessibility, StepsStoreTheTrimAnEquivalentDragStores) {
    auto run = [&](bool byStep) {
        auto screen = openReady(30);
        auto& line = timeline(*screen);
        host->calls().clear();
        if (byStep) {
            const auto tree = ui::AccessibilityTree::ofScreen();
            for (int i = 0; i < 3; ++i) element(tree, "ACCESSIBILITY_TRIM_START").increment();
        } else {
            // Down inside the handle, up where the handle stands at 3 s.
            const ui::Rect strip = line.convertRectToView(line.bounds(), nullptr);
            const double y = strip.midY();
            testhost::Input::drag({strip.x() + 8, y}, {strip.x() + 3.0 / 30 * line.thumbTotalWidth(), y}, 6, 0.02);
        }
        EXPECT_NEAR(line.startValue(), 3.0 / 30, 1e-9);
        auto commands = host->calls().commands();
        screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        screen.reset();
        host->advance(1);
        const auto trims = host->calls().commandsStartingWith("recording.trimFromTime");
        host->calls().clear();
        return std::make_pair(commands, trims);
    };
    const auto [dragged, draggedTrim] = run(false);
    const auto [stepped, steppedTrim] = run(true);
    EXPECT_EQ(steppedTrim, std::vector<std::string>{"recording.trimFromTime(3, 30)"});
    EXPECT_EQ(steppedTrim, draggedTrim);
    const std::vector<std::string> end{"player.seek(3)", "recording.removeComment"};
    ASSERT_GE(dragged.size(), 2u);
    ASSERT_GE(stepped.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(dragged.end() - 2, dragged.end()), end);
    EXPECT_EQ(std::vector<std::string>(stepped.end() - 2, stepped.end()), end);
    EXPECT_EQ(std::count(stepped.begin(), stepped.end(), "player.pause"), 3);  // one begin per step
}

// At a limit a step moves only to the limit, and where nothing can move nobody is told.
TEST_F(EditorAccessibility, StepsStopAtTheLimits) {
    auto screen = openReady(30);
    auto& line = timeline(*screen);
    line.setEndValue(6.5 / 30);
    host->calls().clear();
    auto tree = ui::AccessibilityTree::ofScreen();
    element(tree, "ACCESSIBILITY_TRIM_START").decrement();  // already at 0
    EXPECT_TRUE(host->calls().commands().empty());
    for (int i = 0; i < 4; ++i) element(tree, "ACCESSIBILITY_TRIM_START").increment();
    // Four seconds stay between the handles: 6.5 - 4 = 2.5.
    EXPECT_NEAR(line.startValue() * 30, 2.5, 1e-9);
    host->calls().clear();
    element(tree, "ACCESSIBILITY_TRIM_START").increment();
    EXPECT_TRUE(host->calls().commands().empty());
}

// Times are read with their units, in the user's language.
TEST_F(EditorAccessibility, TimesAreReadWithTheirUnits) {
    struct Case {
        const char* language;
        double seconds;
        const char* spoken;
    } cases[] = {
        {"en", 0, "0 seconds"},   {"en", 1, "1 second"},   {"en", 5.9, "5 seconds"},
        {"en", 60, "1 minute"},   {"en", 65, "1 minute 5 seconds"}, {"en", 3725, "1 hour 2 minutes 5 seconds"},
        {"en", 7200, "2 hours"},  {"en", -3, "0 seconds"}, {"en", std::nan(""), "0 seconds"},
        {"zh-Hans", 65, "1分钟 5秒"}, {"zh-Hans", 30, "30秒"},
    };
    for (const auto& c : cases) {
        useTexts(c.language);
        EXPECT_EQ(HXE_VideoEditorViewTopbar::spokenText(c.seconds), c.spoken) << c.language << " " << c.seconds;
    }
}

// While the clip plays the bars and the play button fade from sight, but a screen-reader user
// still reaches every control, and the play button pauses.
TEST_F(EditorAccessibility, WhilePlayingEveryControlStaysReachableAndThePlayButtonPauses) {
    useTexts("en");
    auto screen = openReady(30);
    auto before = labels(ui::AccessibilityTree::ofScreen());
    ASSERT_TRUE(element(ui::AccessibilityTree::ofScreen(), "Play").activate());
    player->reportsState();
    host->advance(1);  // the bars' fade has ended
    ASSERT_LT(screen->playButton()->presentationAlpha(), 0.01) << "the bars hide while playing";
    const auto tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(labels(tree), before) << tree.description();
    EXPECT_EQ(element(tree, "Play").value, "Playing");
    host->calls().clear();
    ASSERT_TRUE(element(tree, "Play").activate());
    EXPECT_EQ(host->calls().count("player.pause"), 1);
}

// The countdown before a commentary reads as one element, the message with the seconds left,
// over the editor it covers.
TEST_F(EditorAccessibility, TheCountdownReadsAsOneElement) {
    useTexts("en");
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    window->makeKeyAndVisible();
    auto below = ui::Button::buttonWithType(ui::ButtonType::Custom);
    below->setFrame({10, 10, 80, 40});
    below->setTitle("Under", ui::ControlStateNormal);
    window->addSubview(below);
    auto panel = HXE_VideoEditorTipsPanel::initWithFrame({});
    panel->showInView(window);
    panel->hideInSecond(3, "Recording starts in", [] {});
    auto tree = ui::AccessibilityTree::ofScreen();
    ASSERT_EQ(tree.elements().size(), 1u) << tree.description();
    EXPECT_EQ(tree.elements()[0].label, "Recording starts in");
    EXPECT_EQ(tree.elements()[0].value, "3 seconds");
    host->advance(1);
    EXPECT_EQ(ui::AccessibilityTree::ofScreen().elements()[0].value, "2 seconds");
    panel->setLoadingText("Getting the microphone ready");
    tree = ui::AccessibilityTree::ofScreen();
    ASSERT_EQ(tree.elements().size(), 1u) << tree.description();
    EXPECT_EQ(tree.elements()[0].label, "Getting the microphone ready");
    EXPECT_EQ(tree.elements()[0].value, "");
    window->setHidden(true);
}

// A commentary says what it is and whether it is being recorded; once recorded it offers its
// delete button too.
TEST_F(EditorAccessibility, ACommentaryReadsItsStateAndOffersItsDeleteButton) {
    useTexts("en");
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    window->makeKeyAndVisible();
    auto mic = std::make_shared<testhost::ScriptedAudioRecorder>("comment.caf", true, std::make_shared<testhost::CallLog>());
    auto comment = HXE_VideoEditorCommentView::initAudioCommentWithFrame({10, 10, 90, 90}, mic);
    window->addSubview(comment);
    comment->setRecording(true);
    auto tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(labels(tree), std::vector<std::string>{"Voice commentary"}) << "nothing to act on while recording";
    EXPECT_EQ(element(tree, "Voice commentary").value, "Recording");
    comment->setRecording(false);
    tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(labels(tree), (std::vector<std::string>{"Delete commentary", "Voice commentary"})) << tree.description();
    EXPECT_EQ(element(tree, "Voice commentary").value, "Recorded");
    window->setHidden(true);
}

}  // namespace
