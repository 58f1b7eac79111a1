#pragma once
#include "host/HXEError.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Image;
class View;
class ViewController;
}  // namespace ui
namespace av {
class AudioPlayer;
}
class HXEContext;
class HXERecording;
class HXE_AudioRecorder;
class HXE_VideoRecorder;
class HXEWindow;
class HXSipadNavigationViewController;
class QMVVideoPlayer;

namespace host {

// (an integer the components ignore, the share state: 1 succeeded, 3 cancelled, an object,
//  an error, a flag)
using ShareResultHandler = std::function<void(std::int64_t, std::int64_t shareState,
                                              std::shared_ptr<void>, std::optional<HXEError>, bool)>;

// What stopRecording hands back: the new recording (or none) and what went wrong, if anything
// (a recording cut short by a full disk comes with both).
using StopRecordingHandler = std::function<void(std::shared_ptr<HXERecording>, const std::string& problem)>;

// What a host provides. Every host class operation and every object the components create "by
// class" comes from here; see host/Host.h for how it is installed. Operations without a body
// are the host's own business (media, storage, network); those with one have a sound platform
// implementation that a host may replace.
//
// Calls arrive on the main thread, except the recorder factories, which the editor calls from
// its commentary queue.
class HostServices {
public:
    virtual ~HostServices() = default;

    // Hovrex's class operations.
    virtual void pauseAllSound() = 0;
    virtual void resumeAllSound() = 0;
    virtual void setInterfaceOrientationLocked(bool locked) = 0;
    virtual std::shared_ptr<HXERecording> currentRecording() = 0;
    virtual void playRecording(std::shared_ptr<HXERecording> recording) = 0;

    // Hovrex's recording operations; by default the host cannot record and says so.
    virtual bool startRecording();
    virtual void stopRecording(StopRecordingHandler completion);
    virtual bool isRecording();
    virtual bool recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time);
    virtual bool recordSound(const float* samples, int frames, int rate, int channels);

    // HXEContext::defaultContext().
    virtual std::shared_ptr<HXEContext> defaultContext() = 0;

    // HXE_AudioRecorder::initWithPath, HXE_VideoRecorder::initWithPath: none when recording is
    // impossible.
    virtual std::shared_ptr<HXE_AudioRecorder> audioRecorderWithPath(const std::string& path) = 0;
    virtual std::shared_ptr<HXE_VideoRecorder> videoRecorderWithPath(const std::string& path) = 0;
    // QMVVideoPlayer::initWithFrame.
    virtual std::shared_ptr<QMVVideoPlayer> videoPlayerWithFrame(const ui::Rect& frame) = 0;

    // HXEPostlaneManager::showShareActionSheet.
    virtual void showShareActionSheet(std::shared_ptr<ui::View> sender,
                                      std::shared_ptr<ui::View> imageView,
                                      std::shared_ptr<HXERecording> recording,
                                      const std::string& text, std::optional<std::string> title,
                                      std::shared_ptr<ui::Image> image, std::optional<fnd::Url> url,
                                      ShareResultHandler resultHandler) = 0;

    // HXEWindow::initWithFrame: by default a plain overlay window.
    virtual std::shared_ptr<HXEWindow> windowWithFrame(const ui::Rect& frame);
    // HXSipadNavigationViewController::initWithRootViewController: by default the plain
    // navigation container.
    virtual std::shared_ptr<HXSipadNavigationViewController> navigationControllerWithRoot(
        std::shared_ptr<ui::ViewController> root);
    // HXETipMessageViewManager::showMessage: by default a short-lived label over the view.
    virtual void showTipMessage(const std::string& text, std::shared_ptr<ui::View> view);
    // The audio-player additions: by default the platform's initialiser and play.
    virtual std::shared_ptr<av::AudioPlayer> audioPlayerWithContentsOfURL(
        const fnd::Url& url, const std::optional<std::string>& fileTypeHint, std::string* error);
    virtual bool playAudioPlayer(av::AudioPlayer& player);
};

}  // namespace host
