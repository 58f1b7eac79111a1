#pragma once
#include "editor/IHovrexEdit.h"

#include <functional>
#include <memory>

class HXERecording;

// The editor component's entry. Keeps nothing between calls. Main thread only.
class HovrexEdit {
public:
    using ResultHandler = std::function<void(int result)>;
    static constexpr int kResultConfirmed = 0;
    static constexpr int kResultCancelled = 1;

    // Refuses a missing or no longer editable recording with a "#warning:" log line; otherwise
    // locks the orientation, shows an overlay window and presents the editor in it. When the
    // editor has been dismissed, onResult gets 0 (OK) or 1 (back), then the orientation is
    // unlocked, then the window hides.
    static void editRecording(std::shared_ptr<HXERecording> recording, ResultHandler onResult);

    // The class as a component conforming to IHovrexEdit, forwarding to the operation above.
    static std::shared_ptr<IHovrexEdit> classObject();

private:
    // The opening steps; true once the editor has been presented.
    static bool openEditor(std::shared_ptr<HXERecording> recording, ResultHandler onResult);
};
