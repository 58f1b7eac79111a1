/*
 * Converts the counts and metadata of tus headers to and from text. Decoding is strict: one
 * malformed digit, key or base64 group rejects the whole input with nullopt. Encoding is lenient
 * and leaves out keys that the decoder would refuse. The metadata functions build on the base64
 * pair, with validKey as the shared rule for keys.
 */
#include "sim/upload/TusWire.h"

namespace sim {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: 'A' gives 0, 'a' 26 and '0' 52. Padding also yields -1, so
// base64Decode must deal with '=' before calling this.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Space and comma are separators in the metadata list, so neither may occur in a key.
bool validKey(std::string_view k) {
    if (k.empty() || k.size() > 256) return false;
    for (unsigned char c : k)
        if (c <= 0x20 || c >= 0x7f || c == ',') return false;
    return true;
}

}  // namespace

std::optional<std::int64_t> TusWire::parseCount(std::string_view text) {
    // Sixteen digits stay far below the int64 limit, so the sum cannot overflow before the check
    // against kMaxLength. Leading zeros count towards the sixteen.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > kMaxLength) return std::nullopt;
    return v;
}

std::string TusWire::base64Encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 5 bytes give 7 / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap around for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four sextets: "Man" gives 19, 22, 5 and 46, which is
        // "TWFu".
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte needs two characters and two pads, so "M" becomes "TQ==". Two leftover
    // bytes need three and one, so "Ma" becomes "TWE=".
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint8_t(bytes[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> TusWire::base64Decode(std::string_view text) {
    // Text without its padding is refused; empty text decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int s[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding is accepted only in the last two places of the last group. Elsewhere '='
            // reaches sextet and fails.
            if (c == '=' && last && k >= 2) {
                s[k] = 0;
                ++pad;
                continue;
            }
            if (pad) return std::nullopt;  // data after padding
            s[k] = sextet(c);
            if (s[k] < 0) return std::nullopt;
        }
        const std::uint32_t v = (s[0] << 18) | (s[1] << 12) | (s[2] << 6) | s[3];
        out += char(v >> 16);
        // Each pad drops one output byte: "TQ==" has two, so only "M" comes out.
        if (pad < 2) out += char((v >> 8) & 0xff);
        if (pad < 1) out += char(v & 0xff);
    }
    return out;
}

std::string TusWire::encodeMetadata(const std::map<std::string, std::string>& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        if (!validKey(k)) continue;
        if (!out.empty()) out += ',';
        out += k;
        // An empty value is written as the key alone, which decodeMetadata reads back as an empty
        // string.
        if (!v.empty()) out += ' ' + base64Encode(v);
    }
    return out;
}

std::optional<std::map<std::string, std::string>> TusWire::decodeMetadata(std::string_view text) {
    std::map<std::string, std::string> out;
    if (text.empty()) return out;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        const std::size_t space = item.find(' ');
        const std::string_view key = item.substr(0, space);
        // An empty item has an empty key, so a doubled or trailing comma rejects the whole text,
        // as does a repeated key.
        if (!validKey(key) || out.count(std::string(key))) return std::nullopt;
        std::string value;
        if (space != std::string_view::npos) {
            // Everything after the first space goes to the decoder, so a second space inside the
            // item makes it fail. "name TQ==" yields the value "M".
            auto decoded = base64Decode(item.substr(space + 1));
            if (!decoded) return std::nullopt;
            value = std::move(*decoded);
        }
        out.emplace(key, std::move(value));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace sim
