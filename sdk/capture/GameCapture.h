#pragma once
#include "sdk/capture/GameRecorder.h"
#include "sdk/capture/RefusalLog.h"

#include <memory>
#include <string>

namespace fnd {
class DisplayLink;
}
namespace gfx {
class Bitmap;
class Renderer;
}
namespace ui {
class Window;
}

namespace sdk {

class SoundDevice;

// One recording of the game as the host makes it: the game's window drawn by the renderer at
// its pixel size on every display tick (and once at the start), and the sound device's mix as
// it is played; or, for a game that draws itself, the pictures and sound it hands in. Main
// thread, except that the mix arrives on the sound device's thread.
class GameCapture {
public:
    // `window`: the window to draw, or none when the game hands its pictures in. `sound`: the
    // device whose mix is recorded, or none when the game hands its sound in.
    // `ownTicks` false: whoever draws the screen hands the window's pictures in (takePicture)
    // as it draws them, and the capture draws only the first.
    static std::unique_ptr<GameCapture> start(GameRecorder::Settings settings, std::shared_ptr<ui::Window> window,
                                              std::shared_ptr<SoundDevice> sound, std::string* error,
                                              bool ownTicks = true);
    ~GameCapture();
    GameCapture(const GameCapture&) = delete;
    GameCapture& operator=(const GameCapture&) = delete;

    // A handed-in picture (copied) or block of sound. Refused, false with one log line (at most
    // one a second for repeats of a kind), while the host draws the window or listens to the
    // device itself, after the stop, and for what the recorder cannot take (GameRecorder::
    // addPicture / addSound), or a time more than kMostAhead seconds past the run loop's clock.
    // A picture of another size than the first is scaled to the recording's. The first block
    // of sound starts where the clock is when it comes, the others follow on. A refusal never
    // ends the recording. False also, without a line, for a picture the full queue dropped.
    bool handPicture(const std::uint8_t* rgba, int stride, int width, int height, double time);
    // The same, for pixels that `owner` keeps alive: held, not copied, until encoded.
    bool handPicture(std::shared_ptr<const void> owner, const std::uint8_t* rgba, int stride, int width, int height,
                     double time);
    bool handSound(const float* samples, int frames, int rate, int channels);
    static constexpr double kMostAhead = 5;
    void stop(std::function<void(GameRecorder::Result)> done);
    // The window as the screen's renderer just drew it (native ARGB), at clock time `at`.
    void takePicture(std::shared_ptr<const gfx::Bitmap> pixels, double at);

    GameRecorder& recorder() { return *recorder_; }
    // Seconds since the start on the run loop's clock.
    double elapsed() const;
    // Main-thread CPU seconds (the thread's own time, not the wall's) spent drawing (when it
    // draws) and handing over window pictures, and how many.
    double captureSeconds() const { return captureSeconds_; }
    std::int64_t windowPictures() const { return windowPictures_; }

private:
    GameCapture() = default;
    void captureWindow(double at);
    void detach();

    bool refuse(const std::string& kind, const std::string& why);

    std::shared_ptr<GameRecorder> recorder_;
    RefusalLog refusals_{"host: hand-in refused: "};
    bool soundHanded_ = false;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<SoundDevice> sound_;
    std::unique_ptr<gfx::Renderer> renderer_;
    std::shared_ptr<fnd::DisplayLink> link_;
    double captureSeconds_ = 0;
    std::int64_t windowPictures_ = 0;
};

}  // namespace sdk
