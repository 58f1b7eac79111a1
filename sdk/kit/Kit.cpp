/*
 * Turns a set of settings into the default host that the components call. install first asks
 * problem for a reason to stop, then opens the store, picks the sound devices, configures the host
 * and only at the end hands it to host::install and registers the core component. A refusal at
 * either of the first two steps goes through refuse, so the caller gets null and a host installed
 * before stays in place. uninstall undoes the last two steps in reverse order.
 */
#include "sdk/kit/Kit.h"

#include "host/DGKComponentManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "sdk/capture/SdlMicrophone.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/UplinkMemory.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/store/RecordingStore.h"

#include <filesystem>

namespace sdk {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<DefaultHost> refuse(std::string* error, const std::string& why) {
    if (error) *error = why;
    fnd::Log::write("kit: " + why + "; nothing installed");
    return nullptr;
}

// With the error_code overload a missing or unreachable path answers false instead of throwing.
bool isFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

// The checks run in order and the first that fails gives the reason, so several bad settings come
// to light one at a time.
std::string Kit::problem(const KitSettings& s) {
    if (s.storeFolder.empty()) return "no store folder is set";
    const std::string& endpoint = s.upload.endpoint;
    if (!endpoint.empty() && endpoint.rfind("http://", 0) != 0 && endpoint.rfind("https://", 0) != 0)
        return "the upload address must be http or https, not " + endpoint;
    if (std::string why = Upload::headerProblem(s.upload); !why.empty()) return why;
    // Zero skips the range check; any other seed, a negative one or NaN included, must be
    // plausible.
    if (const double seed = s.upload.uplinkBytesPerSecond; seed != 0 && !UplinkMemory::plausible(seed))
        return "the uplink's seed of " + std::to_string(seed) + " bytes a second is outside " +
               std::to_string(static_cast<long long>(UplinkMemory::kMinBytesPerSecond)) + " to " +
               std::to_string(static_cast<long long>(UplinkMemory::kMaxBytesPerSecond));
    // Read as unsigned, the bytes of a UTF-8 letter stay above 0x7f and pass (0xC3 0xA9, say); as
    // signed values they would be negative and fall below 0x20.
    for (unsigned char c : s.gameName)
        if (c == ';' || c == '=' || c < 0x20 || c == 0x7f)
            return "the game name \"" + s.gameName + "\" holds ';', '=' or a control character, which the clip's note cannot carry";
    using Mic = CaptureConfig::Microphone;
    using Cam = CaptureConfig::Camera;
    const CaptureConfig& c = s.commentary;
    if (c.microphone == Mic::File && !isFile(c.microphoneFile))
        return "the microphone's sound file " + (c.microphoneFile.empty() ? std::string("is not named") : c.microphoneFile + " is not there");
    if (c.camera == Cam::File && !isFile(c.cameraPath))
        return "the camera's video file " + (c.cameraPath.empty() ? std::string("is not named") : c.cameraPath + " is not there");
    // A device node is not a regular file, so isFile would refuse it; here it only has to exist.
    if (c.camera == Cam::Device) {
        std::error_code ec;
        if (c.cameraPath.empty() || !fs::exists(c.cameraPath, ec))
            return "the camera device " + (c.cameraPath.empty() ? std::string("is not named") : c.cameraPath + " is not there");
    }
    if (c.sampleRate < 8000 || c.sampleRate > 192000)
        return "the commentary's sample rate " + std::to_string(c.sampleRate) + " is outside 8000 to 192000";
    if (!s.resourcesFolder.empty()) {
        std::error_code ec;
        if (!fs::is_directory(s.resourcesFolder, ec)) return "the resources folder " + s.resourcesFolder + " is not there";
    }
    return {};
}

std::shared_ptr<DefaultHost> Kit::install(const KitSettings& s, std::string* error) {
    if (std::string why = problem(s); !why.empty()) return refuse(error, why);
    std::string why;
    // Opened before the bundle path or the installed host is touched, so an unusable folder leaves
    // both as they were.
    auto store = RecordingStore::initWithDirectory(s.storeFolder, &why);
    if (!store) return refuse(error, "the store folder " + s.storeFolder + " cannot be used (" + why + ")");

    // Must come before the host is made, because its constructor is given the main bundle's path.
    if (!s.resourcesFolder.empty()) fnd::Bundle::setMainBundlePath(s.resourcesFolder);
    std::shared_ptr<SoundDevice> speaker = s.soundDevice || s.silentPlayers ? s.soundDevice : SoundDevice::open();
    std::shared_ptr<SoundDevice> gameSound;
    if (s.gameSound == KitSettings::GameSound::Device) gameSound = speaker ? speaker : SoundDevice::openOnRunLoop();
    if (s.commentary.microphone == CaptureConfig::Microphone::Device && !SdlMicrophone::available())
        fnd::Log::write("kit: no capture device; the editor offers no voice commentary");

    auto host = std::make_shared<DefaultHost>(fnd::Bundle::mainBundle().bundlePath(), speaker, s.commentary);
    UploadConfig upload = s.upload;
    std::string uplinkFile;
    if (s.keepUplink) {
        uplinkFile = UplinkMemory::fileIn(store->directory());
        // read gives 0 for a missing or unusable file, and then the seed from the settings stays.
        // With a seed of 125000 and a kept 2500000, the host starts from 2500000.
        if (const double kept = UplinkMemory::read(uplinkFile); kept > 0) upload.uplinkBytesPerSecond = kept;
    }
    host->setUploadConfig(std::move(upload));
    host->setKeepsUplink(s.keepUplink, uplinkFile);
    host->setGameWindow(s.gameWindow);
    host->setGameSound(gameSound);
    if (!s.gameName.empty()) store->setGameName(s.gameName);
    if (s.keepClips > 0) store->pruneClips(s.keepClips);
    host->setRecordingStore(store);  // finishes what an earlier run left unfinished
    // As host::install, the new host takes the place of one installed before.
    if (host::isInstalled()) fnd::Log::write("kit: the host installed before is replaced");
    host::install(host);
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
    // Clears a reason left in the caller's string by an earlier failed call.
    if (error) error->clear();
    return host;
}

void Kit::uninstall() {
    if (!host::isInstalled()) return;
    // The component leaves while the host is still installed.
    DGKComponentManager::defaultManager()->unregisterComponent(Hovrex::classObject().get());
    host::uninstall();
}

}  // namespace sdk
