/*
 * Draws the trim strip and turns drags and accessibility steps into start, end and played
 * fractions of the clip. The fractions are the stored truth: setters clamp them and re-lay the
 * views, and updateMeasure rebuilds the frames from them after a size change. A touch or a pan's
 * start goes through hitTestPart, which arms one part's flag and tells the delegate; moveTo then
 * shifts whichever part activePart names, and endDrag disarms it and reports the end. Moves
 * themselves send nothing, so the owner reads the values from the view. Accessibility steps run
 * the same begin, move, end sequence, which must keep that order because moveTo acts on the armed
 * flag.
 */
#include "editor/HXE_VideoEditorViewProgressView.h"

#include "editor/HXE_VideoEditorViewTopbar.h"
#include "host/HXEContext.h"
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHandle = HXE_VideoEditorViewProgressView::kHandleWidth;
constexpr double kMinimumKept = 4;  // seconds that a handle drag always keeps

// Clamped to 0..1; a value that is not a number keeps `current`.
double fraction(double v, double current) {
    // Tested first because std::clamp passes a NaN through. Infinities need no test: they clamp to
    // 0 or 1, just as 1.3 becomes 1.
    if (std::isnan(v)) return current;
    return std::clamp(v, 0.0, 1.0);
}

// A missing image stays none, so a strip without its artwork still builds and lays out.
std::shared_ptr<ui::Image> stretchable(const std::shared_ptr<ui::Image>& image) {
    return image ? image->stretchableImageWithLeftCapWidth(18, 15) : nullptr;
}

}  // namespace

HXE_VideoEditorViewProgressView::HXE_VideoEditorViewProgressView(ui::Rect frame) : ui::View(frame) {
    endValue_ = 1;
    _imagesViewArray.clear();

    _backgroundContainer = std::make_shared<ui::View>(bounds());
    _backgroundContainer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                              ui::ViewAutoresizingFlexibleHeight);
    addSubview(_backgroundContainer);

    auto context = HXEContext::defaultContext();
    auto image = [&](const char* name) { return context ? context->imageNamed(name) : nullptr; };

    // A button serves as the trim frame because it swaps its background by state: the setters
    // select it to show the green image. Its own interaction is off; dragging is handled by this
    // view.
    _trimView = std::make_shared<ui::Button>(bounds(), ui::ButtonType::Custom);
    _trimView->setUserInteractionEnabled(false);
    _trimView->setBackgroundImage(stretchable(image("Editor/TrimBar@2x.png")), ui::ControlStateNormal);
    auto green = stretchable(image("Editor/GreenTrimBar@2x.png"));
    _trimView->setBackgroundImage(green, ui::ControlStateSelected);
    _trimView->setBackgroundImage(green, ui::ControlStateHighlighted);
    _trimView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    addSubview(_trimView);

    auto slider = image("MediaPlayer/SliderIcon@2x.png");
    _thumbView = std::make_shared<ui::ImageView>();
    _thumbView->setImage(slider);
    // The play head keeps the image's own width; a missing image gives a zero-width head.
    double t = slider ? slider->size().width : 0;
    _thumbView->setFrame({kHandle, 0, t, frame.height()});
    addSubview(_thumbView);

    // Set only once the subviews exist, since setFrame and the layout methods dereference them.
    // The updateMeasure call that follows gives the first real layout, with the trim frame
    // spanning the full width.
    built_ = true;
    updateMeasure();
}

HXE_VideoEditorViewProgressView::~HXE_VideoEditorViewProgressView() = default;

// The recogniser is attached here because it takes the view as a shared pointer, which does not
// exist yet inside the constructor. A view made by the constructor alone therefore has no pan to
// move its parts.
std::shared_ptr<HXE_VideoEditorViewProgressView> HXE_VideoEditorViewProgressView::initWithFrame(
    ui::Rect frame) {
    auto view = std::make_shared<HXE_VideoEditorViewProgressView>(frame);
    view->addGestureRecognizer(ui::PanGestureRecognizer::initWithTarget(
        view, &HXE_VideoEditorViewProgressView::panGestureRecognizerHandler));
    return view;
}

// The play head's width is kept only in its frame, and layoutThumb hands the same width back.
// Setting another width there would shift the scale of the whole strip at the next updateMeasure.
double HXE_VideoEditorViewProgressView::thumbWidth() const {
    return _thumbView ? _thumbView->frame().width() : 0;
}

