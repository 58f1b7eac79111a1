/*
 * Converts between C++ values and the text of upload headers, keeping no state between calls.
 * Parsing answers malformed text with nullopt, so a caller never gets a partial result. The
 * metadata functions are built on the base64 pair and share one key check, so what the encoder
 * writes the decoder accepts.
 */
#include "sdk/upload/TusWire.h"

#include <glib.h>

namespace sdk {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Space and comma separate the parts of a metadata list, so a key holding either could not be read
// back.
bool validKey(std::string_view k) {
    if (k.empty() || k.size() > 256) return false;
    for (unsigned char c : k)
        if (c <= 0x20 || c >= 0x7f || c == ',') return false;
    return true;
}

}  // namespace

std::optional<std::int64_t> TusWire::parseCount(std::string_view text) {
    // Sixteen digits reach at most 9999999999999999, so the sum below cannot overflow before it is
    // compared with kMaxLength.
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
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(text);
    g_free(text);
    return out;
}

std::optional<std::string> TusWire::base64Decode(std::string_view text) {
    // GLib's decoder skips what is not base64; a header value must be nothing else.
    if (text.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (sextet(text[i]) >= 0) continue;
        const std::size_t fromEnd = text.size() - i;
        // Padding may fill only the last two places, and unbroken: "QQ==" passes, while "QQ=A" and
        // "Q===" are refused.
        if (text[i] != '=' || fromEnd > 2 || (fromEnd == 2 && text.back() != '=')) return std::nullopt;
    }
    if (text.empty()) return std::string();
    gsize n = 0;
    const std::string copy(text);
    guchar* bytes = g_base64_decode(copy.c_str(), &n);
    std::string out(reinterpret_cast<const char*>(bytes), n);
    g_free(bytes);
    return out;
}

std::string TusWire::encodeMetadata(const std::map<std::string, std::string>& pairs) {
    std::string out;
    for (const auto& [k, v] : pairs) {
        // A bad key is dropped silently, since one would make decodeMetadata refuse the whole
        // list.
        if (!validKey(k)) continue;
        if (!out.empty()) out += ',';
        out += k;
        // An empty value leaves the key bare: {a: "", b: "hi"} becomes "a,b aGk=".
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
        // An empty item fails here too, so "a," is refused on its second round.
        if (!validKey(key) || out.count(std::string(key))) return std::nullopt;
        std::string value;
        if (space != std::string_view::npos) {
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

}  // namespace sdk
