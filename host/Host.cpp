/*
 * Keeps the one pointer to the installed host and decides who answers a host call: that host, or a
 * built-in fallback when the pointer is empty. The fallback overrides just the operations that
 * HostServices leaves without a body, so windows, tips and audio players still work without a
 * host. The pointer has no lock, which is why installing and uninstalling must not overlap with
 * other calls.
 */
#include "host/Host.h"

#include "host/HXEContext.h"
#include "platform/foundation/Log.h"

#include <atomic>

namespace {

void warnOnce() {
    static std::atomic<bool> warned{false};
    // exchange sets the flag and returns its old value in one step, so when several threads arrive
    // together just one sees false and logs.
    if (!warned.exchange(true)) fnd::Log::write("host: no host installed; host calls answer none");
}

// Does not log by itself, because fetching it through defaultContext() has already done so.
class FallbackContext final : public HXEContext {
public:
    std::shared_ptr<ui::Image> imageNamed(const std::string&) override { return nullptr; }
    std::string localizedStringWithName(const std::string& key) override { return key; }
    void setInterfaceOrientationLocked(bool) override {}
    std::shared_ptr<HXEUser> currentUser() override { return nullptr; }
    bool shareAfterUploadCompleted() override { return false; }
};

// Answers when no host is installed, so that a component started too early degrades to empty
// parts instead of crashing.
class FallbackServices final : public host::HostServices {
public:
    void pauseAllSound() override { warnOnce(); }
    void resumeAllSound() override { warnOnce(); }
    void setInterfaceOrientationLocked(bool) override { warnOnce(); }
    std::shared_ptr<HXERecording> currentRecording() override {
        warnOnce();
        return nullptr;
    }
    void playRecording(std::shared_ptr<HXERecording>) override { warnOnce(); }
    std::shared_ptr<HXEContext> defaultContext() override {
        warnOnce();
        // The same object each time, owned by the fallback, so a weak reference taken by a caller
        // does not expire at once.
        return context_;
    }
    std::shared_ptr<HXE_AudioRecorder> audioRecorderWithPath(const std::string&) override {
        warnOnce();
        return nullptr;
    }
    std::shared_ptr<HXE_VideoRecorder> videoRecorderWithPath(const std::string&) override {
        warnOnce();
        return nullptr;
    }
    std::shared_ptr<QMVVideoPlayer> videoPlayerWithFrame(const ui::Rect&) override {
        warnOnce();
        return nullptr;
    }
    void showShareActionSheet(std::shared_ptr<ui::View>, std::shared_ptr<ui::View>, std::shared_ptr<HXERecording>,
                              const std::string&, std::optional<std::string>, std::shared_ptr<ui::Image>,
                              std::optional<fnd::Url>, host::ShareResultHandler) override {
        // The result handler is dropped uncalled, so callers get no result here.
        warnOnce();
    }

private:
    std::shared_ptr<HXEContext> context_ = std::make_shared<FallbackContext>();
};

std::shared_ptr<host::HostServices>& installed() {
    // Created on first use, so a call made during another file's static initialisation still finds
    // it constructed.
    static std::shared_ptr<host::HostServices> services;
    return services;
}

}  // namespace

namespace host {

// Replaces an earlier host, which is destroyed here if nothing else owns it.
void install(std::shared_ptr<HostServices> services) { installed() = std::move(services); }
void uninstall() { installed().reset(); }
bool isInstalled() { return installed() != nullptr; }

HostServices& services() {
    static FallbackServices fallback;
    auto& s = installed();
    // The reference carries no ownership. One to the installed host is good only until it is
    // uninstalled or replaced, unless someone else holds it, so fetch it anew for each use.
    return s ? *s : fallback;
}

}  // namespace host
