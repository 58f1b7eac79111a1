#pragma once
#include <string>

namespace sdk {

// The social screens' texts (profile window, share sheet), from the SDK's own string table,
// HovrexSDK.strings in the main bundle's language folders, in the user's language. A key the
// tables lack shows as itself.
class SocialText {
public:
    static constexpr const char* kTable = "HovrexSDK";
    static std::string named(const std::string& key);
    // The text of `key` with its "%s" replaced by `argument` (taken as it is, never as a format).
    static std::string named(const std::string& key, const std::string& argument);
};

}  // namespace sdk
