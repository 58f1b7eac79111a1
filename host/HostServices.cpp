/*
 * Default bodies for the operations a host may leave as they are. Those for recording refuse,
 * while windows, navigation containers, tips and audio players are made with the platform's
 * classes. The host classes' own static functions forward to these methods, so the bodies here
 * must use constructors or the platform directly.
 */
#include "host/HostServices.h"

#include "host/HXETipMessageViewManager.h"
#include "host/HXEWindow.h"
#include "host/HXSipadNavigationViewController.h"
#include "platform/foundation/Log.h"
#include "platform/media/AudioPlayer.h"

namespace host {

namespace {

// Returns false so that a caller can log and refuse in one return statement.
bool cannotRecord() {
    fnd::Log::write("host: this host does not record");
    return false;
}

}  // namespace

bool HostServices::startRecording() { return cannotRecord(); }
void HostServices::stopRecording(StopRecordingHandler completion) {
    cannotRecord();
    // Runs before stopRecording returns, with no recording and the reason. An empty handler is
    // skipped, since calling an empty std::function throws.
    if (completion) completion(nullptr, "this host does not record");
}
// A plain query, so it answers without the log line.
bool HostServices::isRecording() { return false; }
bool HostServices::recordPicture(const std::uint8_t*, int, int, int, double) { return cannotRecord(); }
bool HostServices::recordSound(const float*, int, int, int) { return cannotRecord(); }

std::shared_ptr<HXEWindow> HostServices::windowWithFrame(const ui::Rect& frame) {
    // Calling HXEWindow::initWithFrame here instead would come straight back to this method and
    // never end.
    return std::make_shared<HXEWindow>(frame);
}

std::shared_ptr<HXSipadNavigationViewController> HostServices::navigationControllerWithRoot(
    std::shared_ptr<ui::ViewController> root) {
    auto nav = std::make_shared<HXSipadNavigationViewController>();
    // A null root gives a container with no root set.
    if (root) nav->setRootViewController(std::move(root));
    return nav;
}

void HostServices::showTipMessage(const std::string& text, std::shared_ptr<ui::View> view) {
    // showMessage would lead back here; presentTip does the work itself.
    HXETipMessageViewManager::presentTip(text, view);
}

std::shared_ptr<av::AudioPlayer> HostServices::audioPlayerWithContentsOfURL(
    const fnd::Url& url, const std::optional<std::string>& fileTypeHint, std::string* error) {
    // A missing hint and an empty one both take the overload without a hint.
    if (fileTypeHint && !fileTypeHint->empty())
        return av::AudioPlayer::initWithContentsOfURL(url, *fileTypeHint, error);
    return av::AudioPlayer::initWithContentsOfURL(url, error);
}

bool HostServices::playAudioPlayer(av::AudioPlayer& player) { return player.play(); }

}  // namespace host
