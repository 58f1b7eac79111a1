/*
 * Reads a commentary through libsndfile as interleaved floats. open() refuses what is not a
 * regular file or has an unusable format, then hands the open handle to the object, which closes
 * it when destroyed; read() is called until it gives 0 or -1.
 */
#include "sdk/export/SoundFileInput.h"

#include <sndfile.h>

#include <sys/stat.h>

namespace sdk {

std::unique_ptr<SoundFileInput> SoundFileInput::open(const std::string& path, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = "the commentary " + path + " is missing";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With no handle to ask, a null argument fetches the reason for the failed open.
        if (error) *error = "the commentary " + path + " is not a readable sound: " + sf_strerror(nullptr);
        return nullptr;
    }
    // A recorder writes mono or stereo; anything past 8 channels or odd rates is not a voice.
    if (info.channels < 1 || info.channels > 8 || info.samplerate < 1000 || info.samplerate > 384000) {
        // No object owns the handle yet, so it is closed by hand.
        sf_close(f);
        if (error) *error = "the commentary " + path + " has an unusable format";
        return nullptr;
    }
    std::unique_ptr<SoundFileInput> in(new SoundFileInput);
    in->file_ = f;
    in->rate_ = info.samplerate;
    in->channels_ = info.channels;
    return in;
}

SoundFileInput::~SoundFileInput() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

long SoundFileInput::read(std::vector<float>& samples) {
    // Makes room for a full block, 8192 floats for stereo.
    samples.resize(static_cast<std::size_t>(kBlockFrames) * channels_);
    const sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(file_), samples.data(), kBlockFrames);
    if (n < 0 || sf_error(static_cast<SNDFILE*>(file_)) != SF_ERR_NO_ERROR) return -1;
    // Cut to what came: 1000 stereo frames leave 2000 floats, and the end leaves none.
    samples.resize(static_cast<std::size_t>(n) * channels_);
    return static_cast<long>(n);
}

}  // namespace sdk
