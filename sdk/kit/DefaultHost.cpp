/*
 * Connects the editor's host interface to the capture, playback, storage and sharing classes. A
 * recording passes through three states kept in two members: idle (no game_), running (game_ set)
 * and stopping (game_ set and stopping_ true), and pictures and sound are accepted only while it
 * runs. When a stop completes, the clip is opened through the store, given a share session and
 * made the current recording before the caller hears of it. Callbacks that may come after the host
 * is destroyed hold a weak reference to alive_ and do nothing once it has expired. Players and the
 * player screen are held weakly, so their users decide how long they live.
 */
#include "sdk/kit/DefaultHost.h"

#include "host/DGKDevice.h"
#include "host/HXERecording.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/kit/DefaultContext.h"
#include "host/HXEWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/capture/AudioRecorder.h"
#include "sdk/capture/GameCapture.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/capture/VideoRecorder.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/player/VideoPlayer.h"
#include "sdk/kit/RecordingPlayerController.h"
#include "sdk/kit/UplinkMemory.h"
#include "sdk/share/ShareSession.h"
#include "sdk/social/ShareSheet.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace sdk {

DefaultHost::DefaultHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound)
    : DefaultHost(resourcesDir, std::move(sound), CaptureConfig{}) {}

DefaultHost::DefaultHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound, CaptureConfig capture)
    : context_(std::make_shared<DefaultContext>(resourcesDir)), sound_(std::move(sound)) {
    setCaptureConfig(std::move(capture));
}

void DefaultHost::setCaptureConfig(CaptureConfig capture) {
    capture_ = std::move(capture);
    // Starts from the profile in force and replaces only the microphone, front camera and headset
    // route; everything else in it is kept.
    DGKDeviceProfile profile = DGKDevice::profile();
    using Mic = CaptureConfig::Microphone;
    // A device microphone counts only if SDL has one available, a file microphone only if a path
    // is set; whether that file exists is not checked here.
    profile.microphone = (capture_.microphone == Mic::Device && SdlMicrophone::available()) ||
                         (capture_.microphone == Mic::File && !capture_.microphoneFile.empty());
    profile.frontCamera = capture_.camera != CaptureConfig::Camera::None;
    // A desktop cannot tell a headset from speakers; the configuration says which it is.
    std::erase(profile.audioRoutes, std::string("AudioRouteHeadsetInOut"));
    // Since the route was erased first, repeated calls never list it twice, and turning the
    // headset off removes it.
    if (capture_.headset) profile.audioRoutes.push_back("AudioRouteHeadsetInOut");
    DGKDevice::setProfile(std::move(profile));
}

// Members are destroyed in reverse order of declaration, so alive_ expires before game_ goes, and
// a callback arriving from then on finds the host gone.
DefaultHost::~DefaultHost() {
    // A recording still running is finished on its queue; nobody waits for the answer.
    if (game_ && !stopping_) game_->stop({});
    // An open player window holds itself; it must not outlive its host.
    if (auto screen = playerScreen()) screen->close();
}

