/*
 * Turns the creation and playback of audio players into calls on the host services, so that a host
 * can replace either. The player or error text that comes back is passed on unchanged.
 */
#include "host/HXEAudioPlayerAdditions.h"

#include "host/Host.h"

std::shared_ptr<av::AudioPlayer> HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(const fnd::Url& url,
                                                                                     std::string* error) {
    return host::services().audioPlayerWithContentsOfURL(url, std::nullopt, error);
}

std::shared_ptr<av::AudioPlayer> HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(const fnd::Url& url,
                                                                                     const std::string& fileTypeHint,
                                                                                     std::string* error) {
    std::optional<std::string> hint;
    // An empty hint becomes nullopt, the same form the overload without a hint sends.
    if (!fileTypeHint.empty()) hint = fileTypeHint;
    return host::services().audioPlayerWithContentsOfURL(url, hint, error);
}

bool HXEAudioPlayerAdditions::HXE_play(const std::shared_ptr<av::AudioPlayer>& player) {
    // The null test must come first, because the host call takes a reference to the player.
    return player && host::services().playAudioPlayer(*player);
}
