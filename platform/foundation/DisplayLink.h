#pragma once
#include "platform/foundation/Cadence.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>

namespace fnd {

// Ticks on the main run loop (60 a second unless told otherwise) once added; holds its target
// (captured by the action) until invalidated. A paused link stays on the run loop without calling
// its action. Main thread only.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Action = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Action action);

    template <class T>
    static std::shared_ptr<DisplayLink> displayLinkWithTarget(std::shared_ptr<T> target,
                                                              void (T::*action)(DisplayLink&)) {
        return create([target, action](DisplayLink& l) { ((*target).*action)(l); });
    }

    void addToRunLoop(RunLoop& loop = RunLoop::main());
    void invalidate();
    bool isValid() const { return valid_; }
    void setPreferredFramesPerSecond(int fps);
    int preferredFramesPerSecond() const { return fps_; }
    // Clock time of the current (last) tick.
    double timestamp() const { return timestamp_; }
    void setPaused(bool paused) { paused_ = paused; }
    bool isPaused() const { return paused_; }

private:
    explicit DisplayLink(Action action);
    void arm(double at);
    void onTick();
    void rebase(double from);

    Action action_;
    int fps_ = 60;
    bool valid_ = true;
    bool paused_ = false;
    bool added_ = false;
    bool firing_ = false;
    double timestamp_ = 0;
    RunLoop::Id pending_ = 0;
    RunLoop* loop_ = nullptr;
    // The scheduled tick holds the link while valid.
    Cadence cadence_;
};

}  // namespace fnd
