/*
 * Looks keys up in the main bundle and fills in an argument by plain text replacement.
 */
#include "sdk/social/SocialText.h"

#include "platform/foundation/Bundle.h"

namespace sdk {

std::string SocialText::named(const std::string& key) {
    return fnd::Bundle::mainBundle().localizedStringForKey(key, "", kTable);
}

std::string SocialText::named(const std::string& key, const std::string& argument) {
    std::string text = named(key);
    // Only the first "%s" is replaced; a text without one is returned unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

}  // namespace sdk
