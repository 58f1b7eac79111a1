/*
 * Passes a share request on to the host services; no sheet is built here, and the result handler
 * is not called here.
 */
#include "host/HXEPostlaneManager.h"

#include "host/Host.h"

void HXEPostlaneManager::showShareActionSheet(std::shared_ptr<ui::View> sender, std::shared_ptr<ui::View> imageView,
                                              std::shared_ptr<HXERecording> recording, const std::string& text,
                                              std::optional<std::string> title, std::shared_ptr<ui::Image> image,
                                              std::optional<fnd::Url> url, ResultHandler resultHandler) {
    // The by-value arguments are moved because nothing uses them afterwards. With no host
    // installed, the fallback drops the handler without calling it.
    host::services().showShareActionSheet(std::move(sender), std::move(imageView), std::move(recording), text,
                                          std::move(title), std::move(image), std::move(url),
                                          std::move(resultHandler));
}
