#pragma once
#include <cstdint>
#include <memory>

namespace fnd {
class Timer;
}

namespace sim {

class Recording;

// The reference host's stand-in for the network: moves a recording's upload from "prepared"
// through progress notifications to "uploaded" over a few seconds of run-loop time, exactly as
// the share screens expect a real upload to report. Main thread only.
class Upload : public std::enable_shared_from_this<Upload> {
public:
    static constexpr double kSeconds = 3.0;
    static constexpr double kStep = 0.25;

    // Marks the upload as running, posts HXSPrepareUploadFileNotif at once and the progress on
    // the run loop from then on.
    static std::shared_ptr<Upload> start(const std::shared_ptr<Recording>& recording);
    ~Upload();

    bool isRunning() const { return timer_ != nullptr; }
    // Ends the upload as failed (state 3) with a notification; the clip stays editable.
    void fail();

    explicit Upload(std::weak_ptr<Recording> recording) : recording_(std::move(recording)) {}

private:
    void step();
    void end(bool succeeded);
    std::weak_ptr<Recording> recording_;
    std::shared_ptr<fnd::Timer> timer_;
    int steps_ = 0;
};

}  // namespace sim
