/*
 * Shows the small square for a commentary, with one face for audio and another for video. A
 * factory creates the view and then builds its face; setRecording afterwards switches that face
 * between its recording and recorded looks. While a display link runs, each refresh blinks the red
 * flag and, on the audio face, redraws the level meter from the recorder. The video face shows the
 * camera preview during recording and the player once it is over. Both faces share the square, the
 * flag and the close button.
 */
#include "editor/HXE_VideoEditorCommentView.h"

#include "host/HXEContext.h"
#include "platform/media/VideoGravity.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
constexpr double kMargin = 10;        // of the icon and the meter inside the square
constexpr double kAlphaStep = -0.02;  // per refresh: 50 refreshes from opaque to clear

std::shared_ptr<ui::Image> image(const char* name) {
    auto context = HXEContext::defaultContext();
    return context ? context->imageNamed(name) : nullptr;
}

// The host promises 0..1; anything else would put the bar outside its meter.
double meterFraction(float level) {
    // Half level gives 0.5, 1.3 gives 1, and NaN or infinity gives an empty meter.
    const double l = level;
    return std::isfinite(l) ? std::clamp(l, 0.0, 1.0) : 0.0;
}
}  // namespace

HXE_VideoEditorCommentView::HXE_VideoEditorCommentView(ui::Rect frame) : ui::View(frame) {
    // The 5-point inset lets the close button at the origin overlap the square's corner. Button
    // and flag are children of this view, not of the square, whose clipping would cut the button
    // off.
    _contentView = ui::View::initWithFrame({5, 5, 75, 75});
    _contentView->setBackgroundColor(ui::Color::blackColor());
    _contentView->layer()->setCornerRadius(10);
    _contentView->setClipsToBounds(true);
    _contentView->layer()->setBorderColor(ui::Color::whiteColor());
    _contentView->layer()->setBorderWidth(2);
    addSubview(_contentView);

    _recordFlagView = ui::View::initWithFrame({15, 15, 14, 14});
    _recordFlagView->setBackgroundColor(ui::Color::redColor());
    // Half of the 14-point side, which makes the flag a circle.
    _recordFlagView->layer()->setCornerRadius(7);
    _recordFlagView->setClipsToBounds(true);
    _recordFlagView->setHidden(true);
    addSubview(_recordFlagView);

    _closeButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _closeButton->setFrame({0, 0, 25, 25});
    _closeButton->setImage(image("Editor/CloseIcon@2x.png"), ui::ControlStateNormal);
    if (auto context = HXEContext::defaultContext())
        _closeButton->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_DELETE_COMMENT"));
    _closeButton->setHidden(true);
    addSubview(_closeButton);
}

// The link refers to the view only weakly and could otherwise go on ticking in the run loop after
// the view is gone.
HXE_VideoEditorCommentView::~HXE_VideoEditorCommentView() { stopDisplayLink(); }

std::shared_ptr<HXE_VideoEditorCommentView> HXE_VideoEditorCommentView::initAudioCommentWithFrame(
    ui::Rect frame, std::shared_ptr<HXE_AudioRecorder> recorder) {
    // Built in two steps because the face needs shared_from_this, which does not work until a
    // shared_ptr owns the view.
    auto view = std::make_shared<HXE_VideoEditorCommentView>(frame);
    view->buildAudioFace(std::move(recorder));
    return view;
}

std::shared_ptr<HXE_VideoEditorCommentView> HXE_VideoEditorCommentView::initVideoCommentWithFrame(
    ui::Rect frame, std::shared_ptr<HXE_VideoRecorder> recorder) {
    auto view = std::make_shared<HXE_VideoEditorCommentView>(frame);
    view->buildVideoFace(std::move(recorder));
    return view;
}

