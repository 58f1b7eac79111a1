#include "programs/demo/CommentaryTour.h"

#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_ToolbarButtonItem.h"
#include "editor/HXE_VideoEditorCommentView.h"
#include "editor/HXE_VideoEditorTipsPanel.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "host/HXERecording.h"
#include "host/HXE_AudioRecorder.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "programs/demo/ScriptText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo {


namespace {

// Real seconds the editor's queue may take to make a recorder.
constexpr double kRecorderSeconds = 60;
// The longest commentary the tour waits out, in clip seconds.
constexpr double kLongestCommentary = 3600;

std::shared_ptr<ui::ActionSheet> sheetTagged(int tag) {
    for (const auto& s : ui::ActionSheet::visibleActionSheets())
        if (s->tag() == tag) return s;
    return nullptr;
}

}  // namespace

bool CommentaryTour::walk(HXEVideoEditorViewController& editor, HXECommentType type, const std::string& name,
                          const RunScript& run, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = name + " commentary: " + why;
        return false;
    };
    auto bar = editor.toolBar();
    if (!bar) return fail("the editor has no tool bar");
    const auto& button = type == HXECommentTypeVideo ? bar->videoCommentButton() : bar->audioCommentButton();
    if (!button || !run(ScriptText::tapOn(*button) + "wait 0.6\n")) return fail("its tool-bar button took no tap");
    if (!ui::AlertView::visibleAlertViews().empty())
        return fail("an alert came instead: " + ui::AlertView::visibleAlertViews().front()->message());

    // Sheet 100 (no headset) and sheet 101 (an earlier commentary): their destructive button.
    for (int tag : {100, 101}) {
        if (auto sheet = sheetTagged(tag)) {
            auto yes = sheet->buttonAtIndex(0);
            if (!yes || !run(ScriptText::tapOn(*yes) + "wait 0.6\n")) return fail("its sheet took no tap");
        }
    }
    // The recorder is made on the editor's queue and the countdown starts when it is back.
    // Opening a camera or a microphone takes real time (seconds under load), which the script's
    // waits do not give (they move the clock): that wait is in real time.
    fnd::RunLoop::main().runUntil(
        [&] {
            const auto& panel = editor.tipsPanel();
            return (panel && panel->isCounting()) || editor.hasRecordComment() ||
                   !ui::AlertView::visibleAlertViews().empty();
        },
        kRecorderSeconds);
    if (ui::AlertView::visibleAlertViews().empty() && !editor.hasRecordComment() &&
        !(editor.tipsPanel() && editor.tipsPanel()->isCounting()))
        return fail("no countdown began: the recorder was not made");
    if (!ui::AlertView::visibleAlertViews().empty())
        return fail("the recorder failed: " + ui::AlertView::visibleAlertViews().front()->message());
    if (!run("wait 0.8\nscreenshot " + name + "-countdown\n")) return false;
    for (int i = 0; i < 60 && !editor.hasRecordComment(); ++i)
        if (!run("wait 0.1\n")) return false;
    if (!editor.hasRecordComment()) {
        const auto alerts = ui::AlertView::visibleAlertViews();
        return fail(alerts.empty() ? "the recording did not begin" : "the recording failed: " + alerts.front()->message());
    }
    // The picture is taken while the voice is heard, not in a pause between its words.
    if (!run("wait 1.5\n")) return false;
    const auto view = editor.commentView();
    const auto& mic = view ? view->audioRecorder() : nullptr;
    for (int i = 0; i < 20 && mic && mic->level() < 0.4f; ++i)
        if (!run("wait 0.1\n")) return false;
    if (!run("screenshot " + name + "-recording\n")) return false;

    // The clip plays to the trim end, where the recording ends.
    const auto recording = editor.recording();
    const double length = recording && recording->hasTrim() ? recording->trimEnd() - recording->trimStart()
                                                            : (recording ? recording->duration() : 0);
    // A clip's claimed length is outside input: bounded before it becomes a count (an hour is
    // more than any commentary runs).
    const double waitFor = std::isfinite(length) ? std::clamp(length, 0.0, kLongestCommentary) : 0.0;
    for (int i = 0; i < static_cast<int>(waitFor * 2) + 20 && editor.hasRecordComment(); ++i)
        if (!run("wait 0.5\n")) return false;
    if (editor.hasRecordComment()) return fail("the recording did not end at the trim end");
    if (!run("wait 1\nscreenshot " + name + "-done\n")) return false;
    if (!recording || recording->commentType() != type) return fail("the recording holds no such commentary");
    return true;
}

}  // namespace demo
