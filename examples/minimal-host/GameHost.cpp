#include "GameHost.h"

#include "GameContext.h"

#include "host/HXERecording.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "sim/media/VideoPlayer.h"

GameHost::GameHost(const std::string& resourcesDir) : context_(std::make_shared<GameContext>(resourcesDir)) {}

void GameHost::pauseAllSound() { ++soundPauses_; }
void GameHost::resumeAllSound() {
    if (soundPauses_ > 0) --soundPauses_;
}

void GameHost::setInterfaceOrientationLocked(bool locked) { context_->setInterfaceOrientationLocked(locked); }

void GameHost::playRecording(std::shared_ptr<HXERecording> recording) {
    fnd::Log::write("minimal-host: would play " + (recording ? recording->path() : std::string("nothing")));
}

std::shared_ptr<HXEContext> GameHost::defaultContext() { return context_; }

std::shared_ptr<HXE_AudioRecorder> GameHost::audioRecorderWithPath(const std::string&) {
    return nullptr;  // called on the editor's commentary queue; none means "no voice commentary"
}
std::shared_ptr<HXE_VideoRecorder> GameHost::videoRecorderWithPath(const std::string&) {
    return nullptr;
}

std::shared_ptr<QMVVideoPlayer> GameHost::videoPlayerWithFrame(const ui::Rect& frame) {
    // The package's player (Hovrex::Player); silent here, since this game opens no sound device
    // (sim::SoundDevice::open() gives one).
    auto player = sim::VideoPlayer::create(frame);
    player_ = player;
    return player;
}

bool GameHost::playerSettled() const {
    const auto player = player_.lock();
    return player && player->isReady() && !player->isBusy();
}

void GameHost::showShareActionSheet(std::shared_ptr<ui::View>, std::shared_ptr<ui::View>,
                                    std::shared_ptr<HXERecording>, const std::string&,
                                    std::optional<std::string>, std::shared_ptr<ui::Image>,
                                    std::optional<fnd::Url>, host::ShareResultHandler resultHandler) {
    // Answer later, on the main queue, as a real sheet would: 3 is "cancelled".
    if (resultHandler)
        fnd::DispatchQueue::main().async([h = std::move(resultHandler)] { h(0, 3, nullptr, std::nullopt, false); });
}
