#include "programs/demo/DemoEdit.h"

#include "editor/HXEVideoEditorViewController.h"
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "editor/HXE_VideoEditorViewToolbar.h"
#include "editor/HXE_VideoEditorViewTopbar.h"
#include "host/DGKMedia.h"
#include "host/HXECommentType.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "programs/demo/CommentaryTour.h"
#include "programs/demo/ScriptText.h"

#include <cstdio>
#include <sstream>

namespace demo {


namespace {

using RunScript = DemoEdit::RunScript;

std::string line(const char* fmt, double a, double b, double c = 0, double d = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// The longest trim the script leaves, in clip seconds: both commentaries play it through and
// the face commentary's export re-encodes it, so on a long clip it bounds the whole walk.
constexpr double kLongestTrim = 20;
// Where the end handle goes when the script's drag would keep more: a little inside the bound,
// so that a drag landing a fraction of a pixel off still keeps it.
constexpr double kCorrectedTrim = 15;

// The editor part of the script up to the trim, from where the editor's controls are now.
std::string playScript(const HXEVideoEditorViewController& editor) {
    std::ostringstream s;
    s << "wait 1\nscreenshot editor\n";
    if (editor.playButton()) {
        const std::string play = ScriptText::tapOn(*editor.playButton());
        s << play << "wait 2.5\nscreenshot playing\n";
        // While it plays the controls are hidden: the first tap brings them back, the second pauses.
        s << play << "wait 0.5\n";
        s << play << "wait 0.5\nscreenshot paused\n";
    }
    return s.str();
}

double keptSeconds(const HXE_VideoEditorViewProgressView& strip) {
    return (strip.endValue() - strip.startValue()) * strip.duration();
}

// The trim: the start handle in by 18 % of the strip, the end handle in by 22 %, then the trim
// frame dragged back by its middle. On a long clip that keeps most of it, so the end handle is
// then brought close to the start, as a user wanting a short share would.
bool trim(const HXE_VideoEditorViewProgressView& strip, const RunScript& run) {
    const ui::Rect r = ScriptText::onScreen(strip);
    const double y = r.midY(), w = r.width();
    if (!run(line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 8, y, r.x() + 8 + 0.18 * w, y) + "wait 0.5\n" +
             "screenshot trim-start\n"))
        return false;
    if (!run(line("drag %.1f %.1f %.1f %.1f 0.6\n", r.maxX() - 8, y, r.maxX() - 8 - 0.22 * w, y) + "wait 0.5\n"))
        return false;
    if (!run(line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 0.45 * w, y, r.x() + 0.38 * w, y) + "wait 1\n"))
        return false;
    if (keptSeconds(strip) > kLongestTrim && strip.trimView()) {
        // The strip puts the end where the finger is, less a thumb and a handle, over its travel;
        // the finger goes down 8 points inside the frame's right edge, on the end handle.
        const double thumb = strip.thumbView() ? strip.thumbView()->frame().width() : 0;
        const double endTo =
            (strip.startValue() + kCorrectedTrim / strip.duration()) * strip.thumbTotalWidth() + thumb +
            HXE_VideoEditorViewProgressView::kHandleWidth;
        const double from = r.x() + strip.trimView()->frame().maxX() - 8;
        if (!run(line("drag %.1f %.1f %.1f %.1f 0.6\n", from, y, r.x() + endTo, y) + "wait 1\n")) return false;
    }
    return run("screenshot trimmed\n");
}

std::string okScript(const HXEVideoEditorViewController& editor) {
    if (!editor.toolBar() || !editor.toolBar()->okButton()) return "";
    return ScriptText::tapOn(*editor.toolBar()->okButton()) + "wait 1.5\n";
}

}  // namespace

std::shared_ptr<HXEVideoEditorViewController> DemoEdit::shownEditor() {
    for (const auto& w : ui::Application::sharedApplication().visibleWindows())
        for (auto c = w->rootViewController(); c; c = c->presentedViewController())
            if (auto e = std::dynamic_pointer_cast<HXEVideoEditorViewController>(c)) return e;
    return nullptr;
}

bool DemoEdit::walk(HXEVideoEditorViewController& editor, const RunScript& run, std::string* why) {
    auto commentary = [&](HXECommentType type, const char* name) {
        return CommentaryTour::walk(editor, type, name, run, why);
    };
    if (!run(playScript(editor))) return false;
    if (editor.topBar() && editor.topBar()->editProgressView() && !trim(*editor.topBar()->editProgressView(), run))
        return false;
    // A source that is off (--no-mic, --no-camera) has no commentary to walk through: its button
    // would only bring the editor's alert saying so.
    if (DGKMedia::hasMicrophone() && !commentary(HXECommentTypeAudio, "voice")) return false;
    if (!run("rotate\nwait 1.5\nscreenshot portrait\n")) return false;
    if (editor.frontCameraAvailable() && !commentary(HXECommentTypeVideo, "face")) return false;
    return run(okScript(editor));
}

}  // namespace demo
