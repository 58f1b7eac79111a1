/*
 * Serves the host side of the recording editor: it hands out one shared context, opens the
 * recording player, builds recorders and video players on request, and counts the requests to
 * pause sound. The capture configuration steers both the profile published through DGKDevice and
 * whether a recorder request yields an object, so it has to be in place before a recorder is asked
 * for. Video players and the player screen are held weakly: others decide how long they live, and
 * the host looks only at those still alive.
 */
#include "sim/SimHost.h"

#include "host/DGKDevice.h"
#include "host/HXERecording.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sim/SimContext.h"
#include "sim/capture/AudioRecorder.h"
#include "sim/capture/SdlMicrophone.h"
#include "sim/capture/VideoRecorder.h"
#include "sim/media/SoundDevice.h"
#include "sim/media/VideoPlayer.h"
#include "sim/player/RecordingPlayerController.h"
#include "sim/social/ShareSheet.h"

#include <algorithm>

namespace sim {

// Passes a default CaptureConfig on, so the device profile is set even when the caller names no
// capture sources.
SimHost::SimHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound)
    : SimHost(resourcesDir, std::move(sound), CaptureConfig{}) {}

SimHost::SimHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound, CaptureConfig capture)
    : context_(std::make_shared<SimContext>(resourcesDir)), sound_(std::move(sound)) {
    setCaptureConfig(std::move(capture));
}

void SimHost::setCaptureConfig(CaptureConfig capture) {
    capture_ = std::move(capture);
    DGKDeviceProfile profile = DGKDevice::profile();
    using Mic = CaptureConfig::Microphone;
    // A device microphone counts only when SDL finds one, a file microphone only when a file is
    // named. Microphone::None fails both tests.
    profile.microphone = (capture_.microphone == Mic::Device && SdlMicrophone::available()) ||
                         (capture_.microphone == Mic::File && !capture_.microphoneFile.empty());
    profile.frontCamera = capture_.camera != CaptureConfig::Camera::None;
    // A desktop cannot tell a headset from speakers; the configuration says which it is.
    std::erase(profile.audioRoutes, std::string("AudioRouteHeadsetInOut"));
    // The erase above comes first so that setting a headset configuration twice leaves one such
    // route, not two.
    if (capture_.headset) profile.audioRoutes.push_back("AudioRouteHeadsetInOut");
    DGKDevice::setProfile(std::move(profile));
}

SimHost::~SimHost() {
    // An open player window holds itself; it must not outlive its host.
    if (auto screen = playerScreen()) screen->close();
}

std::vector<std::shared_ptr<VideoPlayer>> SimHost::players() const {
    std::vector<std::shared_ptr<VideoPlayer>> out;
    // Strong pointers are handed out, so a player cannot vanish while the caller goes through the
    // list. Expired entries are skipped here and removed in videoPlayerWithFrame.
    for (const auto& w : players_)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

bool SimHost::playersBusy() const {
    for (const auto& p : players())
        if (p->isBusy()) return true;
    return false;
}

void SimHost::pauseAllSound() { ++soundPauses_; }
// Clamped at zero, so a resume without a pause does not cancel a later pause. Two pauses and one
// resume leave 1; two more resumes leave 0.
void SimHost::resumeAllSound() { soundPauses_ = std::max(0, soundPauses_ - 1); }

void SimHost::setInterfaceOrientationLocked(bool locked) { context_->setInterfaceOrientationLocked(locked); }

std::shared_ptr<RecordingPlayerController> SimHost::playerScreen() const {
    auto screen = playerScreen_.lock();
    // A closed screen that something still holds counts as none, so playRecording can open the
    // next one.
    return screen && screen->isOpen() ? screen : nullptr;
}

void SimHost::playRecording(std::shared_ptr<HXERecording> recording) {
    if (!recording) {
        fnd::Log::write("host: nothing to play");
        return;
    }
    if (playerScreen()) return;  // one player screen at a time
    fnd::Log::write("host: playing " + RecordingPlayerController::playablePath(*recording));
    playerScreen_ = RecordingPlayerController::open(*recording);
}

std::shared_ptr<HXEContext> SimHost::defaultContext() { return context_; }

std::shared_ptr<HXE_AudioRecorder> SimHost::audioRecorderWithPath(const std::string& path) {
    // Called on the editor's commentary queue: capture_ changes only on the main thread before.
    if (capture_.microphone == CaptureConfig::Microphone::None) {
        fnd::Log::write("host: no microphone configured; no voice commentary");
        return nullptr;
    }
    // The clock is the main loop's, which Demo::run makes a manual one for headless runs.
    return AudioRecorder::initWithPath(path, capture_, fnd::RunLoop::main().clock());
}

std::shared_ptr<HXE_VideoRecorder> SimHost::videoRecorderWithPath(const std::string& path) {
    if (capture_.camera == CaptureConfig::Camera::None) {
        fnd::Log::write("host: no camera configured; no face commentary");
        return nullptr;
    }
    return VideoRecorder::initWithPath(path, capture_, fnd::RunLoop::main().clock());
}

std::shared_ptr<QMVVideoPlayer> SimHost::videoPlayerWithFrame(const ui::Rect& frame) {
    auto player = VideoPlayer::create(frame, sound_);
    // Dead entries go before the new one is added, so the list does not grow with each player ever
    // made.
    std::erase_if(players_, [](const auto& w) { return w.expired(); });
    players_.push_back(player);
    return player;
}

void SimHost::showShareActionSheet(std::shared_ptr<ui::View>, std::shared_ptr<ui::View>,
                                   std::shared_ptr<HXERecording>, const std::string& text,
                                   std::optional<std::string> title, std::shared_ptr<ui::Image>,
                                   std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) {
    // The title wins over the text when both are given.
    ShareSheet::show(title.value_or(text), url ? std::optional(url->absoluteString()) : std::nullopt,
                     std::move(resultHandler));
}

}  // namespace sim
