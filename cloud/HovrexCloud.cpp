/*
 * Brackets the share window with changes to the host: the recording's upload gets a title if it
 * lacks one, sounds pause and the orientation locks, then the main container opens with a close
 * callback that reverses both. The component object holds no state and forwards to the same static
 * operation, so both ways in behave alike.
 */
#include "cloud/HovrexCloud.h"

#include "cloud/HXCMainContainer.h"
#include "host/DGKComponentManager.h"
#include "host/HXERecording.h"
#include "host/IHovrex.h"
#include "platform/foundation/Once.h"

namespace {

class HovrexCloudClass final : public IHovrexCloud {
public:
    void shareWithTitle(std::optional<std::string> title, std::shared_ptr<HXERecording> recording,
                        std::function<void()> result) override {
        HovrexCloud::shareWithTitle(std::move(title), std::move(recording), std::move(result));
    }
};

}  // namespace

void HovrexCloud::shareWithTitle(std::optional<std::string> title,
                                 std::shared_ptr<HXERecording> recording,
                                 std::function<void()> result) {
    if (recording) {
        // The title is copied here because the container still needs it; it is moved only in the
        // final call.
        if (auto info = recording->uploadInfo(); info && !info->title()) info->setTitle(title);
    }

    // The core is a process-long class object: the close handler may keep it.
    std::shared_ptr<IHovrex> core;
    auto cores = DGKComponentManager::defaultManager()->getComponents<IHovrex>();
    if (!cores.empty()) core = cores.front();

    if (core) {
        core->pauseAllSound();
        core->setInterfaceOrientationLocked(true);
    }

    // Holds the same core that was paused, so lock and sounds are undone on that object. Without a
    // core both steps are skipped, yet result still runs.
    auto onClose = [core, result = std::move(result)] {
        if (core) {
            core->setInterfaceOrientationLocked(false);
            core->resumeAllSound();
        }
        if (result) result();
    };

    HXCMainContainer::sharedMainContainer()->openByTitle(std::move(title), std::move(recording),
                                                         std::move(onClose));
}

std::shared_ptr<IHovrexCloud> HovrexCloud::classObject() {
    static fnd::Once once;
    static std::shared_ptr<IHovrexCloud>* object = nullptr;
    once.run([] { object = new std::shared_ptr<IHovrexCloud>(std::make_shared<HovrexCloudClass>()); });
    return *object;
}
