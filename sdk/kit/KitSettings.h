#pragma once
#include "sdk/capture/CaptureConfig.h"
#include "sdk/upload/Upload.h"

#include <cstddef>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace sdk {

class SoundDevice;

// Everything the default host needs, for Kit::install. Only the store folder is required: the
// rest defaults to a host that records what the game hands in, offers no commentary and
// refuses uploads.
struct KitSettings {
    // Where recordings, their sidecars, commentaries and edited clips are kept (made when
    // missing).
    std::string storeFolder;
    // The newest clips kept in the store at start; the older ones go with their edits (0: all).
    std::size_t keepClips = 0;
    // The string tables and image bundles; empty: the main bundle's folder.
    std::string resourcesFolder;
    // The game's name in each clip's note, which its upload carries ("game=<name>;clip=...");
    // empty: the program's file name. No ';', '=' or control characters.
    std::string gameName;

    // Where clips upload (a tus creation URL, http or https; empty: uploads are refused), the
    // request headers sent with every request (`headers`), the header lines asked for each
    // request (`headersForRequest`: a bearer token the server requires, one refreshed as it
    // expires, a signature), and the client's patience.
    UploadConfig upload;
    // The uplink the last upload measured is carried to every later share session and kept in
    // the store's folder for later runs, so that a share weighs a cut against an encoding by the
    // player's real link. Off: every session starts from upload.uplinkBytesPerSecond, which
    // otherwise seeds the first run (a kept measurement takes its place); 0: not known.
    bool keepUplink = true;

    // Where commentary is recorded from: the microphone (an SDL capture device, a sound file
    // played as one, or none) and the camera (a V4L2 device, a video file, a test pattern, or
    // none). None by default: the editor then offers no commentary.
    CaptureConfig commentary;

    // The game's sound in its recordings: handed in by the game (recordSound), or the mix of
    // what plays through the host's sound device.
    enum class GameSound { HandedIn, Device };
    GameSound gameSound = GameSound::HandedIn;
    // The device the editor's and the share screen's players play through, and for
    // GameSound::Device the one whose mix is recorded. None: the kit opens the machine's device
    // (none is opened when `silentPlayers` is set: a headless run); for GameSound::Device
    // without a device, one mixed on the run loop's clock.
    std::shared_ptr<SoundDevice> soundDevice;
    bool silentPlayers = false;

    // The game's window, drawn into each recorded picture; none: the game hands its pictures in
    // (recordPicture).
    std::shared_ptr<ui::Window> gameWindow;
};

}  // namespace sdk
