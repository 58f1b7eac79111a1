#pragma once
// A voice commentary's stand-in for the export benches: a wavering tone with breaths of silence,
// mono 44.1 kHz float CAF, as the recorder leaves a voice.
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace bench {

inline bool writeVoice(const std::string& path, double seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> s(static_cast<std::size_t>(seconds * 44100));
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = i / 44100.0;
        const double on = std::fmod(t, 2.0) < 1.6 ? 1.0 : 0.0;
        s[i] = static_cast<float>(on * 0.4 * std::sin(2 * std::numbers::pi * (220 + 30 * std::sin(3 * t)) * t));
    }
    const bool ok = sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size())) == static_cast<sf_count_t>(s.size());
    sf_close(f);
    return ok;
}

}  // namespace bench
