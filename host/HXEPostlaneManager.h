#pragma once
#include "host/HostServices.h"

#include <memory>
#include <optional>
#include <string>

// The host's share sheet.
class HXEPostlaneManager {
public:
    using ResultHandler = host::ShareResultHandler;

    // Opens the host's share sheet for the recording; the handler's second integer is the share
    // state (1 succeeded, 3 cancelled). Forwarded to the installed host.
    static void showShareActionSheet(std::shared_ptr<ui::View> sender,
                                     std::shared_ptr<ui::View> imageView,
                                     std::shared_ptr<HXERecording> recording,
                                     const std::string& text, std::optional<std::string> title,
                                     std::shared_ptr<ui::Image> image, std::optional<fnd::Url> url,
                                     ResultHandler resultHandler);
};