// --- values ----------------------------------------------------------------------------------

void HXE_VideoEditorViewProgressView::setPlayedValue(double value) {
    playedValue_ = fraction(value, playedValue_);
    layoutThumb();
}

// Only the 0..1 range is enforced here, not the order of start and end; for drags, travel keeps
// the two apart.
void HXE_VideoEditorViewProgressView::setStartValue(double value) {
    _trimView->setSelected(true);
    startValue_ = fraction(value, startValue_);
    layoutTrim();
    // The frame counts as untrimmed when both ends lie within 5 percent of the clip's ends. Start
    // 0.03 with end 0.97 drops the selected look; start 0.06 keeps it, whatever the end.
    if (startValue_ <= 0.05 && endValue_ >= 0.95) _trimView->setSelected(false);
}

void HXE_VideoEditorViewProgressView::setEndValue(double value) {
    _trimView->setSelected(true);
    endValue_ = fraction(value, endValue_);
    layoutTrim();
    if (startValue_ <= 0.05 && endValue_ >= 0.95) _trimView->setSelected(false);
}

void HXE_VideoEditorViewProgressView::setDuration(double seconds) {
    // Anything but a finite, non-negative length counts as an unknown (zero) duration.
    duration_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // Four seconds expressed in points of travel: with 56 seconds and a travel of 280 points, 4 /
    // 56 * 280 = 20. An unknown duration makes the limit the whole travel.
    _limitWidth = duration_ > 0 ? kMinimumKept / duration_ * _thumbTotalWidth : _thumbTotalWidth;
    // A tiny positive duration can overflow the division to infinity, and infinity times zero
    // travel is NaN; both fall back to the whole travel.
    if (!std::isfinite(_limitWidth)) _limitWidth = _thumbTotalWidth;
}

void HXE_VideoEditorViewProgressView::setImages(ImageArray images) {
    images_ = std::move(images);
    // The old cells must leave the container before the array forgets them, or they would stay
    // visible under the new thumbnails.
    for (auto& view : _imagesViewArray) view->removeFromSuperview();
    _imagesViewArray.clear();
    for (auto& image : images_) {
        auto cell = std::make_shared<ui::ImageView>();
        cell->setImage(image);
        cell->setContentMode(ui::ContentMode::ScaleToFill);
        _imagesViewArray.push_back(cell);
        _backgroundContainer->addSubview(cell);
    }
    layoutImages();
}

// --- layout ----------------------------------------------------------------------------------

void HXE_VideoEditorViewProgressView::setFrame(ui::Rect frame) {
    ui::View::setFrame(frame);
    if (!built_) return;
    if (!images_.empty()) layoutImages();
    updateMeasure();
}

void HXE_VideoEditorViewProgressView::updateMeasure() {
    // The distance the play head's left edge can cover between the two handles: a 334-point strip
    // with a 20-point head gives 334 - 34 - 20 = 280. It comes first because each call below
    // scales by it. A very narrow strip makes it zero or negative, and then moveTo and adjust
    // refuse to act.
    _thumbTotalWidth = frame().width() - 2 * kHandle - thumbWidth();
    setDuration(duration_);  // recomputes the 4-second width for the new travel
    setPlayedValue(playedValue_);
    setStartValue(startValue_);
    setEndValue(endValue_);
}

void HXE_VideoEditorViewProgressView::layoutThumb() {
    _thumbView->setFrame(
        {kHandle + playedValue_ * _thumbTotalWidth, 0, thumbWidth(), frame().height()});
}

// The frame is wider than the kept range by the play head and both handles, so the head fits
// between the handles at either end. With travel 280 and a 20-point head, 0.25 to 0.75 gives x =
// 70 and right = 210 + 20 + 34 = 264. A head at 0.75 then spans 227 to 247, touching the right
// handle.
void HXE_VideoEditorViewProgressView::layoutTrim() {
    double x = startValue_ * _thumbTotalWidth;
    double right = endValue_ * _thumbTotalWidth + thumbWidth() + 2 * kHandle;
    _trimView->setFrame({x, 0, right - x, frame().height()});
}

