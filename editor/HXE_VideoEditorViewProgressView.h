#pragma once
#include "editor/HXE_VideoEditorViewProgressViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <memory>
#include <utility>
#include <vector>

namespace ui {
class PanGestureRecognizer;
}

// The editor's timeline: thumbnails, a trim frame with two 17-point handles and a play head.
// Positions are fractions of the clip (0..1). Dragging keeps at least 4 seconds between the
// handles; a move that would break a limit is dropped whole. Main thread only.
//
// Bad input never reaches a frame: a fraction that is not a number leaves the stored value as it
// was, and a duration that is not a positive finite number counts as 0 (no trim drag can start).
class HXE_VideoEditorViewProgressView : public ui::View {
public:
    using ImageArray = std::vector<std::shared_ptr<ui::Image>>;
    // Width of each trim handle, and the play head's inset from either end.
    static constexpr double kHandleWidth = 17;

    explicit HXE_VideoEditorViewProgressView(ui::Rect frame);
    ~HXE_VideoEditorViewProgressView() override;
    // Builds the view and attaches its pan recogniser (which needs a weak self).
    static std::shared_ptr<HXE_VideoEditorViewProgressView> initWithFrame(ui::Rect frame);

    double playedValue() const { return playedValue_; }
    void setPlayedValue(double value);
    double startValue() const { return startValue_; }
    void setStartValue(double value);
    double endValue() const { return endValue_; }
    void setEndValue(double value);

    std::shared_ptr<HXE_VideoEditorViewProgressViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<HXE_VideoEditorViewProgressViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    double duration() const { return duration_; }
    void setDuration(double seconds);
    const ImageArray& images() const { return images_; }
    void setImages(ImageArray images);

    void setFrame(ui::Rect frame) override;
    // Recomputes the play head's travel and the 4-second width, then re-lays the play head and the
    // trim frame from the stored fractions.
    void updateMeasure();

    void panGestureRecognizerHandler(ui::PanGestureRecognizer* recognizer);
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // Parts, for the owner's layout checks and tests.
    const std::shared_ptr<ui::ImageView>& thumbView() const { return _thumbView; }
    const std::shared_ptr<ui::Button>& trimView() const { return _trimView; }
    const std::shared_ptr<ui::View>& backgroundContainer() const { return _backgroundContainer; }
    const std::vector<std::shared_ptr<ui::ImageView>>& imagesViewArray() const { return _imagesViewArray; }
    double thumbTotalWidth() const { return _thumbTotalWidth; }
    double limitWidth() const { return _limitWidth; }
    // True while any part is being dragged.
    bool isDragging() const;

    // Trim start, play head and trim end, each adjustable by a second at a time.
    std::vector<ui::AccessibilityElement> accessibilityElements() const override;

private:
    enum class Part { None, LeftTrim, RightTrim, Thumb, Trim };
    Part hitTestPart(double x);
    void beginDrag(Part part);
    // The positions a drag of the part may reach; a move beyond them is dropped.
    std::pair<double, double> travel(Part part) const;
    // Where the part stands at a fraction of the clip.
    double positionFor(Part part, double value) const;
    // One accessibility step of `seconds` along the clip.
    void adjust(Part part, double seconds);
    Part activePart() const;
    void moveTo(double x);
    void endDrag(Part part);
    void clearDragFlags();
    void layoutTrim();
    void layoutThumb();
    void layoutImages();
    double thumbWidth() const;
    void send(void (HXE_VideoEditorViewProgressViewDelegate::*op)(HXE_VideoEditorViewProgressView*));

    std::shared_ptr<ui::ImageView> _thumbView;
    std::shared_ptr<ui::Button> _trimView;
    std::shared_ptr<ui::View> _backgroundContainer;
    std::vector<std::shared_ptr<ui::ImageView>> _imagesViewArray;
    bool _hasLeftTrimDrag = false;
    bool _hasRightTrimDrag = false;
    bool _hasThumbDrag = false;
    bool _hasTrimDrag = false;
    double _thumbTotalWidth = 0;
    double _limitWidth = 0;
    double _startDragX = 0;
    double _startLeft = 0;
    double playedValue_ = 0;
    double startValue_ = 0;
    double endValue_ = 1;
    std::weak_ptr<HXE_VideoEditorViewProgressViewDelegate> delegate_;
    double duration_ = 0;
    ImageArray images_;
    bool panning_ = false;  // the pan recogniser has begun and not yet finished
    bool built_ = false;    // construction done: frame changes may re-lay
};