std::vector<std::shared_ptr<VideoPlayer>> DefaultHost::players() const {
    std::vector<std::shared_ptr<VideoPlayer>> out;
    for (const auto& w : players_)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

bool DefaultHost::playersBusy() const {
    for (const auto& p : players())
        if (p->isBusy()) return true;
    return false;
}

void DefaultHost::pauseAllSound() {
    // Pauses nest: with the editor and then the share screen asking, the count goes 0, 1, 2 and
    // the handler hears only the first. It is told to play again when the count is back at 0.
    if (++soundPauses_ == 1 && onSoundPause_) onSoundPause_(true);
}

void DefaultHost::resumeAllSound() {
    // A resume without a matching pause is ignored; a negative count would make the next pause go
    // unannounced.
    if (soundPauses_ == 0) return;
    if (--soundPauses_ == 0 && onSoundPause_) onSoundPause_(false);
}

void DefaultHost::setRecordingStore(std::shared_ptr<RecordingStore> store) {
    store_ = std::move(store);
    if (store_) store_->finishInterruptedRecordings();
}

std::shared_ptr<Recording> DefaultHost::openRecording(const std::string& clip, std::string* error,
                                                     std::string* problem) {
    if (!store_) {
        if (error) *error = "no recording store";
        return nullptr;
    }
    auto recording = store_->recordingForClip(clip, error, problem);
    // The session is given the upload settings as they stand now, including any uplink speed
    // measured by an earlier session.
    auto session = ShareSession::attach(recording, upload_);
    if (session && keepsUplink_)
        session->setUplinkMeasuredHandler([this, alive = std::weak_ptr<int>(alive_)](double bytesPerSecond) {
            if (!alive.expired()) uplinkMeasured(bytesPerSecond);
        });
    return recording;
}

void DefaultHost::uplinkMeasured(double bytesPerSecond) {
    // A measurement no real link gives is not carried on: the next choice would be skewed by it.
    if (!UplinkMemory::plausible(bytesPerSecond)) return;
    // Kept in memory first, so sessions opened later in this run use the value even if writing the
    // file fails; that failure is only logged.
    upload_.uplinkBytesPerSecond = bytesPerSecond;
    std::string error;
    if (!uplinkFile_.empty() && !UplinkMemory::write(uplinkFile_, bytesPerSecond, &error))
        fnd::Log::write("host: the measured uplink is not kept for later runs (" + error + ")");
}

namespace {

// The editor counts as open while any visible window is an HXEWindow.
bool editorIsOpen() {
    for (const auto& w : ui::Application::sharedApplication().visibleWindows())
        if (std::dynamic_pointer_cast<HXEWindow>(w)) return true;
    return false;
}

}  // namespace

// Always returns false, so a caller can record the reason, log it and leave in one statement.
bool DefaultHost::refuse(const std::string& why) {
    lastRefusal_ = why;
    fnd::Log::write("host: " + why);
    return false;
}

bool DefaultHost::startRecording() {
    // Tested before game_, which is still set while a recording is being finished and would give
    // the wrong reason.
    if (stopping_) return refuse("the last recording is still being finished; recording refused");
    if (game_) return refuse("already recording; recording refused");
    if (editorIsOpen()) return refuse("the editor is open; recording refused");
    if (!store_) return refuse("no recording store; recording refused");
    std::string error;
    // A read-only or full store is refused now, not after a recording that cannot be kept.
    if (!store_->roomForRecording(&error)) return refuse(error + "; recording refused");
    // Another process on the same store may take the free name between the look and the
    // making (both in the same second): the next free name is tried.
    for (int attempt = 0; attempt < 8 && !game_; ++attempt) {
        // Clears the previous attempt's reason, so that a refusal reports the latest one.
        error.clear();
        const std::string clip = store_->newRecordingPath(&error);
        if (clip.empty()) return refuse(error + "; recording refused");
        GameRecorder::Settings settings;
        settings.clipPath = clip;
        settings.partialPath = RecordingStore::partialPathFor(clip);
        game_ = GameCapture::start(settings, gameWindow_, gameSound_, &error, !picturesFromScreen_);
        std::error_code ec;
        // A partial file at this path after a failed start is taken to mean the name was in use,
        // so the loop goes on, up to eight attempts. Without one the failure has another cause
        // that a new name would not cure. The error_code overload keeps a file system error from
        // throwing; it too ends the loop.
        if (!game_ && !std::filesystem::exists(settings.partialPath, ec)) break;
    }
    if (!game_) return refuse(error + "; recording refused");
    lastRefusal_.clear();
    game_->recorder().setFailureHandler([this, alive = std::weak_ptr<int>(alive_)](const std::string& why) {
        if (alive.expired() || !game_ || stopping_) return;
        fnd::Log::write("host: the recording stopped: " + why + "; keeping what was written");
        // Passes a copy of the handler, so it stays set for later recordings. The check above
        // keeps a failure reported during a stop from starting a second one.
        stopRecording(onRecordingEnded_);
    });
    fnd::Log::write("host: recording the game into " + game_->recorder().settings().clipPath);
    return true;
}

void DefaultHost::stopRecording(host::StopRecordingHandler completion) {
    if (!game_ || stopping_) {
        fnd::Log::write(std::string("host: ") + (stopping_ ? "already stopping" : "stop without a recording"));
        if (completion)
            fnd::DispatchQueue::main().async([c = std::move(completion), stopping = stopping_] {
                c(nullptr, stopping ? "the recording is already being stopped" : "not recording");
            });
        return;
    }
    // Set before the stop begins: from here isRecording() is false and no more pictures or sound
    // are handed in, though game_ still exists until the completion.
    stopping_ = true;
    game_->stop([this, alive = std::weak_ptr<int>(alive_), completion = std::move(completion)](GameRecorder::Result r) {
        if (alive.expired()) return;
        // Both members are back to idle before the completion runs, so it may start the next
        // recording itself.
        game_.reset();
        stopping_ = false;
        std::shared_ptr<Recording> recording;
        std::string problem = r.error;
        if (!r.clip.empty() && store_) {
            std::string error;
            recording = openRecording(r.clip, &error);
            // The recorder's own error comes first; the reason for a failed opening is used only
            // when there was none. A recording and a problem can both be reported, for a clip that
            // was kept although its recording ended with an error.
            if (!recording && problem.empty()) problem = error;
        }
        if (recording) {
            // Set before the completion is called, so currentRecording() already gives the new
            // clip there. Without a clip, the earlier recording stays current.
            current_ = recording;
            char line[160];
            std::snprintf(line, sizeof line, "host: recorded %.2f s (%lld pictures, %lld dropped)", r.seconds,
                          static_cast<long long>(r.counts.encoded), static_cast<long long>(r.counts.dropped));
            // The path is appended outside the fixed buffer, so a long one is not cut off.
            fnd::Log::write(line + std::string(" into ") + r.clip + (problem.empty() ? "" : "; " + problem));
        } else {
            fnd::Log::write("host: no clip from this recording: " + problem);
        }
        if (completion) completion(recording, problem);
    });
}

void DefaultHost::takeGameWindowPicture(std::shared_ptr<const gfx::Bitmap> pixels, double at) {
    // isRecording() also guarantees that game_ is not null; pictures that arrive before a start or
    // during a stop are dropped.
    if (isRecording()) game_->takePicture(std::move(pixels), at);
}

bool DefaultHost::recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) {
    // False when nothing is being recorded or when the capture does not accept the picture;
    // recordSound() answers in the same way.
    return isRecording() && game_->handPicture(rgba, stride, width, height, time);
}