void HXE_VideoEditorViewProgressView::layoutImages() {
    if (_imagesViewArray.empty()) return;
    double n = static_cast<double>(_imagesViewArray.size());
    // Five points stay free at each end: 12 images in 334 points get 27 points each, the second
    // starting at 32. The floor of 0 avoids negative widths in a strip narrower than 10 points.
    double cell = std::max(0.0, (frame().width() - 10) / n);
    for (std::size_t i = 0; i < _imagesViewArray.size(); ++i)
        _imagesViewArray[i]->setFrame({5 + static_cast<double>(i) * cell, 0, cell, frame().height()});
}

// --- dragging --------------------------------------------------------------------------------

bool HXE_VideoEditorViewProgressView::isDragging() const {
    return _hasLeftTrimDrag || _hasRightTrimDrag || _hasThumbDrag || _hasTrimDrag;
}

// Several flags can be set at once, because the touch and the pan's start each run a hit test and
// the finger may have moved between them. The order here decides which part wins, handles first.
HXE_VideoEditorViewProgressView::Part HXE_VideoEditorViewProgressView::activePart() const {
    if (_hasLeftTrimDrag) return Part::LeftTrim;
    if (_hasRightTrimDrag) return Part::RightTrim;
    if (_hasThumbDrag) return Part::Thumb;
    if (_hasTrimDrag) return Part::Trim;
    return Part::None;
}

void HXE_VideoEditorViewProgressView::clearDragFlags() {
    _hasLeftTrimDrag = _hasRightTrimDrag = _hasThumbDrag = _hasTrimDrag = false;
}

void HXE_VideoEditorViewProgressView::send(
    void (HXE_VideoEditorViewProgressViewDelegate::*op)(HXE_VideoEditorViewProgressView*)) {
    // Held for the call: the delegate may drop its last other reference inside it.
    if (auto d = delegate_.lock()) ((*d).*op)(this);
}

HXE_VideoEditorViewProgressView::Part HXE_VideoEditorViewProgressView::hitTestPart(double x) {
    const ui::Rect trim = _trimView->frame();
    const ui::Rect thumb = _thumbView->frame();
    // A clip of 4 seconds or less, or of unknown length, has nothing to trim, so only the play
    // head can be grabbed.
    const bool canTrim = duration_ > kMinimumKept;
    Part part = Part::None;
    // Handles are tested before the play head and the window last, since the window's range
    // contains the others. At start 0 with the head at 0, x = 17 lies on both the handle and the
    // head, and the handle takes it.
    if (canTrim && x >= trim.x() && x <= trim.x() + kHandle) {
        part = Part::LeftTrim;
    } else if (canTrim && x >= trim.x() + trim.width() - kHandle && x <= trim.x() + trim.width()) {
        part = Part::RightTrim;
    } else if (x >= thumb.x() && x <= thumb.x() + thumb.width()) {
        part = Part::Thumb;
    } else if (canTrim && x >= trim.x() && x <= trim.x() + trim.width()) {
        part = Part::Trim;
        // The window moves relative to where it was grabbed, so both the finger's position and the
        // frame's left edge are recorded. The other parts follow the finger's absolute position
        // and need neither.
        _startDragX = x;
        _startLeft = trim.x();
    }
    beginDrag(part);
    return part;
}

// The flag is set before the callback, so isDragging is already true when the delegate hears of
// the drag.
void HXE_VideoEditorViewProgressView::beginDrag(Part part) {
    using D = HXE_VideoEditorViewProgressViewDelegate;
    switch (part) {
    case Part::LeftTrim: _hasLeftTrimDrag = true; send(&D::progressViewLeftTrimBeginDrag); break;
    case Part::RightTrim: _hasRightTrimDrag = true; send(&D::progressViewRightTrimBeginDrag); break;
    case Part::Thumb: _hasThumbDrag = true; send(&D::progressViewThumbBeginDrag); break;
    case Part::Trim: _hasTrimDrag = true; send(&D::progressViewTrimBeginDrag); break;
    case Part::None: break;
    }
}

// Limits are in the same coordinates as positionFor: the left edge of the handle or head. With
// travel 280, end 1 and a 20-point limit, the left handle stops at 260, which is second 52 of 56.
// The head is held between the handles. The window has no entry of its own because moveTo clamps
// it instead.
std::pair<double, double> HXE_VideoEditorViewProgressView::travel(Part part) const {
    const double W = frame().width();
    const double t = thumbWidth();
    const ui::Rect trim = _trimView->frame();
    const double xt = trim.x(), wt = trim.width();
    switch (part) {
    case Part::LeftTrim: return {0, xt + wt - 2 * kHandle - t - _limitWidth};
    case Part::RightTrim: return {xt + t + kHandle + _limitWidth, W - kHandle};
    case Part::Thumb: return {xt + kHandle, xt + wt - kHandle - t};
    case Part::Trim:
    case Part::None: break;
    }
    return {0, W};
}

