#pragma once
#include <optional>
#include <string>

// The logged-in user as the host knows them. The components read the avatar and hand the
// object back unchanged to the upload.
class HXEUser {
public:
    explicit HXEUser(std::optional<std::string> avatar = std::nullopt) : avatar_(std::move(avatar)) {}
    virtual ~HXEUser() = default;

    // The avatar image's URL text, or none.
    const std::optional<std::string>& avatar() const { return avatar_; }
    void setAvatar(std::optional<std::string> avatar) { avatar_ = std::move(avatar); }

private:
    std::optional<std::string> avatar_;
};
