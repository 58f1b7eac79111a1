// Placement of the bars, rotation and the control panel.
#include "editor/HXEVideoEditorViewController.h"

#include <algorithm>
#include <utility>

namespace {
// Used twice: as the height buildBars gives the top bar, and as what toolBarFrame takes off the
// landscape tool bar so that it ends at the view's bottom edge. The two uses have to agree.
constexpr double kTopBarHeight = 44;
constexpr double kToolBarSide = 66;
constexpr double kCommentMargin = 5;
constexpr double kShowDuration = 0.3;
}  // namespace

// Portrait puts the bar along the bottom, landscape puts it down the right side below T, the top
// bar's lower edge. With T = 44, a 320 x 480 view gives {0, 414, 320, 66} in portrait and {414,
// 44, 66, 276} in landscape.
ui::Rect HXEVideoEditorViewController::toolBarFrame(ui::InterfaceOrientation o, double W, double H,
                                                    double T) {
    if (!ui::isLandscape(o)) return {0, H - kToolBarSide, W, kToolBarSide};
    // Taking the shorter and longer side makes the landscape result the same whether the caller's
    // W and H are already turned or still in portrait order.
    const double m = std::min(W, H), M = std::max(W, H);
    return {M - kToolBarSide, T, kToolBarSide, m - kTopBarHeight};
}

// Keeps the given size and anchors it to the bottom right, 5 points from the view's edges or from
// the tool bar when that is visible. It reads the tool bar's current frame, so the bar has to be
// placed first.
ui::Rect HXEVideoEditorViewController::commentViewFrame(ui::Size size, bool barsVisible) {
    const ui::Rect frame = view()->frame();
    const bool landscape = ui::isLandscape(interfaceOrientation());
    double wE = frame.width(), hE = frame.height();
    // The view can still report its portrait size while the orientation is landscape; the sides
    // are then exchanged before anything is measured from them.
    if (landscape && hE > wE) std::swap(wE, hE);
    const double cvW = size.width, cvH = size.height;
    if (!barsVisible || !_toolBar)
        return {wE - kCommentMargin - cvW, hE - kCommentMargin - cvH, cvW, cvH};
    const ui::Rect bar = _toolBar->frame();
    // In landscape the bar bounds the comment view on the right, in portrait from below. A 100 x
    // 80 view beside a bar at x = 414 in a 480 x 320 area lands at {309, 235}.
    if (landscape) return {bar.x() - kCommentMargin - cvW, hE - kCommentMargin - cvH, cvW, cvH};
    return {wE - kCommentMargin - cvW, bar.y() - kCommentMargin - cvH, cvW, cvH};
}

void HXEVideoEditorViewController::buildBars() {
    const auto& root = view();
    const ui::Rect frame = root->frame();
    const double W = frame.width(), H = frame.height();
    // shared_from_this needs the controller to be owned by a shared_ptr already, so buildBars
    // cannot run from its constructor.
    auto self = std::static_pointer_cast<HXEVideoEditorViewController>(shared_from_this());

    _topBar = HXE_VideoEditorViewTopbar::initWithFrame({0, 0, W, kTopBarHeight});
    _topBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    _topBar->backButton()->addTarget(self, &HXEVideoEditorViewController::backButtonClickHandler,
                                     ui::ControlEventTouchUpInside);
    _topBar->editProgressView()->setDelegate(self);
    // The bars fade while the clip plays; a screen-reader user still reaches them.
    _topBar->setAccessibilityReadWhenFaded(true);
    root->addSubview(_topBar);

    const ui::InterfaceOrientation o = interfaceOrientation();
    // The top bar has to exist by now: its lower edge is where the landscape tool bar starts.
    _toolBar = HXE_VideoEditorViewToolbar::initWithFrame(toolBarFrame(o, W, H, _topBar->frame().maxY()));
    _toolBar->setInterfaceOrientation(o);
    _toolBar->setAccessibilityReadWhenFaded(true);
    _toolBar->videoCommentButton()->addTarget(self, &HXEVideoEditorViewController::videoCommentButtonClickHandler,
                                              ui::ControlEventTouchUpInside);
    _toolBar->audioCommentButton()->addTarget(self, &HXEVideoEditorViewController::audioCommentButtonClickHandler,
                                              ui::ControlEventTouchUpInside);
    _toolBar->okButton()->addTarget(self, &HXEVideoEditorViewController::okButtonClickHandler,
                                    ui::ControlEventTouchUpInside);
    root->addSubview(_toolBar);
}

