#pragma once
#include "host/IHovrexSocial.h"
#include "tests/support/CallLog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace testhost {

// The host's social component: records each opening ("social.openByTitle(<title>, <page>)")
// and closes when the test says so.
class ScriptedSocial : public IHovrexSocial {
public:
    explicit ScriptedSocial(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    struct Opening {
        std::optional<std::string> title;
        std::shared_ptr<void> userData;
        std::int64_t pageType = 0;
    };
    const std::optional<Opening>& lastOpening() const { return last_; }
    int openings() const { return openings_; }
    bool isOpen() const { return static_cast<bool>(onClose_); }
    // The user closes the social window: its close callback runs once. False when not open.
    bool close();

    void openByTitle(std::optional<std::string> title, std::shared_ptr<void> userData, std::int64_t pageType,
                     std::function<void()> onClose) override;

private:
    std::shared_ptr<CallLog> log_;
    std::optional<Opening> last_;
    std::function<void()> onClose_;
    int openings_ = 0;
};

}  // namespace testhost
