/*
 * Records a microphone source to a temporary CAF file that takes its final name only when
 * recording stops. The two factories check the folder and the source before building a recorder.
 * start opens the file and then the source, which calls take on its own thread to write samples
 * and update the level. stop silences the source first, then closes the file and either moves it
 * into place or deletes it. The counters and the level are atomic because they are read while take
 * runs.
 */
#include "sdk/capture/AudioRecorder.h"

#include "platform/foundation/Log.h"
#include "sdk/capture/AudioSource.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/CaptureFile.h"

#include <sndfile.h>
#include <unistd.h>

namespace sdk {

namespace {
// The meter's window: about 50 ms.
constexpr double kMeterSeconds = 0.05;
}  // namespace

std::shared_ptr<AudioRecorder> AudioRecorder::initWithPath(const std::string& path, const CaptureConfig& config,
                                                           const fnd::Clock& clock) {
    // Checked before the source is made, so a bad path fails early and no source is set up for it.
    if (!CaptureFile::folderWritable(path)) {
        fnd::Log::write("microphone: cannot write a recording at " + path);
        return nullptr;
    }
    std::string why;
    auto source = AudioSource::forConfig(config, clock, &why);
    if (!source) {
        fnd::Log::write("microphone: " + why);
        return nullptr;
    }
    return std::make_shared<AudioRecorder>(path, std::move(source));
}

std::shared_ptr<AudioRecorder> AudioRecorder::initWithSource(const std::string& path,
                                                             std::unique_ptr<AudioSource> source) {
    if (!source) return nullptr;
    if (!CaptureFile::folderWritable(path)) {
        fnd::Log::write("microphone: cannot write a recording at " + path);
        return nullptr;
    }
    return std::make_shared<AudioRecorder>(path, std::move(source));
}

// meter_ must be declared after source_, since members are built in that order and the parameter
// has been moved from by then. A rate of 48000 gives a window of 2400 samples.
AudioRecorder::AudioRecorder(std::string path, std::unique_ptr<AudioSource> source)
    : path_(std::move(path)),
      source_(std::move(source)),
      meter_(static_cast<std::size_t>(source_->rate() * kMeterSeconds)) {}

// The source's callback holds a bare this, so it must be silenced before any member goes away.
AudioRecorder::~AudioRecorder() { stop(); }

bool AudioRecorder::start() {
    // An open file means a recording is running, so a second start changes nothing.
    if (file_) return true;
    std::string why;
    const int fd = CaptureFile::createBeside(path_, &tempPath_, &why);
    if (fd < 0) {
        fnd::Log::write("microphone: " + why);
        return false;
    }
    SF_INFO info{};
    info.samplerate = source_->rate();
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    // SF_TRUE hands the descriptor to libsndfile, so a later sf_close closes it as well.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        fnd::Log::write(std::string("microphone: cannot write CAF: ") + sf_strerror(nullptr));
        ::close(fd);
        ::unlink(tempPath_.c_str());
        return false;
    }
    // Samples beyond full scale are clipped; without this the conversion to 16 bits could wrap
    // them into loud clicks.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Reset before the source starts, because take may run on the other thread at once.
    frames_.store(0);
    buffers_.store(0);
    writeFailed_ = false;
    if (!source_->start([this](const float* s, std::size_t n, double) { take(s, n); }, &why)) {
        fnd::Log::write("microphone: " + why);
        sf_close(file_);
        file_ = nullptr;
        ::unlink(tempPath_.c_str());
        return false;
    }
    return true;
}

void AudioRecorder::take(const float* samples, std::size_t count) {
    // The file is mono, so one frame is one sample and the two counts can be compared directly.
    if (!writeFailed_ &&
        sf_writef_float(file_, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count)) {
        // A full disk: keep what was written, stop writing, say so once.
        writeFailed_ = true;
        fnd::Log::write(std::string("microphone: writing failed: ") + sf_strerror(file_));
    }
    // Stands still after a failed write, while the meter below goes on following the sound.
    if (!writeFailed_) frames_.fetch_add(static_cast<std::int64_t>(count));
    buffers_.fetch_add(1);
    meter_.add(samples, count);
    level_.store(meter_.level());
}

void AudioRecorder::stop() {
    // Makes stop harmless before start, when called twice, and in the destructor after an explicit
    // stop.
    if (!file_) return;
    // After this the source is quiet, so the file is ours alone.
    source_->stop();
    // Finishes the CAF file and closes its descriptor, so it has to come before the move to the
    // final path. After a full disk, the frames written earlier are still kept if closing
    // succeeds.
    const int rc = sf_close(file_);
    file_ = nullptr;
    level_.store(0.0f);
    std::string why;
    if (rc != 0) {
        fnd::Log::write("microphone: closing the recording failed");
        ::unlink(tempPath_.c_str());
    } else if (frames_.load() == 0) {
        // No sound is no commentary: the path stays empty, as for a failure.
        fnd::Log::write("microphone: nothing was heard; nothing recorded at " + path_);
        ::unlink(tempPath_.c_str());
    } else if (!CaptureFile::commit(tempPath_, path_, &why)) {
        fnd::Log::write("microphone: " + why);
    }
}

}  // namespace sdk
