#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace av {

class AudioOutput;

inline constexpr std::string_view AVAudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr std::string_view AVAudioSessionCategorySoloAmbient =
    "AVAudioSessionCategorySoloAmbient";
inline constexpr std::string_view AVAudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr std::string_view AVAudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr std::string_view AVAudioSessionCategoryPlayAndRecord =
    "AVAudioSessionCategoryPlayAndRecord";
inline constexpr std::string_view AVAudioSessionCategoryMultiRoute =
    "AVAudioSessionCategoryMultiRoute";

// The process's audio session: its category (how its sound mixes with others and whether the
// microphone is in use), whether it is active, and the sound output the host attaches. Main
// thread only.
class AudioSession {
public:
    static AudioSession& sharedInstance();

    // SoloAmbient until set.
    const std::string& category() const { return category_; }
    // Only the categories above; any other leaves the category as it was and says why.
    bool setCategory(const std::string& category, std::string* error = nullptr);
    bool setActive(bool active, std::string* error = nullptr);
    bool isActive() const { return active_; }

    // Where players send their sound; none keeps them silent (they still keep time).
    void setOutput(std::shared_ptr<AudioOutput> output) { output_ = std::move(output); }
    const std::shared_ptr<AudioOutput>& output() const { return output_; }

    // Back to the state at start (tests).
    void reset();

private:
    AudioSession();
    std::string category_;
    bool active_ = false;
    std::shared_ptr<AudioOutput> output_;
};

}  // namespace av
