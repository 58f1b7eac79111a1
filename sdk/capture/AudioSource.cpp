/*
 * Picks the audio source that the configuration names, and gives null with a reason in *error, if
 * the caller passed one, when there is none.
 */
#include "sdk/capture/AudioSource.h"

#include "sdk/capture/CaptureConfig.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/capture/VirtualMicrophone.h"

namespace sdk {

std::unique_ptr<AudioSource> AudioSource::forConfig(const CaptureConfig& config, const fnd::Clock& clock,
                                                    std::string* error) {
    switch (config.microphone) {
    case CaptureConfig::Microphone::Device:
        // Asked before construction because the constructor is given no error string to fill.
        if (!SdlMicrophone::available()) {
            if (error) *error = "no capture device on this machine";
            return nullptr;
        }
        return std::make_unique<SdlMicrophone>(config.sampleRate);
    case CaptureConfig::Microphone::File:
        return VirtualMicrophone::load(config.microphoneFile, config.sampleRate, clock, error);
    case CaptureConfig::Microphone::None:
        break;
    }
    // Only None gets here; a failed file load has already returned with its own reason.
    if (error) *error = "no microphone configured";
    return nullptr;
}

}  // namespace sdk
