#pragma once
#include <memory>
#include <string>
#include <vector>

namespace sdk {

// A voice commentary read with libsndfile (CAF, WAV, AIFF, FLAC, Ogg...): interleaved float
// samples, a block at a time. One thread at a time.
class SoundFileInput {
public:
    // Longest block read() gives, in frames.
    static constexpr int kBlockFrames = 4096;

    // None, with the reason, for a missing file or one that is not a readable sound.
    static std::unique_ptr<SoundFileInput> open(const std::string& path, std::string* error);
    ~SoundFileInput();
    SoundFileInput(const SoundFileInput&) = delete;
    SoundFileInput& operator=(const SoundFileInput&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // The next block into `samples` (frames x channels); 0 frames at the end, -1 on an error.
    long read(std::vector<float>& samples);

private:
    SoundFileInput() = default;
    void* file_ = nullptr;  // SNDFILE*
    int rate_ = 0, channels_ = 0;
};

}  // namespace sdk
