/*
 * Holds the one process-wide record of audio category, active flag and output; AudioPlayer looks
 * the output up here each time it starts or stops.
 */
#include "platform/media/AudioSession.h"

#include "platform/media/AudioOutput.h"

namespace av {

AudioSession& AudioSession::sharedInstance() {
    static AudioSession session;
    return session;
}

AudioSession::AudioSession() : category_(AVAudioSessionCategorySoloAmbient) {}

bool AudioSession::setCategory(const std::string& category, std::string* error) {
    for (std::string_view known :
         {AVAudioSessionCategoryAmbient, AVAudioSessionCategorySoloAmbient,
          AVAudioSessionCategoryPlayback, AVAudioSessionCategoryRecord,
          AVAudioSessionCategoryPlayAndRecord, AVAudioSessionCategoryMultiRoute}) {
        // Matching is by exact text, and the stored category changes only on a match.
        if (category == known) {
            category_ = category;
            return true;
        }
    }
    if (error) *error = "unknown audio session category: " + category;
    return false;
}

bool AudioSession::setActive(bool active, std::string*) {
    active_ = active;
    return true;
}

void AudioSession::reset() {
    category_ = std::string(AVAudioSessionCategorySoloAmbient);
    active_ = false;
    // Drops only the session's reference; players that are still sounding get no stop call from
    // here.
    output_.reset();
}

}  // namespace av
