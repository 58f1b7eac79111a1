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

std::string line(const char* fmt, double a, double b, double c = 0, double d = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// The editor part of the script, from where the editor's controls are now.
std::string editorScript(const HXEVideoEditorViewController& editor) {
    std::ostringstream s;
    s << "wait 1\nscreenshot editor\n";
    if (editor.playButton()) {
        const std::string play = ScriptText::tapOn(*editor.playButton());
        s << play << "wait 2.5\nscreenshot playing\n";
        // While it plays the controls are hidden: the first tap brings them back, the second pauses.
        s << play << "wait 0.5\n";
        s << play << "wait 0.5\nscreenshot paused\n";
    }
    if (editor.topBar() && editor.topBar()->editProgressView()) {
        const ui::Rect r = ScriptText::onScreen(*editor.topBar()->editProgressView());
        const double y = r.midY(), w = r.width();
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 8, y, r.x() + 8 + 0.18 * w, y) << "wait 0.5\n";
        s << "screenshot trim-start\n";
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.maxX() - 8, y, r.maxX() - 8 - 0.22 * w, y) << "wait 0.5\n";
        s << line("drag %.1f %.1f %.1f %.1f 0.6\n", r.x() + 0.45 * w, y, r.x() + 0.38 * w, y) << "wait 1\n";
        s << "screenshot trimmed\n";
    }
    return s.str();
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
    if (!run(editorScript(editor))) return false;
    // A source that is off (--no-mic, --no-camera) has no commentary to walk through: its button
    // would only bring the editor's alert saying so.
    if (DGKMedia::hasMicrophone() && !commentary(HXECommentTypeAudio, "voice")) return false;
    if (!run("rotate\nwait 1.5\nscreenshot portrait\n")) return false;
    if (editor.frontCameraAvailable() && !commentary(HXECommentTypeVideo, "face")) return false;
    return run(okScript(editor));
}

}  // namespace demo
