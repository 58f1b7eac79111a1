/*
 * Declares the controller behind one social window, from its opening to the close callback. The
 * static open() takes all the content at once and hands back a shared_ptr, so callers hold the
 * controller by shared ownership. The controller in turn shares ownership of the window and its
 * views, and the accessors expose these for reading.
 */
#pragma once
#include "platform/ui/Orientation.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class ImageView;
class Label;
class Window;
}  // namespace ui

namespace sdk {

// The social component's window: the user's avatar and name, and the clips they uploaded with
// their page addresses. Its close button hides it and runs the close callback, once.
class ProfileWindow : public ui::ViewController {
public:
    struct Clip {
        std::string title, pageURL;
    };
    static std::shared_ptr<ProfileWindow> open(std::string heading, std::string userName,
                                               std::optional<std::string> avatarURL, std::vector<Clip> clips,
                                               std::function<void()> onClose);
    ~ProfileWindow() override;

    void viewDidLoad() override;
    ui::StatusBarStyle preferredStatusBarStyle() const override { return ui::StatusBarStyle::LightContent; }
    void closeButtonClickHandler(ui::Button* sender);
    // The window pointer doubles as the open flag, so closing has to reset window_ for this to
    // turn false.
    bool isOpen() const { return window_ != nullptr; }

    // These accessors return references to the members themselves; copy the shared_ptr to keep a
    // view beyond this object's life.
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Label>& headingLabel() const { return headingLabel_; }
    const std::shared_ptr<ui::ImageView>& avatarView() const { return avatarView_; }
    const std::vector<std::shared_ptr<ui::Label>>& clipLabels() const { return clipLabels_; }
    const std::shared_ptr<ui::Window>& window() const { return window_; }

private:
    void restoreStatusBar();

    std::string heading_, userName_;
    // Optional, so that nothing saved stays distinct from every real style.
    std::optional<ui::StatusBarStyle> savedStatusBarStyle_;
    std::optional<std::string> avatarURL_;
    std::vector<Clip> clips_;
    std::function<void()> onClose_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ImageView> avatarView_;
    std::shared_ptr<ui::Label> nameLabel_, headingLabel_;
    std::vector<std::shared_ptr<ui::Label>> clipLabels_;
    std::shared_ptr<ui::Button> closeButton_;
};

}  // namespace sdk