void HXE_VideoEditorCommentView::buildAudioFace(std::shared_ptr<HXE_AudioRecorder> recorder) {
    _audioRecorder = std::move(recorder);
    // Metering stays on until setupRecordByAudioComment switches to the recorded look.
    if (_audioRecorder) _audioRecorder->setMeteringEnabled(true);
    _commentType = HXECommentTypeAudio;
    const double Wc = _contentView->frame().width(), Hc = _contentView->frame().height();

    _audioIconView = ui::ImageView::initWithImage(image("Editor/RecordAudioIcon@2x.png"));
    const ui::Size icon = _audioIconView->frame().size;
    // Bottom left corner: in the 75-point square an icon 20 high lands at y 45.
    _audioIconView->setFrame({kMargin, Hc - kMargin - icon.height, icon.width, icon.height});
    _contentView->addSubview(_audioIconView);

    _audioMeteringBgView = ui::ImageView::initWithImage(image("Editor/RecordAudioMeteringBG@2x.png"));
    const ui::Size bg = _audioMeteringBgView->frame().size;
    _audioMeteringBgView->setFrame({Wc - kMargin - bg.width, kMargin, bg.width, bg.height});
    _contentView->addSubview(_audioMeteringBgView);
    const ui::Rect b = _audioMeteringBgView->frame();

    // The meter is a window over the full bar image, starting with no height at the bottom edge of
    // its background; displayUpdate grows it upwards.
    _audioMeteringView = ui::View::initWithFrame({b.x(), b.y() + b.height(), b.width(), 0});
    _audioMeteringView->setClipsToBounds(true);
    _audioMeteringImageView = ui::ImageView::initWithImage(image("Editor/RecordAudioMetering@2x.png"));
    const ui::Size full = _audioMeteringImageView->frame().size;
    // The image's bottom edge is aligned with the window's, so a growing window uncovers the bar
    // from below without stretching it.
    _audioMeteringImageView->setFrame({0, _audioMeteringView->frame().height() - full.height, full.width, full.height});
    _audioMeteringView->addSubview(_audioMeteringImageView);
    _contentView->addSubview(_audioMeteringView);

    // Started with the face, so the meter already moves before setRecording is called.
    startDisplayLink();
}

void HXE_VideoEditorCommentView::buildVideoFace(std::shared_ptr<HXE_VideoRecorder> recorder) {
    setVideoRecorder(std::move(recorder));
    _commentType = HXECommentTypeVideo;
    const ui::Rect square = _contentView->bounds();

    // Without a recorder or a preview layer the face still gets its player.
    if (_videoRecorder) _previewLayer = _videoRecorder->createVideoPreviewLayer();
    if (_previewLayer) {
        _previewLayer->setFrame(square);
        _previewLayer->setVideoGravity(std::string(av::AVLayerVideoGravityResizeAspectFill));
        _contentView->layer()->addSublayer(_previewLayer);
    }

    _player = QMVVideoPlayer::initWithFrame(square);
    if (_player) {
        auto self = std::static_pointer_cast<HXE_VideoEditorCommentView>(shared_from_this());
        _player->setDelegate(std::weak_ptr<QMVVideoPlayerDelegate>(self));
        _player->setGravity(av::AVLayerVideoGravityResizeAspectFill);
        // The player lies above the preview and would cover it, so it stays hidden until the
        // recording is over.
        _player->setHidden(true);
        _contentView->addSubview(_player);
    }
}

void HXE_VideoEditorCommentView::setRecording(bool recording) {
    // Stored before the set-up methods run, since they and displayUpdate read it.
    _recording = recording;
    // The square reads as the commentary with its state: "Voice commentary, Recording".
    if (auto context = HXEContext::defaultContext(); context && _commentType != HXECommentTypeNone) {
        _contentView->setIsAccessibilityElement(true);
        _contentView->setAccessibilityLabel(context->localizedStringWithName(
            _commentType == HXECommentTypeVideo ? "ACCESSIBILITY_COMMENT_VIDEO" : "ACCESSIBILITY_COMMENT_AUDIO"));
        _contentView->setAccessibilityValue(
            context->localizedStringWithName(recording ? "ACCESSIBILITY_RECORDING" : "ACCESSIBILITY_RECORDED"));
        _contentView->setAccessibilityTraits(recording ? ui::AccessibilityTraitStaticText | ui::AccessibilityTraitUpdatesFrequently
                                                       : ui::AccessibilityTraitStaticText);
    }
    if (_commentType == HXECommentTypeVideo)
        setupRecordByVideoComment();
    else if (_commentType == HXECommentTypeAudio)
        setupRecordByAudioComment();
}

// Recording shows the flag and the meter with the icon in its corner; afterwards the icon moves to
// the centre and the close button takes the flag's place.
void HXE_VideoEditorCommentView::setupRecordByAudioComment() {
    if (!_audioIconView) return;  // not the audio face
    const double Wc = _contentView->frame().width(), Hc = _contentView->frame().height();
    const ui::Size icon = _audioIconView->frame().size;
    if (_recording) {
        _recordFlagAlphaStep = kAlphaStep;
        _closeButton->setHidden(true);
        _recordFlagView->setHidden(false);
        _audioMeteringBgView->setHidden(false);
        _audioMeteringView->setHidden(false);
        _audioIconView->setFrame({kMargin, Hc - kMargin - icon.height, icon.width, icon.height});
        const ui::Rect b = _audioMeteringBgView->frame();
        // Back to an empty meter, so a level left over from before does not show until the next
        // refresh.
        _audioMeteringView->setFrame({b.x(), b.y() + b.height(), b.width(), 0});
        const ui::Size full = _audioMeteringImageView->frame().size;
        _audioMeteringImageView->setFrame({0, 0 - full.height, full.width, full.height});
    } else {
        // Nothing moves in the recorded look, so both the refreshes and the recorder's metering
        // end here.
        stopDisplayLink();
        if (_audioRecorder) _audioRecorder->setMeteringEnabled(false);
        _closeButton->setHidden(false);
        _recordFlagView->setHidden(true);
        _audioMeteringBgView->setHidden(true);
        _audioMeteringView->setHidden(true);
        // An icon 25 points wide lands at x 25 in the 75-point square.
        _audioIconView->setFrame({(Wc - icon.width) / 2, (Hc - icon.height) / 2, icon.width, icon.height});
    }
}

