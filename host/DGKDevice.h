#pragma once
#include "host/DGKDeviceProfile.h"

#include <string>

// Device class and system-version tests, answered from the device profile in force.
// Main thread only.
class DGKDevice {
public:
    static bool isPad();
    // Negative when the running system's version is lower than `version`, 0 when equal, positive
    // when higher. Versions compare numerically part by part ("7.10" > "7.9"); missing parts
    // count as 0 ("7" == "7.0.0"); a part's non-digit tail is ignored ("7.0b2" == "7.0").
    static int versionCompare(const std::string& version);

    // Compares two version texts by the rule above: -1, 0 or 1.
    static int compareVersions(const std::string& a, const std::string& b);

    static const DGKDeviceProfile& profile();
    static void setProfile(DGKDeviceProfile profile);
    // Back to the default profile (a phone on 14.0 with a microphone, a front camera and no
    // headset).
    static void resetProfile();
};
