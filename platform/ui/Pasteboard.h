#pragma once
#include <string>

namespace ui {

// The system clipboard for text, as the text view copies to and pastes from it. A host installs
// its own (the desktop clipboard) on the application; without one the application keeps an
// in-process board.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual std::string string() const = 0;
    virtual void setString(const std::string& text) = 0;
};

// The board the application keeps when no host board is installed.
class MemoryPasteboard : public Pasteboard {
public:
    std::string string() const override { return text_; }
    void setString(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

}  // namespace ui
