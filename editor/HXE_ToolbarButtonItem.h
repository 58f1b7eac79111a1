#pragma once
#include "platform/ui/Button.h"

#include <memory>
#include <string>

// A button that draws its image centred above its title, with a 5-point gap, the pair centred
// vertically; the title spans the full width, its text centred.
class HXE_ToolbarButtonItem : public ui::Button {
public:
    explicit HXE_ToolbarButtonItem(ui::Rect frame = {});
    static std::shared_ptr<HXE_ToolbarButtonItem> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_ToolbarButtonItem>(frame);
    }

    void setFrame(ui::Rect frame) override;
    // Sets the title and primes the title rectangle with what the text needs in the current bounds.
    void setTitle(const std::string& title, ui::ControlState state);

    ui::Rect imageRectForContentRect(const ui::Rect& contentRect) const override;
    ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;

    // The rectangles last computed.
    ui::Rect imageRect() const { return _imageRect; }
    ui::Rect titleRect() const { return _titleRect; }

private:
    double titleHeightFor(const ui::Rect& contentRect) const;
    void compute(const ui::Rect& contentRect) const;

    // Caches written by the const layout queries of the button.
    mutable ui::Rect _imageRect;
    mutable ui::Rect _titleRect;
};