// The inverse of the divisions in moveTo; the offsets must match there and in travel, or an
// accessibility step would land on a different fraction than it asked for.
double HXE_VideoEditorViewProgressView::positionFor(Part part, double value) const {
    const double x = value * _thumbTotalWidth;
    switch (part) {
    case Part::RightTrim: return x + thumbWidth() + kHandle;
    case Part::Thumb: return x + kHandle;
    default: return x;
    }
}

void HXE_VideoEditorViewProgressView::moveTo(double x) {
    const double T = _thumbTotalWidth;
    if (!(T > 0) || !std::isfinite(x)) return;  // no travel: nothing can move
    const double W = frame().width();
    const double t = thumbWidth();
    const ui::Rect trim = _trimView->frame();
    // Taken before the setters run, because setStartValue re-lays the frame and changes its width
    // while the end is still the old one.
    const double wt = trim.width();
    const Part part = activePart();
    if (part == Part::LeftTrim || part == Part::RightTrim || part == Part::Thumb) {
        const auto [lo, hi] = travel(part);
        if (x < lo || x > hi) return;  // a move past a limit is dropped whole
    }
    switch (part) {
    case Part::LeftTrim: {
        double v = x / T;
        setStartValue(v);
        // The play head follows the edge being trimmed, which also keeps it inside the kept range.
        setPlayedValue(v);
        break;
    }
    case Part::RightTrim: {
        double v = (x - t - kHandle) / T;
        setEndValue(v);
        setPlayedValue(v);
        break;
    }
    case Part::Thumb:
        setPlayedValue((x - kHandle) / T);
        break;
    case Part::Trim: {
        // The window keeps its width and stops at the strip's ends rather than dropping the move.
        // A 194-point frame grabbed at 150 with its left edge at 70, then dragged to 200, goes to
        // 120. With travel 280 and a 20-point head that gives start 120 / 280 and end 260 / 280,
        // still half the clip.
        double left = _startLeft + (x - _startDragX);
        if (left < 0)
            left = 0;
        else if (left > W - wt)
            left = W - wt;
        double s = left / T;
        double e = (left + wt - t - 2 * kHandle) / T;
        setStartValue(s);
        setPlayedValue(s);
        setEndValue(e);
        break;
    }
    case Part::None:
        break;
    }
}

void HXE_VideoEditorViewProgressView::endDrag(Part part) {
    using D = HXE_VideoEditorViewProgressViewDelegate;
    // Every flag goes, so a part touched on the way cannot stay armed for the next drag.
    clearDragFlags();
    switch (part) {
    case Part::LeftTrim: send(&D::progressViewLeftTrimEndDrag); break;
    case Part::RightTrim: send(&D::progressViewRightTrimEndDrag); break;
    case Part::Thumb: send(&D::progressViewThumbEndDrag); break;
    case Part::Trim: send(&D::progressViewTrimEndDrag); break;
    case Part::None: break;
    }
}

// --- accessibility ---------------------------------------------------------------------------

void HXE_VideoEditorViewProgressView::adjust(Part part, double seconds) {
    // A step goes through the same begin, move and end as a finger's drag, so the owner hears
    // exactly what it hears for a drag; a step past a limit stops at the limit.
    if (panning_ || isDragging() || !(duration_ > 0) || !(_thumbTotalWidth > 0)) return;
    // Trim steps follow the same 4-second rule as hitTestPart; the play head can be stepped in
    // shorter clips too.
    if (part != Part::Thumb && !(duration_ > kMinimumKept)) return;
    const double from = part == Part::LeftTrim ? startValue_ : part == Part::RightTrim ? endValue_ : playedValue_;
    const auto [lo, hi] = travel(part);
    // The range is empty when the handles already stand closer than the limit allows, and
    // std::clamp requires its bounds in order.
    if (!(lo <= hi)) return;
    // With 56 seconds over 280 points, one second is 5 points. A start handle at 257.5 with its
    // limit at 260 is asked to go to 262.5 and lands on 260, so moveTo accepts it.
    const double x = std::clamp(positionFor(part, from + seconds / duration_), lo, hi);
    // A step that would not move the part sends no callbacks at all; the tolerance absorbs
    // rounding.
    if (std::abs(x - positionFor(part, from)) < 1e-9) return;
    beginDrag(part);
    moveTo(x);
    endDrag(part);
}

