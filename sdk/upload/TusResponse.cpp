/*
 * Turns a tus server's header lines into fields, and checks and compares the URLs involved. Lines
 * must come in the order received, since a status line wipes what was gathered before it. A
 * Location is stored as it came; resolve is what limits it to plain http or https text and makes
 * it absolute. URL work goes through libcurl's parser, so these checks read a URL as libcurl does.
 */
#include "sdk/upload/TusResponse.h"

#include "sdk/upload/TusWire.h"

#include <curl/curl.h>

#include <cctype>

namespace sdk {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Takes printable ASCII without spaces, 1 to 2048 characters. Line breaks, control bytes and raw
// UTF-8 are refused before the parser sees them.
bool plainURLText(std::string_view s) {
    if (s.empty() || s.size() > 2048) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c >= 0x7f) return false;
    return true;
}

}  // namespace

void TusResponse::readHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        // Reads at most three digits after the first space: "HTTP/1.1 204 No Content" gives 204,
        // and a line without digits there gives 0.
        const std::size_t sp = line.find(' ');
        long code = 0;
        if (sp != std::string_view::npos)
            for (std::size_t i = sp + 1; i < line.size() && i < sp + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                code = code * 10 + (line[i] - '0');
        *this = TusResponse{};
        status = code;
        return;
    }
    const std::size_t colon = line.find(':');
    // The blank line that ends the headers has no colon and stops here.
    if (colon == std::string_view::npos) return;
    const std::string_view name = trim(line.substr(0, colon));
    const std::string_view value = trim(line.substr(colon + 1));
    if (sameName(name, "Location")) {
        location = std::string(value);
    } else if (sameName(name, "Hovrex-Page-URL")) {
        pageURL = std::string(value);
    } else if (sameName(name, "Upload-Offset")) {
        offset = TusWire::parseCount(value);
        // The flag tells a malformed count from an absent header, as both leave the field empty.
        // It stays set until the next status line.
        if (!offset) badHeader = true;
    } else if (sameName(name, "Upload-Length")) {
        length = TusWire::parseCount(value);
        if (!length) badHeader = true;
    }
}

namespace {

// libcurl's URL parser, freed with its scope.
struct ParsedURL {
    CURLU* h = curl_url();
    ~ParsedURL() { curl_url_cleanup(h); }
    bool set(const std::string& url) { return h && curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK; }
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* v = nullptr;
        if (!h || curl_url_get(h, part, &v, flags) != CURLUE_OK || !v) return std::nullopt;
        // The text belongs to libcurl, so it is copied before being freed.
        std::string out(v);
        curl_free(v);
        return out;
    }
    bool web() const {
        const auto scheme = get(CURLUPART_SCHEME);
        return scheme && (*scheme == "http" || *scheme == "https");
    }
};

}  // namespace

std::optional<std::string> TusResponse::resolve(const std::string& base, const std::string& location) {
    if (!plainURLText(location) || !plainURLText(base)) return std::nullopt;
    ParsedURL u;
    // The base is checked by itself first, because an absolute location would replace it and hide
    // a bad one.
    if (!u.set(base) || !u.web()) return std::nullopt;
    // A relative reference resolves against the base, an absolute one replaces it.
    if (!u.set(location) || !u.web()) return std::nullopt;
    auto out = u.get(CURLUPART_URL);
    // Checked again because joining can outgrow the limit: a base directory of 1500 characters and
    // a relative location of 1000 make 2500, which is refused.
    if (!out || !plainURLText(*out)) return std::nullopt;
    return out;
}

bool TusResponse::sameOrigin(const std::string& a, const std::string& b) {
    ParsedURL x, y;
    if (!x.set(a) || !y.set(b)) return false;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
        const auto p = x.get(part, flags), q = y.get(part, flags);
        // A part that cannot be read counts as a difference, so doubt gives false.
        if (!p || !q) return false;
        std::string l = *p, r = *q;
        for (auto& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l != r) return false;
    }
    return true;
}

}  // namespace sdk
