/*
 * Synthesises speech-like sound as a mono 16-bit WAV, one sample at a time. Time alone decides the
 * loudness, vowel and pitch of a sample, but the oscillator phases in Voice carry over from one
 * sample to the next, so samples have to be produced in order. make() writes to a temporary file
 * beside the target and renames it only after the sound file has closed without error; ensure()
 * calls make() when the existing file can't be opened or is too short.
 */
#include "programs/demo/game/SampleVoice.h"

#include "platform/foundation/UniqueFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace demo {


namespace {

// Seconds. Six syllables of 0.28 + 0.12 give a phrase of 2.4 s, and with the breath the envelope
// repeats every 3.0 s.
constexpr double kSyllable = 0.28, kGap = 0.12, kPhrase = 6 * (kSyllable + kGap), kBreath = 0.6;

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// One voiced sample: a glottal-like pulse train at `pitch` shaped by two resonances.
struct Voice {
    double phase = 0, f1 = 0, f2 = 0;
    double next(double pitch, double formant1, double formant2) {
        phase += pitch / SampleVoice::kRate;
        // One subtraction is enough: pitch / kRate is far below 1, so a step never passes more
        // than one period.
        if (phase >= 1) phase -= 1;
        const double pulse = phase < 0.3 ? std::sin(std::numbers::pi * phase / 0.3) : 0;
        f1 += (formant1 / SampleVoice::kRate) * 2 * std::numbers::pi;
        f2 += (formant2 / SampleVoice::kRate) * 2 * std::numbers::pi;
        return pulse * (0.6 * std::sin(f1) + 0.3 * std::sin(f2)) + 0.25 * (pulse - 0.3);
    }
};

}  // namespace

double SampleVoice::envelopeAt(double t) {
    if (t < 0) return 0;
    const double inCycle = std::fmod(t, kPhrase + kBreath);
    if (inCycle >= kPhrase) return 0;
    const double inSyllable = std::fmod(inCycle, kSyllable + kGap);
    if (inSyllable >= kSyllable) return 0;
    // A quick rise and a gentler fall, as a spoken syllable has.
    const double x = inSyllable / kSyllable;
    // x runs from 0 to 1 over the syllable. The rise is over at x = 0.15 and the fall starts at x
    // = 0.6, so both x = 0.075 and x = 0.8 give 0.5.
    return std::min(1.0, x / 0.15) * std::min(1.0, (1 - x) / 0.4);
}

bool SampleVoice::make(const std::string& path, double seconds, std::string* error) {
    // Written as !(seconds > 0) so that NaN is refused too.
    if (!(seconds > 0) || seconds > 3600) return fail(error, "sample voice: a length of 0 to 3600 s is needed");
    std::string tmp, why;
    const int fd = fnd::UniqueFile::createBeside(path, ".tmp-", &tmp, &why);
    if (fd < 0) return fail(error, "sample voice: " + why);
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!f) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(error, "sample voice: " + tmp + ": " + sf_strerror(nullptr));
    }
    const std::int64_t total = static_cast<std::int64_t>(seconds * kRate);
    // Vowel formants (Hz) the syllables walk through.
    static constexpr double kVowels[][2] = {{730, 1090}, {270, 2290}, {570, 840}, {530, 1840}, {300, 870}};
    Voice voice;
    std::vector<float> block(4096);
    bool ok = true;
    for (std::int64_t at = 0; at < total && ok;) {
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), total - at);
        for (std::int64_t k = 0; k < n; ++k) {
            const double t = double(at + k) / kRate;
            const int syllable = static_cast<int>(t / (kSyllable + kGap));
            const auto& vowel = kVowels[syllable % 5];
            const double inSyllable = std::fmod(t, kSyllable + kGap) / kSyllable;
            // Pitch falls by 40 Hz over a syllable, and the last term shifts successive syllables
            // by -15, 0 and +15 Hz. At t = 0.5 the syllable is 1 and inSyllable is 0.357, so the
            // pitch is about 176 Hz.
            const double pitch = 190 - 40 * inSyllable + 15 * ((syllable % 3) - 1);
            block[std::size_t(k)] = static_cast<float>(0.7 * envelopeAt(t) * voice.next(pitch, vowel[0], vowel[1]));
        }
        ok = sf_writef_float(f, block.data(), n) == n;
        at += n;
    }
    // The close comes first in the expression so that it also runs after a failed write.
    ok = (sf_close(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved before std::remove, which may overwrite errno.
        const int e = errno;
        std::remove(tmp.c_str());
        return fail(error, "sample voice: " + path + ": " + (ok ? std::strerror(e) : "write failed"));
    }
    return true;
}

bool SampleVoice::ensure(const std::string& path, double seconds, std::string* error) {
    SF_INFO info{};
    if (SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info)) {
        // One percent of slack: 30 s at 48000 Hz passes from 1,425,600 frames on. A longer file
        // passes too.
        const bool whole = info.frames >= static_cast<sf_count_t>(seconds * info.samplerate * 0.99);
        sf_close(f);
        if (whole) return true;
    }
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return make(path, seconds, error);
}

}  // namespace demo
