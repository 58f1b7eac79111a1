/*
 * Drives the open landscape share screen by feeding short script lines to the caller's runner and
 * spinning the main run loop between them. The steps depend on each other: upload the clip unless
 * that is done, open and close the profile window, then open the share sheet and press its first
 * button. Each stage checks the screen's real state before going on, and the first failure ends
 * the walk with false.
 */
#include "sim/frontend/ShareTour.h"

#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXProgressButton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sim/social/SimSocial.h"
#include "sim/store/Recording.h"

#include <cstdio>

namespace sim {

namespace {

// A view whose converted origin is (10, 20), sized 100 by 40, gives "tap 60.0 40.0".
std::string tapOn(const ui::View& v) {
    const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
    const ui::Window* w = v.window();
    const ui::Point p = w ? w->convertPointToWindow(r.origin, nullptr) : r.origin;
    char line[64];
    std::snprintf(line, sizeof line, "tap %.1f %.1f\n", p.x + r.width() / 2, p.y + r.height() / 2);
    return line;
}

}  // namespace

bool ShareTour::walk(Recording& rec, SimSocial& social, const RunScript& run, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto window = HXCMainContainer::sharedMainContainer()->window();
    // The cast gives null for another kind of root controller as well as for no window, so one
    // test covers both.
    auto screen = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(window ? window->rootViewController() : nullptr);
    if (!screen) return fail("the landscape share screen is not open");
    auto& loop = fnd::RunLoop::main();
    auto info = rec.uploadInfo();

    if (info->state() != UploadState::Uploaded) {
        // A third of the bytes is enough, so 3 of 9 MB ends the wait; leaving the uploading state
        // or 60 seconds ends it too.
        if (!run(tapOn(*screen->uploadButton()))) return fail("the upload button took no tap");
        // The bytes go in real time; the picture is taken once a good part has gone.
        loop.runUntil([&] { return info->state() != UploadState::Uploading || info->loadBytes() * 3 >= info->totalBytes(); }, 60);
        // A small clip may already be finished here, and then there is no progress left to
        // picture.
        if (info->state() == UploadState::Uploading && !run("screenshot share-uploading\n")) return false;
        loop.runUntil([&] { return !rec.isUploading(); }, 120);
        if (info->state() != UploadState::Uploaded) return fail("the upload failed: " + rec.uploadError());
        if (!run("wait 0.5\nscreenshot share-uploaded\n")) return false;
    }
    if (!run(tapOn(*screen->avatarButton()) + "wait 0.5\n")) return fail("the avatar took no tap");
    auto profile = social.profile();
    if (!profile || !profile->isOpen()) return fail("the profile window did not open");
    // The condition is never true, so the loop runs for the full 0.3 seconds.
    loop.runUntil([] { return false; }, 0.3);  // the avatar's download
    if (!run("screenshot profile\n" + tapOn(*profile->closeButton()) + "wait 0.5\n")) return false;
    if (!run(tapOn(*screen->shareButton()) + "wait 0.3\nscreenshot share-sheet\n")) return false;
    auto sheets = ui::ActionSheet::visibleActionSheets();
    if (sheets.empty()) return fail("the share sheet did not open");
    sheets.front()->pressButtonAtIndex(0);  // copy the link
    return run("wait 0.3\nscreenshot share-copied\n");
}

}  // namespace sim
