/*
 * Static entry points that pass each call straight to host::services() and hand back its answer,
 * keeping no sound or recording state here. The component object from classObject() calls the same
 * static functions, so a caller going through IHovrex and one calling Hovrex directly reach the
 * same host.
 */
#include "host/Hovrex.h"

#include "host/Host.h"

namespace {

// The core class as a registered component.
class HovrexClass final : public IHovrex {
public:
    // The Hovrex:: qualifier matters in these overrides: unqualified, the name would find the
    // override itself and recurse without end.
    void pauseAllSound() override { Hovrex::pauseAllSound(); }
    void resumeAllSound() override { Hovrex::resumeAllSound(); }
    void setInterfaceOrientationLocked(bool locked) override { Hovrex::setInterfaceOrientationLocked(locked); }
    std::shared_ptr<HXERecording> currentRecording() override { return Hovrex::currentRecording(); }
    void playRecording(std::shared_ptr<HXERecording> r) override { Hovrex::playRecording(std::move(r)); }
};

}  // namespace

void Hovrex::pauseAllSound() { host::services().pauseAllSound(); }
void Hovrex::resumeAllSound() { host::services().resumeAllSound(); }
void Hovrex::setInterfaceOrientationLocked(bool locked) { host::services().setInterfaceOrientationLocked(locked); }
std::shared_ptr<HXERecording> Hovrex::currentRecording() { return host::services().currentRecording(); }
void Hovrex::playRecording(std::shared_ptr<HXERecording> recording) {
    host::services().playRecording(std::move(recording));
}

std::shared_ptr<IHovrex> Hovrex::classObject() {
    // Built on the first call, once even if threads race here, and shared by later calls. The
    // static holds a reference, so the object outlives callers that drop theirs.
    static const auto object = std::make_shared<HovrexClass>();
    return object;
}

bool Hovrex::startRecording() { return host::services().startRecording(); }
void Hovrex::stopRecording(host::StopRecordingHandler completion) { host::services().stopRecording(std::move(completion)); }
bool Hovrex::isRecording() { return host::services().isRecording(); }
bool Hovrex::recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) {
    return host::services().recordPicture(rgba, stride, width, height, time);
}
bool Hovrex::recordSound(const float* samples, int frames, int rate, int channels) {
    return host::services().recordSound(samples, frames, rate, channels);
}
