/*
 * Answers from one process-wide profile, which setProfile replaces and resetProfile returns to
 * defaults. Versions are split into digit strings and compared part by part, without converting
 * them to integers.
 */
#include "host/DGKDevice.h"

#include <string_view>
#include <vector>

namespace {

DGKDeviceProfile& current() {
    static DGKDeviceProfile profile;
    return profile;
}

// The numeric parts of a version text, each as its digits without leading zeros, so that parts
// of any length compare without overflow.
std::vector<std::string> parts(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    // The <= lets an empty text or a trailing dot yield one empty part, which the trimming below
    // removes.
    while (i <= text.size()) {
        std::size_t dot = text.find('.', i);
        if (dot == std::string_view::npos) dot = text.size();
        std::string_view part = text.substr(i, dot - i);
        std::string digits;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            // Only zeros before the first other digit are dropped: "010" becomes "10" and "0"
            // becomes empty, like a missing part.
            if (digits.empty() && c == '0') continue;
            digits.push_back(c);
        }
        out.push_back(std::move(digits));
        i = dot + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

int compareDigits(const std::string& a, const std::string& b) {
    // Without leading zeros the longer number is the larger, so "10" beats "9" here; equal lengths
    // sort as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool DGKDevice::isPad() { return current().pad; }

int DGKDevice::compareVersions(const std::string& a, const std::string& b) {
    auto pa = parts(a), pb = parts(b);
    std::size_t n = std::max(pa.size(), pb.size());
    pa.resize(n);
    pb.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        if (int c = compareDigits(pa[i], pb[i])) return c;
    return 0;
}

int DGKDevice::versionCompare(const std::string& version) {
    return compareVersions(current().systemVersion, version);
}

const DGKDeviceProfile& DGKDevice::profile() { return current(); }
void DGKDevice::setProfile(DGKDeviceProfile profile) { current() = std::move(profile); }
void DGKDevice::resetProfile() { current() = DGKDeviceProfile{}; }
