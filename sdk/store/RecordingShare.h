#pragma once
#include "host/HXERecording.h"

#include <memory>
#include <string>

namespace sdk {

// What a recording hands its two share operations to: the store keeps the recording, the layer
// above it (ShareSession) makes the edited clip and uploads it.
class RecordingShare {
public:
    virtual ~RecordingShare() = default;
    virtual void confirmModify(HXERecording::ConfirmCallback callback) = 0;
    virtual bool uploadWithTitle(const std::string& title, std::shared_ptr<void> userData,
                                 std::shared_ptr<HXEUser> user) = 0;
    // The edits were confirmed or changed (the editor's OK sets the trim): the edited clip may
    // be made ahead of confirmModify.
    virtual void editsChanged() {}
};

}  // namespace sdk
