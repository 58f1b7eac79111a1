/*
 * Settles where the demo uploads and which user it shares as. start either runs the embedded
 * server and takes its endpoint and avatar, or accepts the given address and leaves the avatar
 * unset. Both ways then put a user into the context and install the social component with it; a
 * refusal returns before the context is touched.
 */
#include "programs/demo/DemoNetwork.h"

#include "host/HXEUser.h"
#include "sdk/kit/DefaultContext.h"
#include "programs/server/UploadServer.h"
#include "sdk/social/ShareSheet.h"
#include "sdk/social/DesktopSocial.h"

namespace demo {

using namespace sdk;
using namespace server;

DemoNetwork::DemoNetwork() = default;

DemoNetwork::~DemoNetwork() {
    // Still null when start gives up early, as the half-built object is destroyed then too.
    if (social_) social_->unregister();
}

std::unique_ptr<DemoNetwork> DemoNetwork::start(const std::string& serverURL, const std::string& serverDir,
                                                const std::shared_ptr<DefaultContext>& context, std::string* error) {
    auto n = std::make_unique<DemoNetwork>();
    std::optional<std::string> avatar;
    if (serverURL.empty()) {
        UploadServer::Options o;
        o.directory = serverDir;
        n->server_ = UploadServer::start(o, error);
        if (!n->server_) return nullptr;
        n->config_.endpoint = n->server_->uploadsURL();
        avatar = n->server_->avatarURL();
    } else {
        if (!ShareSheet::openable(serverURL)) {
            if (error) *error = "--server takes an http or https address, not " + serverURL;
            return nullptr;
        }
        n->config_.endpoint = serverURL;
    }
    auto user = std::make_shared<HXEUser>(avatar);
    context->setUser(user);
    // The callback holds its own reference to the context, keeping it alive for later user
    // changes.
    n->social_ = DesktopSocial::install(context, user, "Demo Player",
                                         [context](std::shared_ptr<HXEUser> u) { context->setUser(std::move(u)); });
    return n;
}

std::string DemoNetwork::pageNote() const {
    if (!server_) return "";
    return " (served until the demo ends; `./hovrex serve` serves it again at this address)";
}

}  // namespace demo
