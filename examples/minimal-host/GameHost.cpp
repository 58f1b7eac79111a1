/*
 * Answers what the components ask of the game, and turns the pictures and sound handed in while
 * recording into one clip. Starting only sets the flag, the start time and a clean error; the
 * first accepted picture opens the writer, sound follows into it, and stopping finishes the file
 * and makes the clip the current recording. A path must be set before the start. Results of
 * stopping and of the share sheet are posted to the main queue, so callers get them after their
 * call has returned.
 */
#include "GameHost.h"

#include "ClipRecording.h"
#include "ClipWriter.h"
#include "GameContext.h"

#include "host/HXERecording.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/player/VideoPlayer.h"

GameHost::GameHost(const std::string& resourcesDir) : context_(std::make_shared<GameContext>(resourcesDir)) {}
GameHost::~GameHost() = default;

bool GameHost::startRecording() {
    if (recording_ || recordingPath_.empty()) {
        fnd::Log::write(recording_ ? "minimal-host: already recording" : "minimal-host: nowhere to record");
        return false;
    }
    recording_ = true;
    // Picture times are measured from here, so callers must pass times from the main run loop's
    // clock: a start at 12.0 puts a picture timed 12.5 at 0.5 s in the clip.
    recordingStart_ = fnd::RunLoop::main().now();
    recordingError_.clear();
    return true;
}

bool GameHost::recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) {
    // A stored error means the writer failed to open; refusing further pictures keeps each tick
    // from trying again until the next start clears it.
    if (!recording_ || !rgba || width < 2 || height < 2 || stride < width * 4 || !recordingError_.empty()) return false;
    if (!writer_) writer_ = ClipWriter::open(recordingPath_, width, height, &recordingError_);
    return writer_ && writer_->picture(rgba, stride, time - recordingStart_);
}

// Sound that arrives before the first accepted picture is refused, because no writer exists yet.
bool GameHost::recordSound(const float* samples, int frames, int rate, int channels) {
    // This game's sound is already at the clip's format; a host would resample anything else.
    if (!recording_ || !writer_ || !samples || rate != 48000 || channels != 2) return false;
    return writer_->sound(samples, frames);
}

void GameHost::stopRecording(host::StopRecordingHandler completion) {
    std::shared_ptr<HXERecording> made;
    std::string problem = recording_ ? recordingError_ : "not recording";
    // If the finished file can't be read back, the handler gets no recording but the reason, and
    // the current recording stays as it was.
    if (writer_ && writer_->finish(&problem)) {
        auto clip = ClipRecording::initWithPath(recordingPath_, &problem);
        if (clip) current_ = made = clip;
    } else if (recording_ && problem.empty()) {
        problem = "no picture was recorded";
    }
    // The next recording needs a fresh writer, since pictures open one only when none is held.
    writer_.reset();
    recording_ = false;
    // Answered later on the main queue, as the reference host does.
    if (completion)
        fnd::DispatchQueue::main().async([c = std::move(completion), made, problem] { c(made, problem); });
}

// Pauses are counted, so two pauses need two resumes; a resume at zero is ignored.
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
    // (sdk::SoundDevice::open() gives one).
    auto player = sdk::VideoPlayer::create(frame);
    // Held weakly, so this reference doesn't keep the player alive; once it has gone,
    // playerSettled() gives false.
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
