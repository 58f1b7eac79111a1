/*
 * Builds the three buttons once and gives them their places later. The constructor leaves each
 * button at a zero frame, so nothing shows until layoutSubviews has run; that pass reads the bar's
 * current size and the stored orientation. Changing the orientation only stores it and requests
 * such a pass.
 */
#include "editor/HXE_VideoEditorViewToolbar.h"

#include "host/DGKColor.h"
#include "host/HXEContext.h"
#include "platform/ui/Font.h"

namespace {
constexpr double kCommentButtonLength = 80;  // along the bar
constexpr double kSeparator = 1;             // the bar's own background shows through
}

HXE_VideoEditorViewToolbar::HXE_VideoEditorViewToolbar(ui::Rect frame) : ui::View(frame) {
    auto context = HXEContext::defaultContext();
    // Without a host context the titles are empty and the images null, but the buttons are still
    // made, because layoutSubviews uses all three unchecked.
    auto text = [&](const char* key) { return context ? context->localizedStringWithName(key) : std::string(); };
    auto image = [&](const char* name) { return context ? context->imageNamed(name) : nullptr; };

    setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));

    auto commentButton = [&](const char* key, const char* icon) {
        auto button = HXE_ToolbarButtonItem::initWithFrame(ui::RectZero);
        button->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.35));
        button->setTitle(text(key), ui::ControlStateNormal);
        button->setImage(image(icon), ui::ControlStateNormal);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        addSubview(button);
        return button;
    };
    _videoCommentButton = commentButton("BUTTON_COMMENT_VIDEO", "Editor/VideoCommentIcon@2x.png");
    _audioCommentButton = commentButton("BUTTON_COMMENT_AUDIO", "Editor/AudioCommentIcon@2x.png");

    // Built apart from the helper: it has its own colour and font size and carries no icon.
    _okButton = HXE_ToolbarButtonItem::initWithFrame(ui::RectZero);
    _okButton->setBackgroundColor(DGKColor::colorWithARGB(0xEE135FAC));
    _okButton->titleLabel()->setFont(ui::Font::systemFontOfSize(18));
    _okButton->setTitle(text("BUTTON_OK"), ui::ControlStateNormal);
    _okButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    addSubview(_okButton);
}

void HXE_VideoEditorViewToolbar::setInterfaceOrientation(ui::InterfaceOrientation orientation) {
    _interfaceOrientation = orientation;
    setNeedsLayout();
}

void HXE_VideoEditorViewToolbar::layoutSubviews() {
    ui::View::layoutSubviews();
    const double W = frame().width(), H = frame().height();
    // Each button is placed from the frame of the one before it, so the order of these steps
    // matters.
    if (ui::isLandscape(_interfaceOrientation)) {
        _videoCommentButton->setFrame({0, 0, W, kCommentButtonLength});
        ui::Rect v = _videoCommentButton->frame();
        _audioCommentButton->setFrame({0, v.y() + v.height() + kSeparator, W, kCommentButtonLength});
        ui::Rect a = _audioCommentButton->frame();
        // OK takes what the two fixed buttons leave. With H = 320 they cover 0 to 80 and 81 to
        // 161; OK starts at 162 and is 320 - 161 - 1 = 158 high, ending at the bar's edge.
        _okButton->setFrame({0, a.y() + a.height() + kSeparator, W, H - (a.y() + a.height()) - kSeparator});
    } else {
        _videoCommentButton->setFrame({0, 0, kCommentButtonLength, H});
        ui::Rect v = _videoCommentButton->frame();
        _audioCommentButton->setFrame({v.x() + v.width() + kSeparator, 0, kCommentButtonLength, H});
        ui::Rect a = _audioCommentButton->frame();
        // The same sum along the width: W = 480 puts OK at 162 with a width of 318.
        _okButton->setFrame({a.x() + a.width() + kSeparator, 0, W - (a.x() + a.width()) - kSeparator, H});
    }
}
