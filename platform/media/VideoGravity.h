#pragma once
#include <string_view>

namespace av {

// How a video picture fills a layer's bounds; layers and players take these strings.
inline constexpr std::string_view AVLayerVideoGravityResize = "AVLayerVideoGravityResize";
inline constexpr std::string_view AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr std::string_view AVLayerVideoGravityResizeAspectFill =
    "AVLayerVideoGravityResizeAspectFill";

}  // namespace av
