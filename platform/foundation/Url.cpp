/*
 * Builds URL values from file paths or from text, and extracts the path again. Both factories
 * store the text beside its scheme, whose length later tells where the remainder begins. Encoding
 * and decoding mirror each other, so an absolute file path comes back unchanged.
 */
#include "platform/foundation/Url.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace fnd {
namespace {

// '%', '?' and '#' are left out on purpose: kept raw, they would be read back as an escape, a
// query or a fragment.
bool keepsInPath(unsigned char c) {
    return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' ||
           c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' ||
           c == '+' || c == ',' || c == ';' || c == '=' || c == ':' || c == '@';
}

std::string percentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (keepsInPath(c)) {
            out.push_back(char(c));
        } else {
            out.push_back('%');
            // High four bits first: a space, 0x20, becomes %20.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands: "%41" gives "A", while
        // "50%" stays "50%".
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

Url Url::fileURLWithPath(const std::string& path) {
    std::string absolute = path;
    // A relative path is joined to the working directory, or to "/" if that cannot be read. An
    // empty path gives the directory with a trailing slash; "." and ".." are not resolved.
    if (absolute.empty() || absolute.front() != '/') {
        std::string cwd;
        if (char* dir = ::getcwd(nullptr, 0)) {
            cwd = dir;
            ::free(dir);
        }
        if (cwd.empty() || cwd.back() != '/') cwd.push_back('/');
        absolute = cwd + absolute;
    }
    return Url("file://" + percentEncodePath(absolute), "file");
}

std::optional<Url> Url::URLWithString(const std::string& text) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":".
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        // Only the stored scheme is lowered, so "FILE:" counts as a file URL while the text keeps
        // its spelling. The length stays equal, which path() relies on.
        scheme.push_back(char(std::tolower(c)));
    }
    // Spaces, controls and non-ASCII bytes must be percent-encoded in a URL.
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}')
            return std::nullopt;
    }
    return Url(text, scheme);
}

std::string Url::path() const {
    std::string_view rest(text_);
    rest.remove_prefix(std::min(rest.size(), scheme_.size() + 1));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find_first_of("/?#");
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
    }
    // Cut before decoding, so an encoded %3F stays in the path instead of starting a query.
    size_t end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    return percentDecode(rest);
}

}  // namespace fnd
