#pragma once
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Autoresizing.h"
#include "platform/ui/Color.h"
#include "platform/ui/ContentMode.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class ViewController;
class Window;

enum class AnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// A rectangle of the retained view tree. Holds model values only; the renderer reads them (and
// the presentation values while an animation runs). Main thread only.
//
// Ownership: a superview owns its subviews; superview() and window() are back pointers that the
// owner keeps right, so they are valid while the view is attached. Views may add subviews in their
// constructors (no shared_from_this is needed for that).
class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    static std::shared_ptr<View> initWithFrame(Rect frame) { return std::make_shared<View>(frame); }

    // --- geometry (points) -------------------------------------------------------------------
    Rect frame() const { return frame_; }
    virtual void setFrame(Rect frame);
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point c);

    Point convertPointToView(Point p, const View* to) const;    // to none: window coordinates
    Point convertPointFromView(Point p, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;

    // --- hierarchy ---------------------------------------------------------------------------
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    Window* window() const;
    // The controller whose view this is, if any.
    ViewController* viewController() const { return controller_; }

    void addSubview(std::shared_ptr<View> view);
    void insertSubviewAtIndex(std::shared_ptr<View> view, std::size_t index);
    void insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOfView(const View* view) const;  // true for the view itself
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(std::int64_t tag);

    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // --- appearance --------------------------------------------------------------------------
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool h);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t t) { tag_ = t; }
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool e) { userInteraction_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }

    // --- autoresizing and layout -------------------------------------------------------------
    AutoresizingMask autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(AutoresizingMask m) { autoresizingMask_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // Marks the view; the layout pass runs on the main run loop after the current batch of work.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Runs the pending layout of this view and its subviews now (superviews first).
    void layoutIfNeeded();
    virtual void layoutSubviews();

    virtual Size sizeThatFits(Size size) const;  // default: the current bounds size
    void sizeToFit();

    // Asks for a redraw (the renderer draws every frame; kept for the platform's vocabulary).
    void setNeedsDisplay() {}

    // --- touches and hit testing -------------------------------------------------------------
    // Hidden views, views with alpha below 0.01 and views without user interaction are skipped
    // with their subviews; later subviews win; p is in this view's coordinates.
    virtual View* hitTest(Point p);
    virtual bool pointInside(Point p) const;

    // Default: pass to the superview (the platform's responder chain).
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // --- first responder ---------------------------------------------------------------------
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder if it is this view or inside it.
    bool endEditing(bool force);

    // --- begin/commit animations -------------------------------------------------------------
    // Inside a begin/commit block, changes of frame, bounds, center, alpha and background colour
    // take their model value at once and are recorded; the presentation values move from the old
    // to the new value on the run loop's clock over the duration. The did-stop action runs on the
    // run loop when delay + duration have passed (also when nothing changed), unless the delegate
    // set for the block has gone. Blocks nest; only the outermost commit starts them.
    using DidStop = std::function<void(const std::string& animationID, bool finished, void* context)>;
    static void beginAnimations(const std::string& animationID, void* context = nullptr);
    static void setAnimationDuration(double seconds);  // default 0.2
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(AnimationCurve curve);
    static void setAnimationDelegate(std::weak_ptr<void> delegate);
    static void setAnimationDidStopSelector(DidStop action);
    static void setAnimationWillStartSelector(std::function<void(const std::string&, void*)> action);
    static void commitAnimations();
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Block form over the same machinery; completion(finished) runs as the did-stop action.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});
    static void animateWithDuration(double duration, double delay,
                                    const std::function<void()>& animations,
                                    std::function<void(bool)> completion = {});

    // What is on screen now (the model value when nothing is animating).
    Rect presentationFrame() const;
    Rect presentationBounds() const;
    double presentationAlpha() const;
    Color presentationBackgroundColor() const;
    bool hasRunningAnimations() const;

    // --- accessibility -----------------------------------------------------------------------
    // What a screen reader says for the view (AccessibilityTree walks it). A value set here
    // wins; until then the class answers (a button is an element read by its title, a label by
    // its text, a plain view is walked through).
    bool isAccessibilityElement() const { return axElement_.value_or(defaultIsAccessibilityElement()); }
    void setIsAccessibilityElement(bool e) { axElement_ = e; }
    std::string accessibilityLabel() const { return axLabel_ ? *axLabel_ : defaultAccessibilityLabel(); }
    void setAccessibilityLabel(std::string label) { axLabel_ = std::move(label); }
    std::string accessibilityValue() const { return axValue_ ? *axValue_ : defaultAccessibilityValue(); }
    void setAccessibilityValue(std::string value) { axValue_ = std::move(value); }
    const std::string& accessibilityHint() const { return axHint_; }
    void setAccessibilityHint(std::string hint) { axHint_ = std::move(hint); }
    AccessibilityTraits accessibilityTraits() const { return axTraits_.value_or(defaultAccessibilityTraits()); }
    void setAccessibilityTraits(AccessibilityTraits traits) { axTraits_ = traits; }
    // A modal view hides its earlier siblings from the walk (what it covers).
    bool accessibilityViewIsModal() const { return axModal_; }
    void setAccessibilityViewIsModal(bool modal) { axModal_ = modal; }
    // Controls that fade out of sight while something plays, but must stay in reach of a
    // screen reader (a hidden view is never read).
    bool accessibilityReadWhenFaded() const { return axReadWhenFaded_; }
    void setAccessibilityReadWhenFaded(bool read) { axReadWhenFaded_ = read; }
    // Adjustable views step their value by one unit; activating is the reader's double tap and
    // answers whether anything happened.
    virtual void accessibilityIncrement() {}
    virtual void accessibilityDecrement() {}
    virtual bool accessibilityActivate() { return false; }
    // Parts that are read as elements of their own instead of the subviews (frames in this
    // view's bounds); none by default.
    virtual std::vector<AccessibilityElement> accessibilityElements() const { return {}; }

protected:
    // Subclasses that change their own content call this so a pending layout pass sees it.
    void invalidateLayoutPass() { setNeedsLayout(); }
    // The class's accessibility answers, until a setter overrides them.
    virtual bool defaultIsAccessibilityElement() const { return false; }
    virtual std::string defaultAccessibilityLabel() const { return {}; }
    virtual std::string defaultAccessibilityValue() const { return {}; }
    virtual AccessibilityTraits defaultAccessibilityTraits() const { return AccessibilityTraitNone; }
    bool hasAccessibilityLabel() const { return axLabel_.has_value(); }

private:
    friend class ViewController;
    friend class Window;
    friend class ViewAnimator;
    void attach(std::shared_ptr<View> view, std::size_t index);
    void detachChild(std::size_t index);
    void setWindowRecursive(Window* w);
    void boundsSizeChanged(Size oldSize);
    void layoutTree();

    Rect frame_, bounds_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    ViewController* controller_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::shared_ptr<Layer> layer_;
    Color backgroundColor_ = Color::clearColor();
    double alpha_ = 1;
    bool hidden_ = false;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool exclusiveTouch_ = false;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = false;
    std::optional<bool> axElement_;
    std::optional<std::string> axLabel_, axValue_;
    std::string axHint_;
    std::optional<AccessibilityTraits> axTraits_;
    bool axModal_ = false;
    bool axReadWhenFaded_ = false;
    bool inLayout_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    AutoresizingMask autoresizingMask_ = ViewAutoresizingNone;
    std::int64_t tag_ = 0;

public:
    struct PropertyAnimation;  // defined with the animator

private:
    std::vector<std::shared_ptr<PropertyAnimation>> animations_;  // running, read by presentation
};

}  // namespace ui
