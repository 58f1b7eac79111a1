#pragma once
#include "host/HXERecording.h"

#include <memory>
#include <string>

namespace fnd {
class DispatchQueue;
}

// One clip file as the game keeps it: its length from the file, the trim and commentary in
// memory. Pending edits are "finished" on a worker queue, as a real host would re-encode there.
// This game has no server, so it refuses to upload.
class ClipRecording : public HXERecording {
public:
    // None when the file has no readable video.
    static std::shared_ptr<ClipRecording> initWithPath(const std::string& path, std::string* error);
    explicit ClipRecording(std::string path, double duration);

    void confirmModify(ConfirmCallback callback) override;
    bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                         std::shared_ptr<HXEUser> user) override;

private:
    std::shared_ptr<fnd::DispatchQueue> worker_;
};
