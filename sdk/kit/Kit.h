#pragma once
#include "sdk/kit/KitSettings.h"

#include <memory>
#include <string>

namespace sdk {

class DefaultHost;

// The default host in one call: a DefaultHost over the store, the recorders, the share sessions
// and the desktop's social services, installed as the host the components call, with the core
// component registered.
//
//     sdk::KitSettings settings;
//     settings.storeFolder = "/var/games/mine/recordings";
//     settings.upload.endpoint = "https://clips.example/files/";
//     std::string error;
//     auto host = sdk::Kit::install(settings, &error);
//     if (!host) ... error says why
//
// Main thread, before any component runs.
class Kit {
public:
    // The installed host; none, with the reason, when the settings cannot be used (no store
    // folder or one that cannot be made, an upload address that is not http or https, a request
    // header that cannot be sent, a game name the clips' note cannot carry, a commentary file or
    // device that is not there); nothing is
    // installed then. As host::install, it takes the place of a host installed before.
    static std::shared_ptr<DefaultHost> install(const KitSettings& settings, std::string* error = nullptr);
    // Takes the host back (after the components have gone); the host object lives on while
    // the game holds it.
    static void uninstall();
    // The reason `settings` cannot be used, or empty: what install checks before it builds.
    static std::string problem(const KitSettings& settings);
};

}  // namespace sdk
