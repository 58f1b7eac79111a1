#pragma once
#include "host/HostServices.h"
#include "host/IHovrex.h"

#include <cstdint>
#include <memory>

class HXERecording;

// The host core's class operations, forwarded to the installed host (host/Host.h).
class Hovrex {
public:
    // The game's sounds stop / play again.
    static void pauseAllSound();
    static void resumeAllSound();
    // The game's interface stops (true) or resumes (false) following the device's rotation.
    static void setInterfaceOrientationLocked(bool locked);
    // The last recording, or none.
    static std::shared_ptr<HXERecording> currentRecording();
    // The host plays the clip in its own player; nothing is awaited.
    static void playRecording(std::shared_ptr<HXERecording> recording);

    // Recording the game. startRecording is refused (false, with a log line) while recording,
    // while the editor is open, or when the host cannot record. stopRecording ends it; the
    // completion runs later on the main thread with the new recording, which is then the
    // current one. A stop without a start gets none and a reason.
    static bool startRecording();
    static void stopRecording(host::StopRecordingHandler completion);
    static bool isRecording();
    // For a game that draws itself: while recording, hand the host each picture it shows
    // (RGBA bytes, `stride` bytes a row, at `time` seconds of the main run loop's clock) and
    // each block of its sound (interleaved float samples, `frames` of `channels` at `rate`).
    // The pixels are copied before the call returns. False when not taken (not recording, or
    // the encoder is behind and the picture is dropped).
    static bool recordPicture(const std::uint8_t* rgba, int stride, int width, int height, double time);
    static bool recordSound(const float* samples, int frames, int rate, int channels);

    // The class as a component conforming to IHovrex; each operation forwards to the static one
    // above. A host registers it with DGKComponentManager to make the core findable.
    static std::shared_ptr<IHovrex> classObject();
};
