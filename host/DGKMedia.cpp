/*
 * Answers questions about the device's audio input and routes from the device profile, which is
 * read again on each call.
 */
#include "host/DGKMedia.h"

#include "host/DGKDevice.h"

#include <algorithm>

namespace {
constexpr const char* kKnownRoutes[] = {"AudioRouteHeadphonesAndMicrophone", "AudioRouteHeadsetInOut"};
}

bool DGKMedia::hasMicrophone() { return DGKDevice::profile().microphone; }

bool DGKMedia::hasAudioRouteWithType(const std::string& routeType) {
    // A name outside the known two fails here, even if the profile lists it.
    if (std::none_of(std::begin(kKnownRoutes), std::end(kKnownRoutes),
                     [&](const char* r) { return routeType == r; }))
        return false;
    const auto& routes = DGKDevice::profile().audioRoutes;
    return std::find(routes.begin(), routes.end(), routeType) != routes.end();
}
