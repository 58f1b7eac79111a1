#pragma once
#include "host/HostServices.h"

#include <functional>
#include <memory>

namespace fnd {
class Timer;
}
namespace ui {
class Button;
class Control;
class Label;
class View;
class Window;
}  // namespace ui

namespace demo {

// The host's record button over the game: a red dot in a ring while idle, a red square and the
// elapsed time while recording, in a small window of its own at the top left (taps elsewhere
// reach the game), "ERR" and a grey dot when the host refused to start. A tap (or toggle(), which F9 calls) starts or stops the recording through
// Hovrex; when a recording is made, the recorded handler gets it. Main thread only.
class RecordButton : public std::enable_shared_from_this<RecordButton> {
public:
    static std::shared_ptr<RecordButton> create();
    ~RecordButton();

    void show();
    void hide();
    // Starts or stops; false when the host refused to start.
    bool toggle();
    // What stopRecording answered (also for a recording that ended by itself).
    void setRecordedHandler(host::StopRecordingHandler h) { onRecorded_ = std::move(h); }
    void recordingEnded(std::shared_ptr<HXERecording> recording, const std::string& problem);

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }
    const std::string& elapsedText() const;
    bool recording() const { return startedAt_ >= 0; }
    // The last tap was refused by the host (a read-only or full store, say): shown as "ERR".
    bool refused() const { return refused_; }

    static constexpr double kWidth = 92, kHeight = 32, kMargin = 10;

private:
    RecordButton() = default;
    void buttonClickHandler(ui::Button* sender);
    void refresh();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::View> ring_, dot_;
    std::shared_ptr<ui::Label> time_;
    std::shared_ptr<fnd::Timer> timer_;
    host::StopRecordingHandler onRecorded_;
    double startedAt_ = -1;
    bool stopping_ = false;
    bool refused_ = false;
};

}  // namespace demo
