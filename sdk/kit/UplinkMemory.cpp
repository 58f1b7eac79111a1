/*
 * Keeps one measured upload rate as a single line of text, a key followed by a number. write and
 * read both apply plausible, so a rate out of bounds is neither stored nor handed back, and read
 * answers 0 for whatever it cannot use.
 */
#include "sdk/kit/UplinkMemory.h"

#include "platform/foundation/Log.h"
#include "sdk/store/AtomicFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace sdk {

namespace {

constexpr const char* kKey = "uplinkBytesPerSecond=";

}  // namespace

bool UplinkMemory::plausible(double v) { return std::isfinite(v) && v >= kMinBytesPerSecond && v <= kMaxBytesPerSecond; }

std::string UplinkMemory::fileIn(const std::string& storeFolder) {
    return (std::filesystem::path(storeFolder) / "uplink.settings").string();
}

double UplinkMemory::read(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return 0;
    std::string bytes, why;
    if (!AtomicFile::read(file, bytes, &why, 4096)) {
        fnd::Log::write("kit: the kept uplink in " + file + " cannot be read (" + why + "); ignored");
        return 0;
    }
    const std::string key = kKey;
    double v = 0;
    bool parsed = false;
    if (bytes.compare(0, key.size(), key) == 0) {
        const std::string number = bytes.substr(key.size());
        const char* begin = number.c_str();
        char* end = nullptr;
        // strtod sets errno on overflow but does not clear it on success, so an older error would
        // otherwise count against this number.
        errno = 0;
        v = std::strtod(begin, &end);
        // Only the number and the line's end (a NUL inside counts as more): anything else is
        // not a file this host wrote.
        const std::string rest = number.substr(static_cast<std::size_t>(end - begin));
        parsed = end != begin && errno == 0 && (rest.empty() || rest == "\n");
    }
    if (!parsed || !plausible(v)) {
        fnd::Log::write("kit: the kept uplink in " + file + " is damaged or out of bounds; ignored");
        return 0;
    }
    return v;
}

bool UplinkMemory::write(const std::string& file, double bytesPerSecond, std::string* error) {
    if (!plausible(bytesPerSecond)) {
        if (error) *error = "an uplink of " + std::to_string(bytesPerSecond) + " bytes a second is not believable";
        return false;
    }
    char line[64];
    // Rounds to whole bytes, so 1234.6 is kept as 1235. The longest line, for 12500000000, takes
    // 34 bytes with its NUL.
    std::snprintf(line, sizeof line, "%s%.0f\n", kKey, bytesPerSecond);
    return AtomicFile::write(file, line, error);
}

}  // namespace sdk
