#pragma once
#include <string>
#include <vector>

// What the device is: the facts DGKDevice and DGKMedia answer from. A host sets the profile of
// the device it runs on at start; tests set the one their scenario needs.
struct DGKDeviceProfile {
    std::string systemVersion = "14.0";
    bool pad = false;
    bool microphone = true;
    // A camera on the screen's side, for a face commentary.
    bool frontCamera = true;
    // Kinds of device on the current audio route, such as "AudioRouteHeadphonesAndMicrophone"
    // or "AudioRouteHeadsetInOut".
    std::vector<std::string> audioRoutes;
};
