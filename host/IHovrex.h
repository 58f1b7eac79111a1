#pragma once
#include "host/IDGKComponent.h"

#include <memory>

class HXERecording;

// The host core as a component, found with
// DGKComponentManager::defaultManager()->getComponents<IHovrex>(). The object a host registers
// is normally Hovrex::classObject(), which forwards to the installed host.
class IHovrex : public IDGKComponent {
public:
    virtual void pauseAllSound() = 0;
    virtual void resumeAllSound() = 0;
    virtual void setInterfaceOrientationLocked(bool locked) = 0;
    virtual std::shared_ptr<HXERecording> currentRecording() = 0;
    virtual void playRecording(std::shared_ptr<HXERecording> recording) = 0;
};
