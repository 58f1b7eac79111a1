#include "editor/HXE_VideoEditorViewProgressView.h"

#include "host/HXEContext.h"
#include "platform/ui/PanGestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHandle = 17;  // width of each trim handle, and the play head's inset
constexpr double kMinimumKept = 4;  // seconds that a handle drag always keeps

// Clamped to 0..1; a value that is not a number keeps `current`.
double fraction(double v, double current) {
    if (std::isnan(v)) return current;
    return std::clamp(v, 0.0, 1.0);
}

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

    built_ = true;
    updateMeasure();
}

HXE_VideoEditorViewProgressView::~HXE_VideoEditorViewProgressView() = default;

std::shared_ptr<HXE_VideoEditorViewProgressView> HXE_VideoEditorViewProgressView::initWithFrame(
    ui::Rect frame) {
    auto view = std::make_shared<HXE_VideoEditorViewProgressView>(frame);
    view->addGestureRecognizer(ui::PanGestureRecognizer::initWithTarget(
        view, &HXE_VideoEditorViewProgressView::panGestureRecognizerHandler));
    return view;
}

double HXE_VideoEditorViewProgressView::thumbWidth() const {
    return _thumbView ? _thumbView->frame().width() : 0;
}

// --- values ----------------------------------------------------------------------------------

void HXE_VideoEditorViewProgressView::setPlayedValue(double value) {
    playedValue_ = fraction(value, playedValue_);
    layoutThumb();
}

void HXE_VideoEditorViewProgressView::setStartValue(double value) {
    _trimView->setSelected(true);
    startValue_ = fraction(value, startValue_);
    layoutTrim();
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
    _limitWidth = duration_ > 0 ? kMinimumKept / duration_ * _thumbTotalWidth : _thumbTotalWidth;
    if (!std::isfinite(_limitWidth)) _limitWidth = _thumbTotalWidth;
}

void HXE_VideoEditorViewProgressView::setImages(ImageArray images) {
    images_ = std::move(images);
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

void HXE_VideoEditorViewProgressView::layoutTrim() {
    double x = startValue_ * _thumbTotalWidth;
    double right = endValue_ * _thumbTotalWidth + thumbWidth() + 2 * kHandle;
    _trimView->setFrame({x, 0, right - x, frame().height()});
}

void HXE_VideoEditorViewProgressView::layoutImages() {
    if (_imagesViewArray.empty()) return;
    double n = static_cast<double>(_imagesViewArray.size());
    double cell = std::max(0.0, (frame().width() - 10) / n);
    for (std::size_t i = 0; i < _imagesViewArray.size(); ++i)
        _imagesViewArray[i]->setFrame({5 + static_cast<double>(i) * cell, 0, cell, frame().height()});
}

// --- dragging --------------------------------------------------------------------------------

bool HXE_VideoEditorViewProgressView::isDragging() const {
    return _hasLeftTrimDrag || _hasRightTrimDrag || _hasThumbDrag || _hasTrimDrag;
}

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
    using D = HXE_VideoEditorViewProgressViewDelegate;
    const ui::Rect trim = _trimView->frame();
    const ui::Rect thumb = _thumbView->frame();
    const bool canTrim = duration_ > kMinimumKept;
    if (canTrim && x >= trim.x() && x <= trim.x() + kHandle) {
        _hasLeftTrimDrag = true;
        send(&D::progressViewLeftTrimBeginDrag);
        return Part::LeftTrim;
    }
    if (canTrim && x >= trim.x() + trim.width() - kHandle && x <= trim.x() + trim.width()) {
        _hasRightTrimDrag = true;
        send(&D::progressViewRightTrimBeginDrag);
        return Part::RightTrim;
    }
    if (x >= thumb.x() && x <= thumb.x() + thumb.width()) {
        _hasThumbDrag = true;
        send(&D::progressViewThumbBeginDrag);
        return Part::Thumb;
    }
    if (canTrim && x >= trim.x() && x <= trim.x() + trim.width()) {
        _hasTrimDrag = true;
        _startDragX = x;
        _startLeft = trim.x();
        send(&D::progressViewTrimBeginDrag);
        return Part::Trim;
    }
    return Part::None;
}

void HXE_VideoEditorViewProgressView::moveTo(double x) {
    const double T = _thumbTotalWidth;
    if (!(T > 0) || !std::isfinite(x)) return;  // no travel: nothing can move
    const double W = frame().width();
    const double t = thumbWidth();
    const ui::Rect trim = _trimView->frame();
    const double xt = trim.x(), wt = trim.width();
    switch (activePart()) {
    case Part::LeftTrim: {
        if (x < 0 || x > xt + wt - 2 * kHandle - t - _limitWidth) return;
        double v = x / T;
        setStartValue(v);
        setPlayedValue(v);
        break;
    }
    case Part::RightTrim: {
        if (x < xt + t + kHandle + _limitWidth || x > W - kHandle) return;
        double v = (x - t - kHandle) / T;
        setEndValue(v);
        setPlayedValue(v);
        break;
    }
    case Part::Thumb:
        if (x < xt + kHandle || x > xt + wt - kHandle - t) return;
        setPlayedValue((x - kHandle) / T);
        break;
    case Part::Trim: {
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

void HXE_VideoEditorViewProgressView::panGestureRecognizerHandler(ui::PanGestureRecognizer* recognizer) {
    if (!recognizer) return;
    const double x = recognizer->locationInView(this).x;
    switch (recognizer->state()) {
    case ui::GestureRecognizerState::Began:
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
        endDrag(activePart());
        break;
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
    hitTestPart(touches.front()->locationInView(this).x);
}

void HXE_VideoEditorViewProgressView::touchesMoved(const ui::TouchSet&, const ui::Event&) {}

void HXE_VideoEditorViewProgressView::touchesEnded(const ui::TouchSet&, const ui::Event&) {
    // A touch that lifts without a pan (a tap) moved nothing: its part is released silently.
    if (!panning_) clearDragFlags();
}

void HXE_VideoEditorViewProgressView::touchesCancelled(const ui::TouchSet&, const ui::Event&) {
    // The pan taking the touch over cancels it here; the pan then carries the drag.
    if (!panning_) clearDragFlags();
}
