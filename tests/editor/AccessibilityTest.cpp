#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AccessibilityTree.h"
#include "tests/editor/ScreenFixture.h"
#include "tests/support/Input.h"
#include "tests/support/ScriptedAudioRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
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
                                "ACCESSIBILITY_LOADING"})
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
    EXPECT_EQ(element(tree, "Trim start").value, "00:05");
    EXPECT_EQ(element(tree, "Trim end").value, "00:20");
    EXPECT_EQ(element(tree, "Trim start").traits, ui::AccessibilityTraitAdjustable);
    EXPECT_EQ(element(tree, "Trim start").hint, "Swipe up or down to move it by one second.");
    EXPECT_EQ(element(tree, "Play").value, "Paused");
    EXPECT_EQ(element(tree, "Remaining").value, "-00:30");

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

// A recorded commentary is read by its delete button, which shows no text of its own.
TEST_F(EditorAccessibility, ARecordedCommentaryOffersItsDeleteButton) {
    useTexts("en");
    host->context().setString("ACCESSIBILITY_DELETE_COMMENT",
                              fnd::Bundle::mainBundle().localizedStringForKey("ACCESSIBILITY_DELETE_COMMENT", "", "HovrexEdit"));
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    window->makeKeyAndVisible();
    auto mic = std::make_shared<testhost::ScriptedAudioRecorder>("comment.caf", true, std::make_shared<testhost::CallLog>());
    auto comment = HXE_VideoEditorCommentView::initAudioCommentWithFrame({10, 10, 90, 90}, mic);
    window->addSubview(comment);
    comment->setRecording(true);
    EXPECT_EQ(labels(ui::AccessibilityTree::ofScreen()), std::vector<std::string>{}) << "nothing to act on while recording";
    comment->setRecording(false);
    const auto tree = ui::AccessibilityTree::ofScreen();
    EXPECT_EQ(labels(tree), std::vector<std::string>{"Delete commentary"}) << tree.description();
    window->setHidden(true);
}

}  // namespace