std::vector<ui::AccessibilityElement> HXE_VideoEditorViewProgressView::accessibilityElements() const {
    auto context = HXEContext::defaultContext();
    auto text = [&](const char* key) { return context ? context->localizedStringWithName(key) : std::string(key); };
    const std::string hint = text("ACCESSIBILITY_ADJUST_HINT");
    const ui::Rect trim = _trimView->frame();
    const double h = bounds().height();
    // The actions hold the view weakly, so elements kept by a caller neither extend its life nor
    // reach it after it is gone. If no shared pointer owns the view, this is empty and the actions
    // do nothing.
    std::weak_ptr<HXE_VideoEditorViewProgressView> weak =
        std::static_pointer_cast<HXE_VideoEditorViewProgressView>(
            std::const_pointer_cast<ui::View>(weak_from_this().lock()));
    auto element = [&](const char* key, double value, ui::Rect frame, Part part) {
        ui::AccessibilityElement e;
        e.label = text(key);
        // The fraction is spoken as whole seconds: 0.5 of 56 seconds gives 28.
        e.value = HXE_VideoEditorViewTopbar::spokenText(std::round(value * duration_));
        e.hint = hint;
        e.traits = ui::AccessibilityTraitAdjustable;
        e.frame = frame;
        e.increment = [weak, part] {
            if (auto self = weak.lock()) self->adjust(part, 1);
        };
        e.decrement = [weak, part] {
            if (auto self = weak.lock()) self->adjust(part, -1);
        };
        return e;
    };
    return {element("ACCESSIBILITY_TRIM_START", startValue_, {trim.x(), 0, kHandle, h}, Part::LeftTrim),
            element("ACCESSIBILITY_PLAY_HEAD", playedValue_, _thumbView->frame(), Part::Thumb),
            element("ACCESSIBILITY_TRIM_END", endValue_, {trim.maxX() - kHandle, 0, kHandle, h}, Part::RightTrim)};
}

void HXE_VideoEditorViewProgressView::panGestureRecognizerHandler(ui::PanGestureRecognizer* recognizer) {
    if (!recognizer) return;
    const double x = recognizer->locationInView(this).x;
    switch (recognizer->state()) {
    case ui::GestureRecognizerState::Began:
        // Set before the touch is handed over, since touchesCancelled would otherwise clear the
        // part that the pan is about to drag.
        panning_ = true;
        hitTestPart(x);
        break;
    case ui::GestureRecognizerState::Changed:
        moveTo(x);
        break;
    case ui::GestureRecognizerState::Ended:
    case ui::GestureRecognizerState::Cancelled:
        // A cancelled pan may already have moved the trim: its end callback lets the owner keep
        // what the strip shows.
        panning_ = false;
        // The active part is read as the argument, before endDrag clears the flags. If nothing was
        // armed it is None and no callback goes out.
        endDrag(activePart());
        break;
    // Unlike a cancelled pan, a failed one is released without an end callback.
    case ui::GestureRecognizerState::Failed:
        panning_ = false;
        clearDragFlags();
        break;
    case ui::GestureRecognizerState::Possible:
        break;
    }
}

void HXE_VideoEditorViewProgressView::touchesBegan(const ui::TouchSet& touches, const ui::Event&) {
    if (touches.empty()) return;
    // A new touch starts afresh: whatever an earlier tap or lost pan left armed is dropped.
    if (!panning_) clearDragFlags();
    // Arms the part and tells the delegate at touch-down, before the pan has recognised any
    // movement.
    hitTestPart(touches.front()->locationInView(this).x);
}

// Movement is taken from the pan's Changed state alone.
void HXE_VideoEditorViewProgressView::touchesMoved(const ui::TouchSet&, const ui::Event&) {}

void HXE_VideoEditorViewProgressView::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    // A touch that lifts without a pan (a tap) moved nothing: its part is released silently.
    if (!panning_) clearDragFlags();
}

void HXE_VideoEditorViewProgressView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    // The pan taking the touch over cancels it here; the pan then carries the drag.
    if (!panning_) clearDragFlags();
}
