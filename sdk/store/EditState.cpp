/*
 * Converts the edit state to and from its JSON sidecar, and checks a loaded trim against the clip.
 * toJson() leaves out what is unset, and fromJson() reads those gaps back as the defaults, so the
 * two must change together. The reading helpers throw Bad at the first field that does not fit;
 * fromJson() catches it and turns it into the error text, so callers get a whole state or none.
 * Agreement with the real clip is a separate step, mismatch(), as parsing knows nothing of the
 * clip.
 */
#include "sdk/store/EditState.h"

#include "platform/foundation/NumberText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace sdk {

using nlohmann::json;

std::string EditState::toJson() const {
    json j;
    j["format"] = kFormat;
    j["clip"] = clip;
    // Written only as a pair, since fromJson() requires both ends once "trim" is there.
    if (trimStart && trimEnd) j["trim"] = {{"start", *trimStart}, {"end", *trimEnd}};
    // Any other type means no commentary, and its path is not saved either; fromJson() accepts
    // just 1 and 2.
    if (commentType == 1 || commentType == 2) j["comment"] = {{"type", commentType}, {"path", commentPath}};
    json u;
    if (upload.title) u["title"] = *upload.title;
    u["state"] = upload.state;
    u["loadBytes"] = upload.loadBytes;
    u["totalBytes"] = upload.totalBytes;
    if (upload.videoId) u["videoId"] = *upload.videoId;
    if (upload.videoPageURL) u["videoPageURL"] = *upload.videoPageURL;
    if (upload.uploadURL) u["uploadURL"] = *upload.uploadURL;
    // A zero offset is left out and comes back as the default 0.
    if (upload.uploadOffset > 0) u["uploadOffset"] = upload.uploadOffset;
    if (upload.uploadFile) u["uploadFile"] = *upload.uploadFile;
    j["upload"] = std::move(u);
    // Paths come from the file system and need not be UTF-8; JSON holds only UTF-8, so a bad byte
    // is saved as U+FFFD rather than failing the save.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// A round trip through the same replacement toJson() uses, so a text in memory can be compared
// with a loaded one even when it held bad bytes.
std::string EditState::storedText(const std::string& text) {
    return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

namespace {

// Carries the reason from the helpers to fromJson(), which catches it.
struct Bad {
    std::string why;
};

// The pointer refers into `obj` and is valid only as long as that is; null means the key is
// absent.
const json* field(const json& obj, const char* name) {
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

std::string text(const json& obj, const char* name) {
    const json* f = field(obj, name);
    if (!f || !f->is_string()) throw Bad{std::string("\"") + name + "\" is not a text"};
    return f->get<std::string>();
}

// A missing key and a JSON null both mean no value, but a value of another type is still an error.
std::optional<std::string> optionalText(const json& obj, const char* name) {
    const json* f = field(obj, name);
    if (!f || f->is_null()) return std::nullopt;
    if (!f->is_string()) throw Bad{std::string("\"") + name + "\" is not a text"};
    return f->get<std::string>();
}

double number(const json& obj, const char* name) {
    const json* f = field(obj, name);
    if (!f || !f->is_number()) throw Bad{std::string("\"") + name + "\" is not a number"};
    const double v = f->get<double>();
    if (!std::isfinite(v)) throw Bad{std::string("\"") + name + "\" is not finite"};
    return v;
}

// Bounds are inclusive, and `hi` must not be negative because it is also compared as unsigned.
// 18446744073709551615 is stopped by that comparison; converted first, it would turn into -1.
std::int64_t integer(const json& obj, const char* name, std::int64_t lo, std::int64_t hi) {
    const json* f = field(obj, name);
    // A number written as 5.0 is a floating-point value in JSON terms here and is refused.
    if (!f || !f->is_number_integer()) throw Bad{std::string("\"") + name + "\" is not a whole number"};
    // Unsigned values beyond int64 would wrap: test them before converting.
    if (f->is_number_unsigned() && f->get<std::uint64_t>() > static_cast<std::uint64_t>(hi))
        throw Bad{std::string("\"") + name + "\" is out of range"};
    const auto v = f->get<std::int64_t>();
    if (v < lo || v > hi) throw Bad{std::string("\"") + name + "\" is out of range"};
    return v;
}

}  // namespace

std::optional<EditState> EditState::fromJson(const std::string& bytes, std::string* error) {
    // The false turns parse exceptions off; bad input gives a discarded value, tested next.
    json j = json::parse(bytes, nullptr, false);
    if (j.is_discarded()) {
        if (error) *error = "not JSON";
        return std::nullopt;
    }
    try {
        if (!j.is_object()) throw Bad{"not an object"};
        // Tested before the other fields, so a sidecar of another format is refused for that
        // reason and not for a field it lacks.
        if (integer(j, "format", 0, INT32_MAX) != kFormat) throw Bad{"unknown format"};
        EditState s;
        s.clip = text(j, "clip");
        if (const json* t = field(j, "trim"); t && !t->is_null()) {
            if (!t->is_object()) throw Bad{"\"trim\" is not an object"};
            const double a = number(*t, "start"), b = number(*t, "end");
            // An empty trim such as 2 to 2 passes; 3 to 2 does not.
            if (a < 0 || b < a) throw Bad{"the trim runs backwards"};
            s.trimStart = a;
            s.trimEnd = b;
        }
        if (const json* c = field(j, "comment"); c && !c->is_null()) {
            if (!c->is_object()) throw Bad{"\"comment\" is not an object"};
            s.commentType = static_cast<std::int32_t>(integer(*c, "type", 1, 2));
            s.commentPath = text(*c, "path");
        }
        if (const json* u = field(j, "upload"); u && !u->is_null()) {
            if (!u->is_object()) throw Bad{"\"upload\" is not an object"};
            s.upload.title = optionalText(*u, "title");
            s.upload.state = static_cast<std::int32_t>(integer(*u, "state", 0, 3));
            // Read first, because it is the upper bound for loadBytes and uploadOffset: with a
            // total of 100, a loadBytes of 101 is refused.
            s.upload.totalBytes = integer(*u, "totalBytes", 0, INT64_MAX);
            s.upload.loadBytes = integer(*u, "loadBytes", 0, s.upload.totalBytes);
            s.upload.videoId = optionalText(*u, "videoId");
            s.upload.videoPageURL = optionalText(*u, "videoPageURL");
            s.upload.uploadURL = optionalText(*u, "uploadURL");
            if (field(*u, "uploadOffset")) s.upload.uploadOffset = integer(*u, "uploadOffset", 0, s.upload.totalBytes);
            s.upload.uploadFile = optionalText(*u, "uploadFile");
        }
        return s;
    } catch (const Bad& b) {
        if (error) *error = b.why;
    } catch (const json::exception& e) {
        // Covers what the JSON library itself throws, so that it does not reach the caller either.
        if (error) *error = e.what();
    }
    return std::nullopt;
}

std::string EditState::mismatch(const ClipFacts& clip) const {
    // Durations come from different readers of one file; a few milliseconds may part them.
    constexpr double kSlack = 0.01;
    if (trimStart && trimEnd) {
        // A duration that is NaN, infinite or negative counts as 0, so only a trim ending within
        // the slack can fit.
        const double length = std::isfinite(clip.duration) ? std::max(0.0, clip.duration) : 0.0;
        // Written as a negated "fits", so a NaN, which fails every comparison, is reported as a
        // mismatch. For a clip of 12 s an end of 12.008 passes and 12.02 does not.
        if (!(*trimStart >= 0 && *trimEnd <= length + kSlack && *trimStart <= *trimEnd))
            return "the trim " + fnd::numberText(*trimStart) + " to " + fnd::numberText(*trimEnd) +
                   " s lies outside the clip's " + fnd::numberText(length) + " s";
    }
    return {};
}

}  // namespace sdk
