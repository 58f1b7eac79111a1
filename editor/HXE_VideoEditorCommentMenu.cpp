/*
 * Slides a two-button panel in and out inside a clipping view. The outer view stays where its
 * owner puts it; only the inner content view moves, between the origin and a position just outside
 * the bounds. The orientation last set decides both the button layout and the slide direction, so
 * it has to be set before showing. Each show raises a counter that the end of a hide compares, to
 * tell whether it is still wanted.
 */
#include "editor/HXE_VideoEditorCommentMenu.h"

#include "host/HXEContext.h"
#include "platform/ui/Font.h"

namespace {
constexpr double kButtonLength = 66;  // a tool bar button's thickness
constexpr double kStrip = 1;          // of the panel along the top (landscape) or left (portrait)
constexpr double kShowLandscape = 0.25, kShowPortrait = 0.35, kHide = 0.35;
}  // namespace

HXE_VideoEditorCommentMenu::HXE_VideoEditorCommentMenu(ui::Rect frame) : ui::View(frame) {
    auto context = HXEContext::defaultContext();
    auto text = [&](const char* key) { return context ? context->localizedStringWithName(key) : std::string(); };
    auto image = [&](const char* name) { return context ? context->imageNamed(name) : nullptr; };

    // The panel is parked outside these bounds before and after a slide; without clipping it would
    // be visible there.
    setClipsToBounds(true);

    _contentView = ui::View::initWithFrame(bounds());
    _contentView->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.5));
    // The panel follows the menu's size when the owner changes the frame.
    _contentView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    addSubview(_contentView);

    const double W = frame.width();
    // The frames given here are only a first portrait arrangement; layoutSubviews replaces them.
    auto button = [&](ui::Rect at, const char* icon, const char* key) {
        auto b = HXE_ToolbarButtonItem::initWithFrame(at);
        b->titleLabel()->setFont(ui::Font::systemFontOfSize(12));
        b->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.35));
        b->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        b->setImage(image(icon), ui::ControlStateNormal);
        b->setTitle(text(key), ui::ControlStateNormal);
        _contentView->addSubview(b);
        return b;
    };
    _audioButton = button({0, 0, W, kButtonLength}, "Editor/AudioCommentIcon@2x.png", "BUTTON_COMMENT_AUDIO");
    const ui::Rect a = _audioButton->frame();
    _videoButton = button({0, a.y() + a.height(), W, kButtonLength}, "Editor/VideoCommentIcon@2x.png",
                          "BUTTON_COMMENT_VIDEO");
}

void HXE_VideoEditorCommentMenu::setInterfaceOrientation(ui::InterfaceOrientation orientation) {
    _interfaceOrientation = orientation;
    setNeedsLayout();
}

void HXE_VideoEditorCommentMenu::layoutSubviews() {
    ui::View::layoutSubviews();
    const double W = frame().width(), H = frame().height();
    if (ui::isLandscape(_interfaceOrientation)) {
        // A menu of 132 x 81 gives two buttons of 66 x 80, at x 0 and 66, below the 1-point strip.
        _audioButton->setFrame({0, kStrip, kButtonLength, H - kStrip});
        const ui::Rect a = _audioButton->frame();
        _videoButton->setFrame({a.x() + a.width(), kStrip, kButtonLength, H - kStrip});
    } else {
        // A menu of 81 x 132 gives two buttons of 80 x 66, at y 0 and 66, right of the strip.
        _audioButton->setFrame({kStrip, 0, W - kStrip, kButtonLength});
        const ui::Rect a = _audioButton->frame();
        _videoButton->setFrame({kStrip, a.y() + a.height(), W - kStrip, kButtonLength});
    }
}

void HXE_VideoEditorCommentMenu::showInView(const std::shared_ptr<ui::View>& view) {
    if (!view) return;
    ++_shows;
    view->addSubview(shared_from_this());
    const double W = frame().width(), H = frame().height();
    const ui::Size content = _contentView->frame().size;
    const bool landscape = ui::isLandscape(_interfaceOrientation);
    // Set outside the animation block, so the panel jumps to its starting place and only the move
    // to the origin is animated.
    _contentView->setFrame({landscape ? W : 0, landscape ? 0 : H, content.width, content.height});
    ui::View::beginAnimations("show");
    ui::View::setAnimationDuration(landscape ? kShowLandscape : kShowPortrait);
    _contentView->setFrame({0, 0, content.width, content.height});
    ui::View::commitAnimations();
}

void HXE_VideoEditorCommentMenu::hide() {
    const double W = frame().width(), H = frame().height();
    const ui::Size content = _contentView->frame().size;
    const bool landscape = ui::isLandscape(_interfaceOrientation);
    _contentView->setFrame({0, 0, content.width, content.height});
    // Needs a menu owned by a shared_ptr, as initWithFrame makes it. The weak reference keeps a
    // pending animation from prolonging the menu's life.
    std::weak_ptr<HXE_VideoEditorCommentMenu> weak =
        std::static_pointer_cast<HXE_VideoEditorCommentMenu>(shared_from_this());
    ui::View::beginAnimations("show");
    ui::View::setAnimationDuration(kHide);
    ui::View::setAnimationDelegate(weak);
    // A show that comes before the slide-out ends keeps the menu on screen.
    ui::View::setAnimationDidStopSelector([weak, shows = _shows](const std::string&, bool, void*) {
        auto self = weak.lock();
        if (self && self->_shows == shows) self->hideHandler();
    });
    _contentView->setFrame({landscape ? W : 0, landscape ? 0 : H, content.width, content.height});
    ui::View::commitAnimations();
}

void HXE_VideoEditorCommentMenu::hideHandler() { removeFromSuperview(); }
