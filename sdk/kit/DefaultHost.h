#pragma once
#include "host/HostServices.h"
#include "sdk/capture/CaptureConfig.h"
#include "sdk/upload/Upload.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class Bitmap;
}
namespace ui {
class Window;
}

namespace sdk {

class GameCapture;
class Recording;
class RecordingStore;
class RecordingPlayerController;
class DefaultContext;
class SoundDevice;
class VideoPlayer;

// The reference host: real players, the resources of the build tree, recordings from a store,
// sounds through the machine's device when there is one. sdk::Kit::install builds and installs
// one from its settings; host::install installs one built by hand.
class DefaultHost : public host::HostServices {
public:
    DefaultHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound);
    // With commentary recorders: the device profile (microphone, front camera, audio routes)
    // follows `capture`.
    DefaultHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound, CaptureConfig capture);
    ~DefaultHost() override;

    DefaultContext& context() { return *context_; }
    // Replaces the capture configuration and the device profile that follows it. Main thread,
    // before a recorder is asked for.
    void setCaptureConfig(CaptureConfig capture);
    const CaptureConfig& captureConfig() const { return capture_; }
    void setCurrentRecording(std::shared_ptr<HXERecording> r) { current_ = std::move(r); }
    // The game's sound is paused while this is above zero.
    int soundPauses() const { return soundPauses_; }
    // Told when the game's sounds pause (true) and play again (false): a game freezes with
    // its sound while the editor or the share screen is over it.
    void setSoundPauseHandler(std::function<void(bool paused)> h) { onSoundPause_ = std::move(h); }

    // Recording the game. New recordings go into `store` (its "clips" folder); setting it
    // finishes recordings an earlier run left unfinished.
    void setRecordingStore(std::shared_ptr<RecordingStore> store);
    const std::shared_ptr<RecordingStore>& recordingStore() const { return store_; }
    // Where the recordings this host opens from now on upload to (their share sessions').
    void setUploadConfig(UploadConfig config) { upload_ = std::move(config); }
    const UploadConfig& uploadConfig() const { return upload_; }
    // Whether the uplink a share session measures is carried, as uploadConfig()'s
    // uplinkBytesPerSecond, to the sessions opened after it, and the file it is also kept in
    // for later runs (UplinkMemory; empty: this run only).
    void setKeepsUplink(bool keep, std::string file = {}) { keepsUplink_ = keep, uplinkFile_ = std::move(file); }
    // The store's recording of `clip` with a share session over uploadConfig(); none (with the
    // reason) without a store or when the clip cannot be read. `problem` as recordingForClip's.
    std::shared_ptr<Recording> openRecording(const std::string& clip, std::string* error = nullptr,
                                             std::string* problem = nullptr);
    // The game's window, drawn into each recorded picture; none: the game hands its pictures
    // in (recordPicture).
    void setGameWindow(std::shared_ptr<ui::Window> window) { gameWindow_ = std::move(window); }
    // Whether the screen's renderer hands the game window's pictures in as it draws them
    // (takeGameWindowPicture), so that the window is drawn once a frame; else the recording
    // draws it on its own display link.
    void setGameWindowPicturesFromScreen(bool fromScreen) { picturesFromScreen_ = fromScreen; }
    void takeGameWindowPicture(std::shared_ptr<const gfx::Bitmap> pixels, double at);
    // The device the game's sound plays through, whose mix is recorded; none: the game hands
    // its sound in (recordSound).
    void setGameSound(std::shared_ptr<SoundDevice> sound) { gameSound_ = std::move(sound); }
    const std::shared_ptr<SoundDevice>& gameSound() const { return gameSound_; }
    // Told when a recording ended by itself (the disk filled up), as stopRecording's
    // completion would have been.
    void setRecordingEndedHandler(host::StopRecordingHandler h) { onRecordingEnded_ = std::move(h); }
    // The recording in progress (none when not recording).
    GameCapture* gameCapture() const { return stopping_ ? nullptr : game_.get(); }

    bool startRecording() override;
    // Why the last startRecording was refused (empty once one starts).
    const std::string& lastRefusal() const { return lastRefusal_; }
    void stopRecording(host::StopRecordingHandler completion) override;
    bool isRecording() override { return game_ && !stopping_; }
    bool recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) override;
    bool recordSound(const float* samples, int frames, int rate, int channels) override;
    std::vector<std::shared_ptr<VideoPlayer>> players() const;
    // True while some player waits for its decoding queue.
    bool playersBusy() const;
    // The player screen playRecording opened, while it is open.
    std::shared_ptr<RecordingPlayerController> playerScreen() const;

    void pauseAllSound() override;
    void resumeAllSound() override;
    void setInterfaceOrientationLocked(bool locked) override;
    std::shared_ptr<HXERecording> currentRecording() override { return current_; }
    void playRecording(std::shared_ptr<HXERecording> recording) override;
    std::shared_ptr<HXEContext> defaultContext() override;
    std::shared_ptr<HXE_AudioRecorder> audioRecorderWithPath(const std::string& path) override;
    std::shared_ptr<HXE_VideoRecorder> videoRecorderWithPath(const std::string& path) override;
    std::shared_ptr<QMVVideoPlayer> videoPlayerWithFrame(const ui::Rect& frame) override;
    void showShareActionSheet(std::shared_ptr<ui::View> sender, std::shared_ptr<ui::View> imageView,
                              std::shared_ptr<HXERecording> recording, const std::string& text,
                              std::optional<std::string> title, std::shared_ptr<ui::Image> image,
                              std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) override;

private:
    std::shared_ptr<DefaultContext> context_;
    std::shared_ptr<SoundDevice> sound_;
    std::shared_ptr<HXERecording> current_;
    std::vector<std::weak_ptr<VideoPlayer>> players_;
    std::weak_ptr<RecordingPlayerController> playerScreen_;  // its window holds it while open
    int soundPauses_ = 0;
    CaptureConfig capture_;
    std::function<void(bool)> onSoundPause_;
    std::shared_ptr<RecordingStore> store_;
    UploadConfig upload_;
    bool keepsUplink_ = false;
    std::string uplinkFile_;
    void uplinkMeasured(double bytesPerSecond);
    std::shared_ptr<ui::Window> gameWindow_;
    std::shared_ptr<SoundDevice> gameSound_;
    std::unique_ptr<GameCapture> game_;
    bool stopping_ = false;
    std::string lastRefusal_;
    bool refuse(const std::string& why);
    bool picturesFromScreen_ = false;
    // Completions that arrive after the host has gone find this expired.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    host::StopRecordingHandler onRecordingEnded_;
};

}  // namespace sdk
