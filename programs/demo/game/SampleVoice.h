#pragma once
#include <string>

namespace demo {

// The sample "voice" the demo's virtual microphone speaks: syllable-like bursts of a voiced
// tone (a falling pitch with two vowel formants) and short pauses, so a recorded commentary
// has speech-shaped energy a meter and a listener can follow. Synthesised here, written as WAV
// through a temporary file; never committed.
class SampleVoice {
public:
    static constexpr int kRate = 48000;
    // Writes `seconds` of voice at `path`. False, with the reason, on failure.
    static bool make(const std::string& path, double seconds, std::string* error = nullptr);
    // Makes it unless a readable sound file is already there.
    static bool ensure(const std::string& path, double seconds, std::string* error = nullptr);
    // The voice's amplitude envelope at time t (0 in a pause), for tests that look for it.
    static double envelopeAt(double t);
};

}  // namespace demo
