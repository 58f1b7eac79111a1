#pragma once
#include "platform/foundation/Url.h"

#include <memory>
#include <string>

namespace av {
class AudioPlayer;
}

// The host's additions to the platform's audio player: the same initialisers and play, routed
// through the installed host (which by default uses the platform's own).
class HXEAudioPlayerAdditions {
public:
    // None, with the reason in *error when given, for a file that cannot be played.
    static std::shared_ptr<av::AudioPlayer> HXE_initWithContentsOfURL(const fnd::Url& url,
                                                                      std::string* error = nullptr);
    // An empty hint means none.
    static std::shared_ptr<av::AudioPlayer> HXE_initWithContentsOfURL(const fnd::Url& url,
                                                                      const std::string& fileTypeHint,
                                                                      std::string* error);
    // Starts playback; false when the player cannot play (or there is none).
    static bool HXE_play(const std::shared_ptr<av::AudioPlayer>& player);
};
