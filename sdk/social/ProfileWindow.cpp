/*
 * Shows a user's name, avatar and uploaded clips in a window of its own above the current one.
 * open fills in the fields, then makes the window, whose root view controller is this object;
 * viewDidLoad builds the views from those fields. The close button hides the window, lets go of
 * it, gives the status bar its earlier style back and then calls onClose_. The avatar's download
 * may end at any time, before or after the close.
 */
#include "sdk/social/ProfileWindow.h"

#include "host/DGKImage.h"
#include "host/DGKImageGetter.h"
#include "host/HXEContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/social/SocialText.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sdk {

std::shared_ptr<ProfileWindow> ProfileWindow::open(std::string heading, std::string userName,
                                                   std::optional<std::string> avatarURL, std::vector<Clip> clips,
                                                   std::function<void()> onClose) {
    // The fields are set before the window gets its root view controller, because viewDidLoad
    // reads them once and later changes to them would not reach the labels.
    auto p = std::make_shared<ProfileWindow>();
    p->heading_ = std::move(heading);
    p->userName_ = std::move(userName);
    p->avatarURL_ = std::move(avatarURL);
    p->clips_ = std::move(clips);
    p->onClose_ = std::move(onClose);
    p->window_ = ui::Window::initWithFrame(ui::Screen::mainScreen().bounds());
    // A level above the key window: the share window, stepped back one level while this is
    // open. It opened a level above whatever was key then, which is the editor's overlay when
    // the share screen opens from the editor's result.
    auto& app = ui::Application::sharedApplication();
    // Read before makeKeyAndVisible, after which the key window would be this one.
    const auto key = app.keyWindow();
    // The floor drops a fractional level: a key window at 2.5 puts this one at 3, as long as
    // WindowLevelNormal is not above 2. With no key window, or one below normal, it still goes
    // above normal.
    p->window_->setWindowLevel(std::max(ui::WindowLevelNormal, key ? std::floor(key->windowLevel()) : 0.0) + 1);
    p->window_->setRootViewController(p);
    // Light text over its near-black while it is open (preferredStatusBarStyle); what was
    // there before comes back at close.
    p->savedStatusBarStyle_ = app.statusBarStyle();
    app.setStatusBarStyle(p->preferredStatusBarStyle());
    p->window_->makeKeyAndVisible();
    // closeButton_ is made in viewDidLoad, so this has to come after the window has loaded the
    // view.
    p->closeButton_->addTarget(p, &ProfileWindow::closeButtonClickHandler, ui::ControlEventTouchUpInside);
    // The avatar as the share screens get it: downloaded, the default icon meanwhile.
    std::weak_ptr<ProfileWindow> weak = p;
    if (p->avatarURL_) {
        if (auto url = fnd::Url::URLWithString(*p->avatarURL_)) {
            DGKImageGetter::sharedInstance()->getImageWithURL(*url, [weak](std::shared_ptr<ui::Image> image, std::optional<HXEError>) {
                // The window may be gone when the image arrives, hence the weak pointer. A failed
                // download brings no image and leaves the default icon.
                if (auto self = weak.lock(); self && image) self->avatarView_->setImage(image);
            });
        }
    }
    return p;
}

// After closeButtonClickHandler both steps find nothing left to do. onClose_ is not called from
// here: only the close button reports a close.
ProfileWindow::~ProfileWindow() {
    if (window_) window_->setHidden(true);
    restoreStatusBar();
}

void ProfileWindow::restoreStatusBar() {
    // The saved style is taken out as it is used, so a second call does nothing and cannot
    // overwrite a style set since the close.
    if (auto style = std::exchange(savedStatusBarStyle_, std::nullopt)) ui::Application::sharedApplication().setStatusBarStyle(*style);
}

void ProfileWindow::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const ui::Rect b = view()->bounds();
    // Below the status bar, which stays shown over this window.
    const double top = ui::Application::sharedApplication().statusBarFrame().height();
    view()->setBackgroundColor(ui::Color::rgba(0.09, 0.10, 0.13, 1));
    view()->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);

    headingLabel_ = ui::Label::initWithFrame({16, top + 14, b.width() - 120, 24});
    headingLabel_->setText(heading_);
    headingLabel_->setFont(ui::Font::boldSystemFontOfSize(18));
    headingLabel_->setTextColor(ui::Color::whiteColor());
    view()->addSubview(headingLabel_);

    closeButton_ = ui::Button::initWithFrame({b.width() - 92, top + 10, 80, 32});
    closeButton_->setTitle(SocialText::named("BUTTON_CLOSE"), ui::ControlStateNormal);
    closeButton_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    closeButton_->setBackgroundColor(ui::Color::rgba(0.145, 0.506, 0.914, 0.9));
    closeButton_->layer()->setCornerRadius(6);
    closeButton_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    view()->addSubview(closeButton_);

    avatarView_ = ui::ImageView::initWithFrame({16, top + 52, 72, 72});
    if (auto ctx = HXEContext::defaultContext())
        avatarView_->setImage(DGKImage::scaleImage(ctx->imageNamed("Common/default_user_icon@2x.jpg"), {72, 72}));
    // Half of the 72 side makes the picture a circle; clipsToBounds is what cuts the image to it.
    avatarView_->layer()->setCornerRadius(36);
    avatarView_->setClipsToBounds(true);
    view()->addSubview(avatarView_);

    nameLabel_ = ui::Label::initWithFrame({104, top + 66, b.width() - 120, 28});
    nameLabel_->setText(userName_);
    nameLabel_->setFont(ui::Font::boldSystemFontOfSize(20));
    nameLabel_->setTextColor(ui::Color::whiteColor());
    view()->addSubview(nameLabel_);

    double y = top + 140;
    // Places one line at y and moves y down: 20 after a title, 26 after a page address, so a clip
    // takes 46.
    auto line = [&](const std::string& text, bool bold) {
        auto l = ui::Label::initWithFrame({16, y, b.width() - 32, 20});
        l->setText(text);
        l->setFont(bold ? ui::Font::boldSystemFontOfSize(14) : ui::Font::systemFontOfSize(12));
        l->setTextColor(bold ? ui::Color::whiteColor() : ui::Color::rgba(0.55, 0.75, 1, 1));
        l->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        view()->addSubview(l);
        y += bold ? 20 : 26;
        return l;
    };
    if (clips_.empty()) clipLabels_.push_back(line(SocialText::named("TEXT_NO_CLIPS_YET"), true));
    for (const auto& c : clips_) {
        // A clip is shown only if both its lines fit; the rest are left out. With a height of 320
        // and top at 20, y starts at 160 and three clips fit, as the fourth would end at 344.
        if (y + 46 > b.height()) break;
        clipLabels_.push_back(line(c.title, true));
        clipLabels_.push_back(line(c.pageURL, false));
    }
}

void ProfileWindow::closeButtonClickHandler(ui::Button*) {
    // A click that comes after the close finds no window and does nothing, so onClose_ is not run
    // twice.
    if (!window_) return;
    auto keep = shared_from_this();  // the window holds this screen; hiding must not end it mid-call
    window_->setHidden(true);
    window_->setRootViewController(nullptr);
    window_.reset();
    restoreStatusBar();
    // The callback runs last, with the window gone and the status bar restored, so it can open
    // another screen. It is moved out first, which also releases what it captured once this call
    // ends.
    if (auto close = std::move(onClose_)) {
        onClose_ = nullptr;
        close();
    }
}

}  // namespace sdk
