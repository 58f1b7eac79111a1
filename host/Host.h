#pragma once
// The host seam.
//
// The components reach the host SDK only through the classes of host/ (Hovrex, HXEContext,
// HXERecording, HXEWindow, QMVVideoPlayer, the recorders, the proxies). Their class operations
// and "by class" initialisers forward to one installed host::HostServices object:
//
//     int main() {
//         host::install(std::make_shared<MyHost>());   // once, before any component runs
//         DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
//         ...
//         host::uninstall();                           // after the components have gone
//     }
//
// The reference host (sdk/kit/) installs the real one; tests install tests/support's TestHost.
// Recordings are the host's HXERecording subclasses and reach the components as arguments or
// through Hovrex::currentRecording(). The social component (IHovrexSocial) and the core
// (IHovrex) are found through DGKComponentManager; the share facility and the social
// component are also announced by the class names "Postlane" and "HovrexSocial" in
// fnd::ClassRegistry.
//
// Without an installed host, a fallback answers every call with none, false or the key itself,
// and logs one line the first time.
//
// install and uninstall run on the main thread while no component is working; services() may
// be called from any thread in between.

#include "host/HostServices.h"

#include <memory>

namespace host {

void install(std::shared_ptr<HostServices> services);
void uninstall();
bool isInstalled();
// The installed host, or the fallback.
HostServices& services();

}  // namespace host
