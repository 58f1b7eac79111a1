#pragma once
#include "host/HostServices.h"
#include "sim/capture/CaptureConfig.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

class RecordingPlayerController;
class SimContext;
class SoundDevice;
class VideoPlayer;

// The reference host: real players, the resources of the build tree, recordings from a store,
// sounds through the machine's device when there is one. Install with host::install.
class SimHost : public host::HostServices {
public:
    SimHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound);
    // With commentary recorders: the device profile (microphone, front camera, audio routes)
    // follows `capture`.
    SimHost(const std::string& resourcesDir, std::shared_ptr<SoundDevice> sound, CaptureConfig capture);
    ~SimHost() override;

    SimContext& context() { return *context_; }
    // Replaces the capture configuration and the device profile that follows it. Main thread,
    // before a recorder is asked for.
    void setCaptureConfig(CaptureConfig capture);
    const CaptureConfig& captureConfig() const { return capture_; }
    void setCurrentRecording(std::shared_ptr<HXERecording> r) { current_ = std::move(r); }
    // The game's sound is paused while this is above zero.
    int soundPauses() const { return soundPauses_; }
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
    std::shared_ptr<SimContext> context_;
    std::shared_ptr<SoundDevice> sound_;
    std::shared_ptr<HXERecording> current_;
    std::vector<std::weak_ptr<VideoPlayer>> players_;
    std::weak_ptr<RecordingPlayerController> playerScreen_;  // its window holds it while open
    int soundPauses_ = 0;
    CaptureConfig capture_;
};

}  // namespace sim
