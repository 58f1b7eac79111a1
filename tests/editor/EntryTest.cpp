/*
 * Drives HovrexEdit::editRecording from the call to the end of the dismissal, checking what the
 * caller hears and the order in which the orientation lock, the window and the game's sounds
 * change. The host records calls as strings, and inOrder and count compare them. The tests press
 * buttons by sending their actions, then step time with host->advance, because results wait for
 * the dismissal. Tests that expect the screen to be destroyed drop their own pointer to it first,
 * since that pointer would keep it alive. Two tests build the screen without the entry point to
 * reach the delivery done at teardown.
 */
#include "editor/HovrexEdit.h"
#include "host/DGKComponentManager.h"
#include "platform/foundation/Log.h"
#include "tests/editor/ScreenFixture.h"

#include <gtest/gtest.h>

using editortest::ScreenTest;

namespace {

// One refused call. With absent set the recording passed is null; otherwise it is a real one
// marked not editable. The line field is the whole expected log text, prefix included.
struct Refusal {
    const char* name;
    bool absent;
    const char* line;
};

class EntryRefuses : public ScreenTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(EntryRefuses, LogsOneWarningAndDoesNothingElse) {
    const Refusal r = GetParam();
    // Stays null for the Absent row, which is the value under test there.
    std::shared_ptr<HXERecording> recording;
    if (!r.absent) {
        auto clip = host->recording();
        clip->notEditable();
        recording = clip;
    }
    bool called = false;
    fnd::LogCapture log;
    HovrexEdit::editRecording(recording, [&](int) { called = true; });
    // Time runs on so that a late callback or window would show up before the checks below.
    host->advance(1);
    // A fatal check, because the next line indexes the first entry.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], r.line);
    EXPECT_FALSE(called);
    EXPECT_EQ(host->lastWindow(), nullptr);
    EXPECT_FALSE(host->context().isOrientationLocked());
    // Stricter than the flag check above: a lock taken and released again would leave the flag
    // false but would still be recorded here.
    EXPECT_EQ(host->calls().commandsStartingWith("context.").size(), 0u);
    EXPECT_EQ(host->calls().count("Hovrex.pauseAllSound"), 0);
}

// The name field becomes the test's suffix, so it must be unique within the list and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Entry, EntryRefuses,
    ::testing::Values(
        Refusal{"Absent", true,
                "#warning:无任何视频可以播放！请调用startRecording和stopRecording方法来录制视频后再调用此方法!"},
        Refusal{"NotEditable", false, "#warning:该视频已经上传，无法再进行编辑!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, EntryLocksShowsAndPresentsAnimated) {
    auto screen = openReady(30);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(host->context().isOrientationLocked());
    // The order matters as well as the presence of each call: the lock comes before the window
    // shows, and the sounds pause before the screen is presented.
    EXPECT_TRUE(host->calls().inOrder({"context.setInterfaceOrientationLocked(true)", "window.show",
                                       "Hovrex.pauseAllSound", "window.presentModalViewController(true)"}));
    EXPECT_EQ(host->lastWindow()->frame(), ui::Screen::mainScreen().bounds());
    EXPECT_TRUE(results.empty());
}

// OK without a change and OK after a trim both report 0; back reports 1. Each time the result
// comes after the dismissal, then the unlock, then the window hides.
struct Leave {
    // The ok field picks the OK button over the back button, trim moves the start to 5 before the
    // press, and code is the one value the caller must receive.
    const char* name;
    bool ok;
    bool trim;
    int code;
};
class EntryLeaves : public ScreenTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(EntryLeaves, ReportsOnceThenUnlocksThenHides) {
    const Leave l = GetParam();
    auto screen = openReady(30);
    ASSERT_NE(screen, nullptr);
    auto window = host->lastWindow();
    if (l.trim) screen->setNewTrimStart(5);
    // The cast gives both branches of the conditional the same pointer type.
    auto button = l.ok ? std::static_pointer_cast<ui::Button>(screen->toolBar()->okButton())
                       : screen->topBar()->backButton();
    // The button is already held on its own, so it can still be pressed once the test lets go of
    // the screen. From here the screen lives only as long as the code under test holds it, which
    // is what makes the expiry check below meaningful.
    std::weak_ptr<HXEVideoEditorViewController> weak = screen;
    screen.reset();
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(results.empty()) << "nothing is reported before the dismissal has finished";
    host->advance(1);
    EXPECT_EQ(results, std::vector<int>{l.code});
    EXPECT_TRUE(host->calls().inOrder({"context.setInterfaceOrientationLocked(false)", "window.hide"}));
    EXPECT_FALSE(host->context().isOrientationLocked());
    EXPECT_FALSE(window->isShown());
    EXPECT_TRUE(weak.expired()) << "the dismissed screen is destroyed: nothing holds it in a cycle";
    // Both calls must be present, but either may come first: the sounds resume independently of
    // the order fixed for unlock and hide.
    EXPECT_TRUE(host->calls().inOrder({"window.hide", "Hovrex.resumeAllSound"}) ||
                host->calls().inOrder({"Hovrex.resumeAllSound", "window.hide"}));
    // A further second gives a duplicate report the chance to arrive.
    host->advance(1);
    EXPECT_EQ(results.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Entry, EntryLeaves,
                         ::testing::Values(Leave{"OkUnchanged", true, false, 0}, Leave{"OkTrimmed", true, true, 0},
                                           Leave{"Back", false, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ResultRunsWhileLockedAndShownThenUnlockThenHide) {
    // Both flags start false, so the test also fails if the callback never runs. They are sampled
    // inside the callback because the lock and the window are both gone by the time advance
    // returns.
    bool lockedAtResult = false, shownAtResult = false;
    HovrexEdit::editRecording(host->recording(), [&](int) {
        lockedAtResult = host->context().isOrientationLocked();
        shownAtResult = host->lastWindow()->isShown();
    });
    host->advance(1);
    // The cast yields null when nothing is presented or the screen is of another type, and the
    // check below stops the test then.
    auto screen = std::dynamic_pointer_cast<HXEVideoEditorViewController>(host->lastWindow()->presentedScreen());
    ASSERT_NE(screen, nullptr);
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(1);
    EXPECT_TRUE(lockedAtResult);
    EXPECT_TRUE(shownAtResult);
    EXPECT_TRUE(host->calls().inOrder({"context.setInterfaceOrientationLocked(false)", "window.hide"}));
}

TEST_F(ScreenTest, WithoutResultCallbackStillUnlocks) {
    auto clip = host->recording();
    // The callback is empty, so there is nothing to call at the end, yet the unlock and hide that
    // normally follow the report must still happen.
    HovrexEdit::editRecording(clip, {});
    host->advance(1);
    auto window = host->lastWindow();
    auto screen = std::dynamic_pointer_cast<HXEVideoEditorViewController>(window->presentedScreen());
    ASSERT_NE(screen, nullptr);
    screen->topBar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(1);
    EXPECT_FALSE(host->context().isOrientationLocked());
    EXPECT_FALSE(window->isShown());
}

TEST_F(ScreenTest, ContextGoneSkipsUnlockButStillReports) {
    auto screen = openReady(30);
    // The context goes after the lock was taken, so the dismissal finds nothing to unlock. The
    // report must not depend on it.
    host->dropContext();
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(1);
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(host->calls().count("context.setInterfaceOrientationLocked(false)"), 0);
}

// A screen that goes away before its dismissal has completed (here: one that was never in a
// window, so the dismissal never runs) still delivers its event once, from its teardown.
TEST_F(ScreenTest, TeardownDeliversAWaitingEventOnce) {
    std::vector<std::string> events;
    auto screen = HXEVideoEditorViewController::initWithRecording(
        host->recording(), [&](bool edited) { events.push_back(edited ? "ok(true)" : "ok(false)"); },
        [&] { events.push_back("cancel"); });
    screen->view();
    // Runs the handler directly. It leaves an OK event waiting, and advancing time does not
    // release it because no dismissal completes.
    screen->okButtonClickHandler(nullptr);
    host->advance(1);
    EXPECT_TRUE(events.empty());
    std::weak_ptr<HXEVideoEditorViewController> weak = screen;
    screen.reset();
    EXPECT_TRUE(weak.expired());
    // The value is false because no trim was set before OK.
    EXPECT_EQ(events, std::vector<std::string>{"ok(false)"});
}

TEST_F(ScreenTest, TeardownWithBothEventsWaitingDeliversConfirmFirst) {
    std::vector<std::string> events;
    auto screen = HXEVideoEditorViewController::initWithRecording(
        host->recording(), [&](bool) { events.push_back("ok"); }, [&] { events.push_back("cancel"); });
    // The close flag is set first on purpose: the expected order, ok then cancel, can then come
    // only from the teardown and not from the order of setting.
    screen->setNeedDispatchCloseEvent(true);
    screen->setNeedDispatchOKEvent(true);
    // Empties the record so that the resume checked below must have come from the teardown.
    host->calls().clear();
    screen.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"ok", "cancel"}));
    EXPECT_TRUE(host->calls().has("Hovrex.resumeAllSound"));
}

TEST_F(ScreenTest, SecondPressDuringDismissalSendsNoSecondResult) {
    auto screen = openReady(30);
    // Three presses, OK, back, OK, before any time passes. The first one decides, so the caller
    // gets a single 0 and neither a 1 nor another 0.
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen->topBar()->backButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen->toolBar()->okButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    screen.reset();
    host->advance(2);
    EXPECT_EQ(results, std::vector<int>{0});
}

// A press while the screen is still sliding in waits for the end of the slide: the caller hears
// exactly one result, the orientation is unlocked, the window goes and the game's sounds resume.
class EntryLeavesDuringOpening : public ScreenTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(EntryLeavesDuringOpening, ReportsOnceAfterTheSlide) {
    const Leave l = GetParam();
    HovrexEdit::editRecording(host->recording(), [this](int code) { results.push_back(code); });
    // Short enough to stop inside the opening slide, which the isBeingPresented check confirms
    // before any button is pressed.
    host->advance(0.1);
    auto window = host->lastWindow();
    auto screen = std::dynamic_pointer_cast<HXEVideoEditorViewController>(window->presentedScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->isBeingPresented());
    auto button = l.ok ? std::static_pointer_cast<ui::Button>(screen->toolBar()->okButton())
                       : screen->topBar()->backButton();
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    // A second press of the other button in the same slide adds nothing.
    (l.ok ? std::static_pointer_cast<ui::Button>(screen->topBar()->backButton()) : screen->toolBar()->okButton())
        ->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    std::weak_ptr<HXEVideoEditorViewController> weak = screen;
    screen.reset();
    host->advance(2);
    // The first press wins: OK then back gives {0}, back then OK gives {1}.
    EXPECT_EQ(results, std::vector<int>{l.code});
    EXPECT_FALSE(host->context().isOrientationLocked());
    EXPECT_FALSE(window->isShown());
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(host->calls().count("Hovrex.resumeAllSound"), 1);
}

// There is no trimmed row, as this test does not read the trim field.
INSTANTIATE_TEST_SUITE_P(Entry, EntryLeavesDuringOpening,
                         ::testing::Values(Leave{"Ok", true, false, 0}, Leave{"Back", false, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, EntryIsFoundAsAComponent) {
    DGKComponentManager::defaultManager()->registerComponent(HovrexEdit::classObject());
    auto found = DGKComponentManager::defaultManager()->getComponents<IHovrexEdit>();
    // Exactly one match is required, and the check is fatal because found[0] is used next. The
    // call then goes through the interface, not the concrete class.
    ASSERT_EQ(found.size(), 1u);
    found[0]->editRecording(host->recording(), [this](int c) { results.push_back(c); });
    host->advance(1);
    EXPECT_NE(host->lastWindow(), nullptr);
}

}  // namespace
