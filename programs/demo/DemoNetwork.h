#pragma once
#include "sdk/upload/Upload.h"

#include <memory>
#include <string>

class HXEUser;

namespace sdk {
class DefaultContext;
class DesktopSocial;
}  // namespace sdk

namespace server {
class UploadServer;
}  // namespace server

namespace demo {

// What the demo uploads to and shares through: the embedded upload server on the loopback port
// its folder was served on before (so kept upload URLs resume and page addresses last), or
// another tus server named on the command line; the signed-in demo user with the server's
// avatar, and the social component with its share sheet.
class DemoNetwork {
public:
    // `serverURL` empty: the embedded server, storing under `serverDir`. None, with the reason,
    // when the server cannot start or the URL is no http(s) address.
    static std::unique_ptr<DemoNetwork> start(const std::string& serverURL, const std::string& serverDir,
                                              const std::shared_ptr<sdk::DefaultContext>& context, std::string* error);
    ~DemoNetwork();

    const sdk::UploadConfig& uploadConfig() const { return config_; }
    sdk::UploadConfig& uploadConfig() { return config_; }
    // Where the uploads go, for the demo's messages.
    const std::string& endpoint() const { return config_.endpoint; }
    bool embedded() const { return server_ != nullptr; }
    // How long a clip's page stays served, to follow its address in the demo's last words.
    std::string pageNote() const;
    const std::shared_ptr<sdk::DesktopSocial>& social() const { return social_; }

    DemoNetwork();

private:
    std::unique_ptr<server::UploadServer> server_;
    std::shared_ptr<sdk::DesktopSocial> social_;
    sdk::UploadConfig config_;
};

}  // namespace demo