void HXE_VideoEditorCommentView::setupRecordByVideoComment() {
    if (_recording) {
        _recordFlagAlphaStep = kAlphaStep;
        if (_player) {
            // Playback of an earlier take must stop before the preview takes the square over.
            _player->pause();
            _player->setHidden(true);
        }
        _closeButton->setHidden(true);
        _recordFlagView->setHidden(false);
        // Unlike the audio face, this one has no meter and needs refreshes only for the blinking
        // flag.
        startDisplayLink();
    } else {
        stopDisplayLink();
        if (_player) _player->setHidden(false);
        _closeButton->setHidden(false);
        _recordFlagView->setHidden(true);
        // The preview leaves the square and its reference is dropped, after which
        // setInterfaceOrientation only stores its value.
        if (_previewLayer) _previewLayer->removeFromSuperlayer();
        _previewLayer.reset();
    }
}

// Runs once per screen refresh while the link is active.
void HXE_VideoEditorCommentView::displayUpdate() {
    if (_recording) {
        _recordFlagView->setAlpha(_recordFlagView->alpha() + _recordFlagAlphaStep);
        const double alpha = _recordFlagView->alpha();
        // Turning the step round at either end makes the flag fade out and in again: 1, 0.98 and
        // so on down to 0, then back up.
        if (alpha <= 0 || alpha >= 1) _recordFlagAlphaStep = -_recordFlagAlphaStep;
    }
    if (_commentType == HXECommentTypeAudio && _audioMeteringBgView) {
        const ui::Rect b = _audioMeteringBgView->frame();
        const double m = meterFraction(_audioRecorder ? _audioRecorder->level() : 0.0f) * b.height();
        // The bottom edge stays fixed while the top rises: with a background at y 10, 40 high, and
        // level 0.5, m is 20 and the window covers y 30 to 50.
        _audioMeteringView->setFrame({b.x(), b.y() + b.height() - m, b.width(), m});
        const ui::Size full = _audioMeteringImageView->frame().size;
        // Moves the image against the window so that it appears to stand still: at m 20 a 40-point
        // image sits at -20 and shows its lower half.
        _audioMeteringImageView->setFrame({0, m - full.height, full.width, full.height});
    }
}

// Turns the camera preview with the screen. Orientations other than the two landscape ones, upside
// down included, are shown as portrait.
void HXE_VideoEditorCommentView::setInterfaceOrientation(ui::InterfaceOrientation orientation) {
    _interfaceOrientation = orientation;
    if (!_previewLayer) return;
    auto& connection = _previewLayer->connection();
    if (!connection.isVideoOrientationSupported()) return;
    if (orientation == ui::InterfaceOrientationLandscapeLeft)
        connection.setVideoOrientation(ui::InterfaceOrientationLandscapeLeft);
    else if (orientation == ui::InterfaceOrientationLandscapeRight)
        connection.setVideoOrientation(ui::InterfaceOrientationLandscapeRight);
    else
        connection.setVideoOrientation(ui::InterfaceOrientationPortrait);
}

void HXE_VideoEditorCommentView::startDisplayLink() {
    // A second link beside the first would double the speed of the blinking.
    stopDisplayLink();
    // A strong reference would let the link keep the view alive, and the destructor that stops it
    // would not run.
    std::weak_ptr<HXE_VideoEditorCommentView> weak =
        std::static_pointer_cast<HXE_VideoEditorCommentView>(shared_from_this());
    _displayLink = fnd::DisplayLink::create([weak](fnd::DisplayLink&) {
        if (auto self = weak.lock()) self->displayUpdate();
    });
    _displayLink->addToRunLoop(fnd::RunLoop::main());
}

// May be called with no link running, as startDisplayLink and the destructor do.
void HXE_VideoEditorCommentView::stopDisplayLink() {
    if (_displayLink) _displayLink->invalidate();
    _displayLink.reset();
}
