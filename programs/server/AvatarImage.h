#pragma once
#include <string>

namespace server {

// The demo user's avatar, drawn here: a round face on a coloured disc, as PNG bytes of
// the given side.
class AvatarImage {
public:
    static std::string png(int pixels);
};

}  // namespace server
