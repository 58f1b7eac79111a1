#include "host/HostServices.h"

#include "host/HXETipMessageViewManager.h"
#include "host/HXEWindow.h"
#include "host/HXSipadNavigationViewController.h"
#include "platform/media/AudioPlayer.h"

namespace host {

std::shared_ptr<HXEWindow> HostServices::windowWithFrame(const ui::Rect& frame) {
    return std::make_shared<HXEWindow>(frame);
}

std::shared_ptr<HXSipadNavigationViewController> HostServices::navigationControllerWithRoot(
    std::shared_ptr<ui::ViewController> root) {
    auto nav = std::make_shared<HXSipadNavigationViewController>();
    if (root) nav->setRootViewController(std::move(root));
    return nav;
}

void HostServices::showTipMessage(const std::string& text, std::shared_ptr<ui::View> view) {
    HXETipMessageViewManager::presentTip(text, view);
}

std::shared_ptr<av::AudioPlayer> HostServices::audioPlayerWithContentsOfURL(
    const fnd::Url& url, const std::optional<std::string>& fileTypeHint, std::string* error) {
    if (fileTypeHint && !fileTypeHint->empty())
        return av::AudioPlayer::initWithContentsOfURL(url, *fileTypeHint, error);
    return av::AudioPlayer::initWithContentsOfURL(url, error);
}

bool HostServices::playAudioPlayer(av::AudioPlayer& player) { return player.play(); }

}  // namespace host
