#pragma once
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

enum class ButtonType { Custom = 0, System = 1 };

enum class ContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class ContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

// A push button. Title, title colour, image and background image are kept per state; a state
// without its own value uses the normal state's. Its subviews are the image view and then the
// title label (kept in step with the current state); the renderer draws the current background
// image over backgroundRectForBounds under them.
class Button : public Control {
public:
    explicit Button(Rect frame = {}, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> initWithFrame(Rect frame) {
        return std::make_shared<Button>(frame);
    }

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, ControlState state);
    std::string titleForState(ControlState state) const;
    void setTitleColor(Color color, ControlState state);
    Color titleColorForState(ControlState state) const;  // white for a custom button by default
    void setImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> backgroundImageForState(ControlState state) const;

    std::string currentTitle() const { return titleForState(state()); }
    Color currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets i);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets i);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets i);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    bool adjustsImageWhenHighlighted() const { return adjustsHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsHighlighted_ = a; }
    bool adjustsImageWhenDisabled() const { return adjustsDisabled_; }
    void setAdjustsImageWhenDisabled(bool a) { adjustsDisabled_ = a; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool s) { showsTouch_ = s; }

    // Layout geometry (bounds coordinates); subclasses override to move the image or title.
    virtual Rect backgroundRectForBounds(const Rect& bounds) const;
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& contentRect) const;
    virtual Rect imageRectForContentRect(const Rect& contentRect) const;

    void layoutSubviews() override;
    // Image and title side by side plus the content insets.
    Size sizeThatFits(Size size) const override;

protected:
    void stateDidChange() override;
    // An element read by its current title (an image-only button needs a label set).
    bool defaultIsAccessibilityElement() const override { return true; }
    std::string defaultAccessibilityLabel() const override { return currentTitle(); }
    AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    struct PerState {
        std::optional<std::string> title;
        std::optional<Color> titleColor;
        std::shared_ptr<Image> image, backgroundImage;
    };
    const PerState* find(ControlState state) const;
    // The title's size; with a fitting title label, as fitted into `limit`.
    Size titleSize(Size limit = {}) const;
    void updateContent();

    ButtonType type_;
    std::map<ControlState, PerState> states_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    bool adjustsHighlighted_ = true, adjustsDisabled_ = true, showsTouch_ = false;
};

}  // namespace ui
