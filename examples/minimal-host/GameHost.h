#pragma once
#include "host/HostServices.h"

#include <memory>
#include <string>

class ClipWriter;
class GameContext;
namespace sdk {
class VideoPlayer;
}
class HXERecording;

// Everything the components ask of this game. It has no microphone or camera recorder, so the
// editor offers no commentary, and no share targets, so a share sheet closes as cancelled. It
// records what the game hands it (the game draws itself) into one clip.
class GameHost : public host::HostServices {
public:
    explicit GameHost(const std::string& resourcesDir);
    ~GameHost() override;
    // Where the next recording is written.
    void setRecordingPath(std::string path) { recordingPath_ = std::move(path); }

    void setCurrentRecording(std::shared_ptr<HXERecording> r) { current_ = std::move(r); }
    bool soundPaused() const { return soundPauses_ > 0; }
    GameContext& context() { return *context_; }

    void pauseAllSound() override;
    void resumeAllSound() override;
    void setInterfaceOrientationLocked(bool locked) override;
    std::shared_ptr<HXERecording> currentRecording() override { return current_; }
    void playRecording(std::shared_ptr<HXERecording> recording) override;
    std::shared_ptr<HXEContext> defaultContext() override;
    bool startRecording() override;
    void stopRecording(host::StopRecordingHandler completion) override;
    bool isRecording() override { return recording_; }
    bool recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) override;
    bool recordSound(const float* samples, int frames, int rate, int channels) override;
    std::shared_ptr<HXE_AudioRecorder> audioRecorderWithPath(const std::string& path) override;
    std::shared_ptr<HXE_VideoRecorder> videoRecorderWithPath(const std::string& path) override;
    std::shared_ptr<QMVVideoPlayer> videoPlayerWithFrame(const ui::Rect& frame) override;
    // The editor's clip has loaded in the last player made, and no decoding answer is owed.
    bool playerSettled() const;
    void showShareActionSheet(std::shared_ptr<ui::View> sender, std::shared_ptr<ui::View> imageView,
                              std::shared_ptr<HXERecording> recording, const std::string& text,
                              std::optional<std::string> title, std::shared_ptr<ui::Image> image,
                              std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) override;

private:
    std::shared_ptr<GameContext> context_;
    std::shared_ptr<HXERecording> current_;
    std::weak_ptr<sdk::VideoPlayer> player_;
    int soundPauses_ = 0;
    std::string recordingPath_;
    std::unique_ptr<ClipWriter> writer_;  // opened at the first picture, at its size
    bool recording_ = false;
    double recordingStart_ = 0;
    std::string recordingError_;
};