bool DefaultHost::recordSound(const float* samples, int frames, int rate, int channels) {
    return isRecording() && game_->handSound(samples, frames, rate, channels);
}

void DefaultHost::setInterfaceOrientationLocked(bool locked) { context_->setInterfaceOrientationLocked(locked); }

std::shared_ptr<RecordingPlayerController> DefaultHost::playerScreen() const {
    auto screen = playerScreen_.lock();
    // A closed screen may still be held by someone, so a successful lock is not enough to call it
    // open.
    return screen && screen->isOpen() ? screen : nullptr;
}

void DefaultHost::playRecording(std::shared_ptr<HXERecording> recording) {
    if (!recording) {
        fnd::Log::write("host: nothing to play");
        return;
    }
    if (playerScreen()) return;  // one player screen at a time
    fnd::Log::write("host: playing " + RecordingPlayerController::playablePath(*recording));
    // Kept only as a weak reference; the screen lasts as long as its own window holds it.
    playerScreen_ = RecordingPlayerController::open(*recording);
}

std::shared_ptr<HXEContext> DefaultHost::defaultContext() { return context_; }

std::shared_ptr<HXE_AudioRecorder> DefaultHost::audioRecorderWithPath(const std::string& path) {
    // Called on the editor's commentary queue: capture_ changes only on the main thread before.
    if (capture_.microphone == CaptureConfig::Microphone::None) {
        fnd::Log::write("host: no microphone configured; no voice commentary");
        return nullptr;
    }
    return AudioRecorder::initWithPath(path, capture_, fnd::RunLoop::main().clock());
}

std::shared_ptr<HXE_VideoRecorder> DefaultHost::videoRecorderWithPath(const std::string& path) {
    if (capture_.camera == CaptureConfig::Camera::None) {
        fnd::Log::write("host: no camera configured; no face commentary");
        return nullptr;
    }
    // Stamped by the main run loop's clock, the same one the audio recorder gets, so both
    // commentaries share one time base.
    return VideoRecorder::initWithPath(path, capture_, fnd::RunLoop::main().clock());
}

std::shared_ptr<QMVVideoPlayer> DefaultHost::videoPlayerWithFrame(const ui::Rect& frame) {
    auto player = VideoPlayer::create(frame, sound_);
    // Dropping expired entries at each creation keeps the list from growing with every player ever
    // made. The caller owns the new one.
    std::erase_if(players_, [](const auto& w) { return w.expired(); });
    players_.push_back(player);
    return player;
}

void DefaultHost::showShareActionSheet(std::shared_ptr<ui::View>, std::shared_ptr<ui::View>,
                                   std::shared_ptr<HXERecording>, const std::string& text,
                                   std::optional<std::string> title, std::shared_ptr<ui::Image>,
                                   std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) {
    // The text serves as the title only when none is given; an empty title counts as given.
    ShareSheet::show(title.value_or(text), url ? std::optional(url->absoluteString()) : std::nullopt,
                     std::move(resultHandler));
}

}  // namespace sdk