void HXEVideoEditorViewController::viewDidAppear(bool /*animated*/) {
    if (_toolBar) {
        // Places the tool bar again from the size the view has once it is on screen, which may
        // differ from the one buildBars saw.
        const ui::Rect frame = view()->frame();
        _toolBar->setFrame(toolBarFrame(interfaceOrientation(), frame.width(), frame.height(),
                                        _topBar->frame().maxY()));
    }
    // The exchange empties the field before dismissWith runs, so a later appearance does not
    // repeat the dismissal and anything dismissWith stores there is kept.
    if (auto dispatch = std::exchange(pendingDismissal_, nullptr)) dismissWith(dispatch);
}

void HXEVideoEditorViewController::willAnimateRotationToInterfaceOrientation(ui::InterfaceOrientation o,
                                                                             double /*duration*/) {
    if (!_toolBar) return;
    const ui::Rect frame = view()->frame();
    const double W = frame.width(), H = frame.height();
    const double m = std::min(W, H), M = std::max(W, H);
    const double T = _topBar->frame().maxY();
    const ui::Size cv = _commentView ? _commentView->frame().size : ui::Size{};
    // Added below the comment view in portrait and to its right in landscape. For a 100 x 80
    // comment view in a 320 x 480 portrait view, y is 480 - 71 - 80 = 329 with the panel shown and
    // 480 - 5 - 80 = 395 with it hidden.
    const double gap = kCommentMargin + kToolBarSide;  // 71: beside a visible tool bar
    if (!ui::isLandscape(o)) {
        _toolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
        if (_commentView) {
            const double bottom = _controlPanelHidden ? kCommentMargin : gap;
            _commentView->setFrame({W - kCommentMargin - cv.width, H - bottom - cv.height, cv.width, cv.height});
        }
    } else {
        // On later resizes the bar keeps its width, stays at the right edge and stretches in
        // height; the portrait mask does the same for the bottom edge and the width.
        _toolBar->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleHeight);
        if (_commentView) {
            const double right = _controlPanelHidden ? kCommentMargin : gap;
            _commentView->setFrame({M - right - cv.width, m - kCommentMargin - cv.height, cv.width, cv.height});
        }
    }
    _toolBar->setFrame(toolBarFrame(o, W, H, T));
    _toolBar->setInterfaceOrientation(o);
    if (_commentView) _commentView->setInterfaceOrientation(o);
}

void HXEVideoEditorViewController::tapHandler(ui::TapGestureRecognizer*) {
    // Passing the hidden flag as the wish to show makes a tap a toggle.
    showControlPanel(_controlPanelHidden);
}

void HXEVideoEditorViewController::showControlPanel(bool show) {
    // Recorded even while a commentary is being recorded, because tapHandler and the rotation code
    // read this flag rather than the bars' alpha.
    _controlPanelHidden = !show;
    ui::View::beginAnimations("show");
    ui::View::setAnimationDuration(kShowDuration);
    // During a commentary recording the bars and the comment view stay as they are; the play
    // button below still follows the flag.
    if (!_hasRecordComment) {
        const double alpha = show ? 1 : 0;
        if (_topBar) _topBar->setAlpha(alpha);
        if (_toolBar) _toolBar->setAlpha(alpha);
        // Moves into the room the bars leave, or back out of it. Fading changes the tool bar's
        // alpha but not its frame, so the frame is still valid to measure from.
        if (_commentView) _commentView->setFrame(commentViewFrame(_commentView->frame().size, show));
    }
    if (_playButton) _playButton->setAlpha(show ? 1 : 0);
    ui::View::commitAnimations();
}
