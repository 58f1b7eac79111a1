/*
 * Decodes a whole sound file into memory through libsndfile, then plays it by keeping time on the
 * main run loop. The factory checks the header against the file's size before it reserves memory,
 * and hands the finished samples to a new player. While playing, the position is worked out from
 * the clock and the last start point; otherwise it is a stored number. A scheduled item marks the
 * end of the sound, and the session's output, when there is one, is told of starts and stops.
 */
#include "platform/media/AudioPlayer.h"

#include "platform/foundation/RegularFile.h"

#include "platform/media/AudioOutput.h"
#include "platform/media/AudioSession.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace av {

namespace {

void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

fnd::RunLoop& loop() { return fnd::RunLoop::main(); }

}  // namespace

std::shared_ptr<AudioPlayer> AudioPlayer::initWithContentsOfURL(const fnd::Url& url,
                                                                std::string* error) {
    return initWithContentsOfURL(url, std::string(), error);
}

std::shared_ptr<AudioPlayer> AudioPlayer::initWithContentsOfURL(const fnd::Url& url,
                                                                const std::string& fileTypeHint,
                                                                std::string* error) {
    const std::string hint = fileTypeHint.empty() ? "" : " (expected " + fileTypeHint + ")";
    if (!url.isFileURL()) {
        fail(error, "not a file URL: " + url.absoluteString());
        return nullptr;
    }
    const std::string path = url.path();
    // A pipe or device would block the open or never end: regular files only, checked on the
    // descriptor libsndfile then reads.
    std::string why;
    const int fd = fnd::RegularFile::open(path, nullptr, &why);
    if (fd < 0) {
        fail(error, why);
        return nullptr;
    }
    struct stat st {};
    ::fstat(fd, &st);
    const auto fileBytes = static_cast<std::int64_t>(std::max<off_t>(0, st.st_size));
    // libsndfile expects a zeroed format field when it opens a file for reading, and fills the
    // struct from the header.
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (!file) {
        fail(error, "not a readable sound file: " + path + hint);
        return nullptr;
    }
    // Closes the file on each return below; as the open passed SF_TRUE, the descriptor goes with
    // it.
    struct Closer {
        SNDFILE* f;
        ~Closer() { sf_close(f); }
    } closer{file};
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1 || info.samplerate > 384000 ||
        info.frames < 0) {
        fail(error, "unsupported sound layout: " + path);
        return nullptr;
    }
    // The header's length is a claim: compressed sound holds at most kSamplesPerByte samples
    // per byte of file, so more than that is refused before anything is allocated, and decoding
    // stops there too if the claim was low.
    const std::int64_t cap = std::min(kMaxSamples, std::max(kMinSampleCap, fileBytes * kSamplesPerByte));
    // Dividing the limit keeps the product in the next check from overflowing. In stereo at most
    // 67,108,864 frames pass.
    if (info.frames > kMaxSamples / info.channels) {
        fail(error, "sound too long: " + path);
        return nullptr;
    }
    // A 100,000-byte file may claim 6,400,000 samples; a 10,000-byte one gets the floor of
    // 1,048,576 instead of 640,000.
    if (info.frames * info.channels > cap) {
        fail(error, "sound longer than its file can hold: " + path);
        return nullptr;
    }
    auto samples = std::make_shared<std::vector<std::int16_t>>();
    samples->reserve(static_cast<std::size_t>(info.frames * info.channels));
    constexpr sf_count_t kChunkFrames = 16384;
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(file, chunk.data(), kChunkFrames);
        // A file cut short keeps what it holds.
        if (got <= 0) break;
        // Tested before the insert, so the vector never grows past the cap even when the header
        // understated the length.
        if (static_cast<std::int64_t>(samples->size()) + got * info.channels > cap) {
            fail(error, "sound longer than its file can hold: " + path);
            return nullptr;
        }
        samples->insert(samples->end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    samples->shrink_to_fit();
    return std::make_shared<AudioPlayer>(url, std::move(samples), info.samplerate, info.channels);
}

AudioPlayer::AudioPlayer(fnd::Url url, std::shared_ptr<const std::vector<std::int16_t>> samples,
                         int rate, int channels)
    : url_(std::move(url)), samples_(std::move(samples)), rate_(rate), channels_(channels) {
    // Samples are interleaved, so they are divided by the channels first: 96,000 stereo samples at
    // 48,000 Hz are 48,000 frames, or 1 second.
    duration_ = static_cast<double>(samples_->size() / channels_) / rate_;
}

AudioPlayer::~AudioPlayer() {
    cancelEnd();
    if (playing_) {
        if (auto& out = AudioSession::sharedInstance().output()) out->playerDidStop(*this);
    }
}

bool AudioPlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    // The clamp matters when the end item runs late: the clock may be past the end, but the
    // position stays at the duration.
    return std::clamp(startedFrom_ + (loop().now() - startedAt_), 0.0, duration_);
}

bool AudioPlayer::isPlaying() const {
    // The end item may not have run yet when the clock has passed the end.
    return playing_ && currentTime() < duration_;
}

bool AudioPlayer::play() {
    if (playing_) return true;
    prepared_ = true;
    playing_ = true;
    startedAt_ = loop().now();
    startedFrom_ = position_;
    scheduleEnd();
    if (auto& out = AudioSession::sharedInstance().output()) out->playerDidStart(*this, startedFrom_);
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    // Must come before playing_ is cleared, since currentTime() would then return the old stored
    // position.
    position_ = currentTime();
    playing_ = false;
    cancelEnd();
    if (auto& out = AudioSession::sharedInstance().output()) out->playerDidStop(*this);
}

void AudioPlayer::stop() {
    pause();
    prepared_ = false;
}

void AudioPlayer::setCurrentTime(double seconds) {
    const double to = std::clamp(seconds, 0.0, duration_);
    if (!playing_) {
        position_ = to;
        return;
    }
    auto& out = AudioSession::sharedInstance().output();
    if (out) out->playerDidStop(*this);
    // A seek during playback is a stop and a new start for the output. Both start fields must be
    // set before scheduleEnd(), which derives the new end from them.
    startedAt_ = loop().now();
    startedFrom_ = to;
    scheduleEnd();
    if (out) out->playerDidStart(*this, to);
}

void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

void AudioPlayer::scheduleEnd() {
    cancelEnd();
    // The queued item holds only a weak reference, so it doesn't keep a released player alive.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    // Started from second 4 of a 10-second sound at clock time 100, the end falls due at 106.
    endItem_ = loop().schedule(startedAt_ + (duration_ - startedFrom_), [weak] {
        if (auto self = weak.lock()) self->finish();
    });
}

void AudioPlayer::cancelEnd() {
    if (endItem_ != 0) {
        loop().cancel(endItem_);
        endItem_ = 0;
    }
}

void AudioPlayer::finish() {
    // This item is already running, so its id is dropped and a later cancelEnd() won't try to
    // cancel it.
    endItem_ = 0;
    if (!playing_) return;
    playing_ = false;
    position_ = 0;
    if (auto& out = AudioSession::sharedInstance().output()) out->playerDidStop(*this);
    // The handler may release or restart this player.
    auto handler = finishHandler_;
    // Runs last, on a copy: the player is already stopped at 0, so the handler can call play() or
    // replace itself.
    if (handler) handler(true);
}

}  // namespace av
