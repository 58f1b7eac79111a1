#pragma once
#include <string>

namespace sdk {

// The uplink the last upload measured, kept in a small settings file in the store's folder so
// that a later run weighs its first share by it rather than by nothing. The file is another
// run's (or someone's) text: a value that does not parse or lies outside what a real link can
// do is ignored, never trusted.
class UplinkMemory {
public:
    // A believable uplink: 8 kbit/s to 100 Gbit/s, in bytes a second.
    static constexpr double kMinBytesPerSecond = 1e3;
    static constexpr double kMaxBytesPerSecond = 12.5e9;
    static bool plausible(double bytesPerSecond);
    // The settings file in `storeFolder`.
    static std::string fileIn(const std::string& storeFolder);
    // The kept uplink, or 0 when the file is missing or cannot be trusted (said in one log line).
    static double read(const std::string& file);
    // Replaces the file atomically; false (with the reason) when it cannot, or for an
    // implausible value, which is not kept.
    static bool write(const std::string& file, double bytesPerSecond, std::string* error = nullptr);
};

}  // namespace sdk
