#pragma once
#include "platform/ui/Pasteboard.h"

namespace demo {

// The desktop clipboard through SDL (needs SDL's video subsystem, which the window holds).
class SdlPasteboard : public ui::Pasteboard {
public:
    std::string string() const override;
    void setString(const std::string& text) override;
};

}  // namespace demo
