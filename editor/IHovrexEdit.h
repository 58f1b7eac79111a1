#pragma once
#include "host/IDGKComponent.h"

#include <functional>
#include <memory>

class HXERecording;

// The editor component as the host finds it through DGKComponentManager.
class IHovrexEdit : public IDGKComponent {
public:
    // Opens the editor for the recording; onResult gets 0 (OK) or 1 (back), once.
    virtual void editRecording(std::shared_ptr<HXERecording> recording,
                               std::function<void(int result)> onResult) = 0;
};
