#pragma once
#include "host/HXECommentType.h"
#include "host/HXE_AudioRecorder.h"
#include "host/HXE_VideoRecorder.h"
#include "host/QMVVideoPlayer.h"
#include "host/QMVVideoPlayerDelegate.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <memory>

// The small square over the video that shows a commentary while it is recorded and played.
// Audio face: microphone icon and a level meter following the recorder; video face: the camera's
// live picture while recording, then a player for the recorded file. Both blink a red dot while
// recording and carry a close button that the owner wires up. The display link holds the view
// weakly and is stopped when the view goes, so no refresh reaches a destroyed view.
// Main thread only.
class HXE_VideoEditorCommentView : public ui::View, public QMVVideoPlayerDelegate {
public:
    // The plain view (comment type 0): the common parts only.
    explicit HXE_VideoEditorCommentView(ui::Rect frame);
    static std::shared_ptr<HXE_VideoEditorCommentView> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_VideoEditorCommentView>(frame);
    }
    // The audio face; the meter follows the recorder's level from now on. The recorder may be
    // none (an existing commentary being shown).
    static std::shared_ptr<HXE_VideoEditorCommentView> initAudioCommentWithFrame(
        ui::Rect frame, std::shared_ptr<HXE_AudioRecorder> recorder);
    // The video face with the recorder's camera picture and a hidden player from the host.
    static std::shared_ptr<HXE_VideoEditorCommentView> initVideoCommentWithFrame(
        ui::Rect frame, std::shared_ptr<HXE_VideoRecorder> recorder);
    ~HXE_VideoEditorCommentView() override;

    bool recording() const { return _recording; }
    void setRecording(bool recording);

    ui::InterfaceOrientation interfaceOrientation() const { return _interfaceOrientation; }
    // Keeps the camera picture upright (landscape left or right, portrait otherwise).
    void setInterfaceOrientation(ui::InterfaceOrientation orientation);

    // No action is attached here: the owner adds its own.
    const std::shared_ptr<ui::Button>& closeButton() const { return _closeButton; }
    // The commentary player of the video face; none otherwise.
    const std::shared_ptr<QMVVideoPlayer>& player() const { return _player; }

    const std::shared_ptr<HXE_AudioRecorder>& audioRecorder() const { return _audioRecorder; }
    void setAudioRecorder(std::shared_ptr<HXE_AudioRecorder> recorder) { _audioRecorder = std::move(recorder); }
    const std::shared_ptr<HXE_VideoRecorder>& videoRecorder() const { return _videoRecorder; }
    void setVideoRecorder(std::shared_ptr<HXE_VideoRecorder> recorder) { _videoRecorder = std::move(recorder); }

    // The recording switches of each face, and the work of one refresh (dot, meter).
    void setupRecordByAudioComment();
    void setupRecordByVideoComment();
    void displayUpdate();

    HXECommentType commentType() const { return _commentType; }
    const std::shared_ptr<ui::View>& contentView() const { return _contentView; }
    const std::shared_ptr<ui::View>& recordFlagView() const { return _recordFlagView; }
    const std::shared_ptr<ui::ImageView>& audioIconView() const { return _audioIconView; }
    const std::shared_ptr<ui::ImageView>& audioMeteringBgView() const { return _audioMeteringBgView; }
    const std::shared_ptr<ui::ImageView>& audioMeteringImageView() const { return _audioMeteringImageView; }
    const std::shared_ptr<ui::View>& audioMeteringView() const { return _audioMeteringView; }
    const std::shared_ptr<av::CaptureVideoPreviewLayer>& previewLayer() const { return _previewLayer; }
    const std::shared_ptr<fnd::DisplayLink>& displayLink() const { return _displayLink; }
    double recordFlagAlphaStep() const { return _recordFlagAlphaStep; }

private:
    void buildAudioFace(std::shared_ptr<HXE_AudioRecorder> recorder);
    void buildVideoFace(std::shared_ptr<HXE_VideoRecorder> recorder);
    // A fresh link on the main run loop calling displayUpdate while this view exists.
    void startDisplayLink();
    void stopDisplayLink();

    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<ui::View> _recordFlagView;
    std::shared_ptr<ui::ImageView> _audioIconView;
    std::shared_ptr<ui::ImageView> _audioMeteringBgView;
    std::shared_ptr<ui::ImageView> _audioMeteringImageView;
    std::shared_ptr<ui::View> _audioMeteringView;
    std::shared_ptr<av::CaptureVideoPreviewLayer> _previewLayer;
    std::shared_ptr<fnd::DisplayLink> _displayLink;
    HXECommentType _commentType = HXECommentTypeNone;
    double _recordFlagAlphaStep = 0;
    bool _recording = false;
    std::shared_ptr<ui::Button> _closeButton;
    std::shared_ptr<QMVVideoPlayer> _player;
    ui::InterfaceOrientation _interfaceOrientation = 0;
    std::shared_ptr<HXE_AudioRecorder> _audioRecorder;
    std::shared_ptr<HXE_VideoRecorder> _videoRecorder;
};
