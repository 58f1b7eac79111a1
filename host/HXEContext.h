#pragma once
#include <memory>
#include <string>

namespace ui {
class Image;
}
class HXEUser;

// The host's context: its images and texts, the orientation lock and the logged-in user.
// A host implements it; defaultContext() gives the installed host's instance. Callers that
// run later hold it weakly: a host may let it go.
class HXEContext {
public:
    static std::shared_ptr<HXEContext> defaultContext();

    virtual ~HXEContext() = default;
    // A resource path such as "MediaPlayer/PlayIcon@2x.png"; none when missing (or when the
    // name would leave the host's resources).
    virtual std::shared_ptr<ui::Image> imageNamed(const std::string& name) = 0;
    // The text for a localisation key (the key itself when the host has none).
    virtual std::string localizedStringWithName(const std::string& key) = 0;
    virtual void setInterfaceOrientationLocked(bool locked) = 0;
    // The logged-in user, or none.
    virtual std::shared_ptr<HXEUser> currentUser() = 0;
    // True: a queued share waits for the upload's end; false: it starts once the file is
    // prepared.
    virtual bool shareAfterUploadCompleted() = 0;
};
