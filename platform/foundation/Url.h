#pragma once
#include <optional>
#include <string>

namespace fnd {

class Url {
public:
    static Url fileURLWithPath(const std::string& path);
    // none when the text is not a URL with a scheme.
    static std::optional<Url> URLWithString(const std::string& text);

    const std::string& absoluteString() const { return text_; }
    const std::string& scheme() const { return scheme_; }
    bool isFileURL() const { return scheme_ == "file"; }
    // The decoded path of a file URL (or the path part of any URL).
    std::string path() const;
    bool operator==(const Url&) const = default;

private:
    Url(std::string text, std::string scheme) : text_(std::move(text)), scheme_(std::move(scheme)) {}
    std::string text_;
    std::string scheme_;
};

}  // namespace fnd
