#pragma once
#include "host/HostServices.h"
#include "platform/ui/ActionSheet.h"

#include <memory>
#include <string>

namespace sdk {

// The reference host's share sheet: copy the clip's page address, open it in the browser (when
// xdg-open is there), or cancel. The answer is 1 (succeeded) for a copy or a browser that
// xdg-open reports started (exit 0), 2 when it could not be started, 3 (cancelled); it comes
// once, on the main thread (for the browser, once xdg-open has answered). The sheet keeps
// itself until it has answered.
class ShareSheet : public ui::ActionSheetDelegate, public std::enable_shared_from_this<ShareSheet> {
public:
    static constexpr std::int64_t kSucceeded = 1, kFailed = 2, kCancelled = 3;

    static std::shared_ptr<ShareSheet> show(const std::string& title, std::optional<std::string> pageURL,
                                            host::ShareResultHandler handler);
    const std::shared_ptr<ui::ActionSheet>& sheet() const { return sheet_; }
    int copyIndex() const { return copy_; }
    int openIndex() const { return open_; }  // -1: no browser to open

    // Whether `url` may be handed to the browser: http(s) and plain printable characters only.
    static bool openable(const std::string& url);
    // xdg-open on the PATH, if any.
    static std::string browserOpener();

    void actionSheetClickedButtonAtIndex(ui::ActionSheet* sheet, int buttonIndex) override;
    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet* sheet, int buttonIndex) override;

private:
    void answer(std::int64_t state);

    std::shared_ptr<ShareSheet> self_;
    std::shared_ptr<ui::ActionSheet> sheet_;
    std::optional<std::string> url_;
    host::ShareResultHandler handler_;
    int copy_ = -1, open_ = -1;
    bool opening_ = false;  // xdg-open runs; its answer is to come
};

}  // namespace sdk
