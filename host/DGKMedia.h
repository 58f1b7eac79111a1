#pragma once
#include <string>

// Audio input and route tests, answered from the device profile (DGKDevice::profile()).
class DGKMedia {
public:
    static bool hasMicrophone();
    // routeType: "AudioRouteHeadphonesAndMicrophone" or "AudioRouteHeadsetInOut"; any other name
    // gives false.
    static bool hasAudioRouteWithType(const std::string& routeType);
};
