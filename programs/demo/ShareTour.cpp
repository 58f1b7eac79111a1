/*
 * Walks the open landscape share screen from the upload through the profile and the share sheet to
 * the player, taking pictures on the way. Taps are script lines made from where the buttons lie at
 * that moment and go through the caller's run function. A tap that was taken does not prove that
 * anything opened, so the walk then looks at the upload, profile, sheets or windows themselves.
 * The order matters: the profile is closed before the share button behind it is tapped.
 */
#include "programs/demo/ShareTour.h"

#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXProgressButton.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "programs/demo/ScriptText.h"
#include "sdk/kit/RecordingPlayerController.h"
#include "sdk/social/DesktopSocial.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"

#include <cstdio>

namespace demo {

using namespace sdk;

bool ShareTour::walk(Recording& rec, DesktopSocial& social, const RunScript& run, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    auto window = HXCMainContainer::sharedMainContainer()->window();
    auto screen = std::dynamic_pointer_cast<HXCLandScapeShareViewController>(window ? window->rootViewController() : nullptr);
    if (!screen) return fail("the landscape share screen is not open");
    auto& loop = fnd::RunLoop::main();
    auto info = rec.uploadInfo();

    // A recording that is already uploaded skips this part, and then neither upload picture is
    // made.
    if (info->state() != UploadState::Uploaded) {
        if (!run(ScriptText::tapOn(*screen->uploadButton()))) return fail("the upload button took no tap");
        // The bytes go in real time; the picture is taken once a good part has gone.
        loop.runUntil([&] { return info->state() != UploadState::Uploading || info->loadBytes() * 3 >= info->totalBytes(); }, 60);
        // A snapshot: settling would wait out the upload, whose progress posts never stop.
        if (info->state() == UploadState::Uploading && !run("snapshot share-uploading\n")) return false;
        loop.runUntil([&] { return !ShareSession::of(rec)->isUploading(); }, 120);
        // The session no longer uploading can mean success or failure, and the wait above may have
        // run out, so the state decides.
        if (info->state() != UploadState::Uploaded) return fail("the upload failed: " + ShareSession::of(rec)->uploadError());
        if (!run("wait 0.5\nscreenshot share-uploaded\n")) return false;
    }
    if (!run(ScriptText::tapOn(*screen->avatarButton()) + "wait 0.5\n")) return fail("the avatar took no tap");
    auto profile = social.profile();
    if (!profile || !profile->isOpen()) return fail("the profile window did not open");
    // The condition is never true, so this is a plain pause of 0.3 s during which the run loop
    // keeps working.
    loop.runUntil([] { return false; }, 0.3);  // the avatar's download
    // The close button's position is fixed when this string is built, before its first command
    // runs, so the profile has to be in place already; the wait after the avatar's tap gives it
    // time.
    if (!run("screenshot profile\n" + ScriptText::tapOn(*profile->closeButton()) + "wait 0.5\n")) return false;
    if (!run(ScriptText::tapOn(*screen->shareButton()) + "wait 0.3\nscreenshot share-sheet\n")) return false;
    auto sheets = ui::ActionSheet::visibleActionSheets();
    if (sheets.empty()) return fail("the share sheet did not open");
    // Pressed directly by index, not through a scripted tap.
    sheets.front()->pressButtonAtIndex(0);  // copy the link
    if (!run("wait 0.3\nscreenshot share-copied\n")) return false;

    // The thumbnail plays the edited clip in the host's player screen.
    if (!run(ScriptText::tapOn(*screen->videoThumbView()) + "wait 1.5\nscreenshot share-player\n"))
        return fail("the thumbnail took no tap");
    std::shared_ptr<RecordingPlayerController> player;
    // The player is found by the type of its window's root controller; if several match, the last
    // one is taken.
    for (const auto& w : ui::Application::sharedApplication().visibleWindows())
        if (auto p = std::dynamic_pointer_cast<RecordingPlayerController>(w->rootViewController())) player = p;
    if (!player) return fail("the thumbnail opened no player");
    // Asked after the 1.5 s wait above, which gives the player time to open the clip and fail.
    if (player->hasFailed()) return fail("the player could not play " + player->path());
    return run(ScriptText::tapOn(*player->closeButton()) + "wait 0.5\n");
}

}  // namespace demo
