/*
 * Answers the host calls that components make, using state the test has set, and logs them to one
 * CallLog shared with the scripted objects it creates. install() resets the process-wide
 * singletons before putting a new host in place, and uninstall() drains the run loop and resets
 * them again. Recorders, players and windows are handed out with only weak references kept here,
 * so a test can look them up without prolonging their life. Share sheets and tips are stored as
 * records, and a sheet's handler waits until finishShareSheet() runs it.
 */
#include "tests/support/TestHost.h"

#include "host/DGKComponentManager.h"
#include "host/DGKDevice.h"
#include "host/HXSipadNavigationViewController.h"
#include "host/HXETipMessageViewManager.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestPaths.h"

#include <utility>
#include <filesystem>

namespace testhost {

namespace {

// Any non-null object will do for a class that only has to exist.
std::shared_ptr<void> classToken() { return std::make_shared<int>(0); }

// Runs at both install and uninstall, so a test neither inherits nor leaves behind registrations,
// a device profile or audio session state. The calling thread becomes the main run loop's thread,
// so install() belongs on the thread that runs the test.
void resetProcess() {
    auto& loop = fnd::RunLoop::main();
    loop.bindToCurrentThread();
    loop.useManualClock();
    fnd::NotificationCenter::defaultCenter().reset();
    fnd::ClassRegistry::shared().reset();
    DGKComponentManager::defaultManager()->reset();
    DGKDevice::resetProfile();
    av::AudioSession::sharedInstance().reset();
    ui::Application::sharedApplication().reset();
    ui::Screen::mainScreen().reset();
}

// The counter gives each install in this process its own folder: tmp1, then tmp2, and so on. The
// returned path ends in a slash, so a file name can be appended directly.
std::string freshTemporaryDirectory() {
    static int serial = 0;
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TestPaths::scratchDir()) / ("tmp" + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string() + "/";
}

}  // namespace

// Both scripted objects share log_, which is declared before them in the class and is therefore
// already constructed here.
TestHost::TestHost() : context_(std::make_shared<ScriptedContext>(log_)), social_(std::make_shared<ScriptedSocial>(log_)) {}

TestHost::~TestHost() = default;

std::shared_ptr<TestHost> TestHost::install() {
    resetProcess();
    fnd::setTemporaryDirectory(freshTemporaryDirectory());
    fnd::Bundle::setMainBundlePath(TestPaths::resourcesDir());
    fnd::setPreferredLanguages({"en"});
    auto host = std::make_shared<TestHost>();
    host::install(host);
    host->installed_ = true;
    // Must follow resetProcess(), which empties the component registry and would drop this entry.
    DGKComponentManager::defaultManager()->registerComponent(Hovrex::classObject());
    return host;
}

// installed_ is cleared first, so a second call returns at once. Work already queued runs while
// the host can still answer it. Windows are hidden through the base class method, which bypasses
// ScriptedWindow's logging override.
void TestHost::uninstall() {
    if (!installed_) return;
    installed_ = false;
    auto& loop = fnd::RunLoop::main();
    loop.runPending();
    // A window left shown keeps itself alive; let it go so nothing outlives the test.
    for (auto& w : windows_)
        if (auto window = w.lock(); window && window->isShown()) window->HXEWindow::hide();
    // Runs whatever hiding the windows queued, before the registries are emptied.
    loop.runPending();
    // Sheets own their recording, image and handler, so clearing them also releases whatever the
    // handlers captured.
    sheets_.clear();
    tips_.clear();
    resetProcess();
    host::uninstall();
    fnd::setPreferredLanguages({});
}

std::shared_ptr<ScriptedRecording> TestHost::recording() { return std::make_shared<ScriptedRecording>(log_); }

void TestHost::userLoggedIn(std::optional<std::string> avatarURL) {
    user_ = std::make_shared<HXEUser>(std::move(avatarURL));
    context_->setUser(user_);
}

void TestHost::nobodyLoggedIn() {
    user_.reset();
    // context_ is null once dropContext() has been called, hence the check.
    if (context_) context_->setUser(nullptr);
}

// Undoes the registration made by install(); the next install() puts it back.
void TestHost::coreComponentAbsent() {
    DGKComponentManager::defaultManager()->unregisterComponent(Hovrex::classObject().get());
}

// Presence is scripted in two places, the component registry and the class registry, and
// socialComponentAbsent() has to undo both.
void TestHost::socialComponentPresent() {
    DGKComponentManager::defaultManager()->registerComponent(social_);
    fnd::ClassRegistry::shared().registerClass("HovrexSocial", classToken());
}

void TestHost::socialComponentAbsent() {
    DGKComponentManager::defaultManager()->unregisterComponent(social_.get());
    fnd::ClassRegistry::shared().unregisterClass("HovrexSocial");
}

// Only the class name's presence changes; showShareActionSheet() records a sheet either way.
void TestHost::shareFacilityPresent() { fnd::ClassRegistry::shared().registerClass("Postlane", classToken()); }
void TestHost::shareFacilityAbsent() { fnd::ClassRegistry::shared().unregisterClass("Postlane"); }

void TestHost::device(DGKDeviceProfile profile) { DGKDevice::setProfile(std::move(profile)); }

// Edits a copy of the current profile and sets it back, so device changes add up: onPad() followed
// by noMicrophone() gives a pad without a microphone.
void TestHost::onPad() {
    auto p = DGKDevice::profile();
    p.pad = true;
    device(p);
}

void TestHost::systemVersion(std::string version) {
    auto p = DGKDevice::profile();
    p.systemVersion = std::move(version);
    device(p);
}

void TestHost::noMicrophone() {
    auto p = DGKDevice::profile();
    p.microphone = false;
    device(p);
}

void TestHost::noFrontCamera() {
    auto p = DGKDevice::profile();
    p.frontCamera = false;
    device(p);
}

void TestHost::headsetPlugged(std::string route) {
    auto p = DGKDevice::profile();
    // Appends to the routes already present, so two calls leave two extra routes.
    p.audioRoutes.push_back(std::move(route));
    device(p);
}

// Null when no recorder was made or the last one has been released. The lock is needed because
// recorders are created on another queue.
std::shared_ptr<ScriptedAudioRecorder> TestHost::lastAudioRecorder() const {
    std::lock_guard lock(recordersMutex_);
    return lastAudio_.lock();
}

std::shared_ptr<ScriptedVideoRecorder> TestHost::lastVideoRecorder() const {
    std::lock_guard lock(recordersMutex_);
    return lastVideo_.lock();
}

// Released players are skipped here but keep their slot in players_. If two were made and the
// second is gone, this returns one, playersMade() still says 2 and lastPlayer() gives null rather
// than falling back to the first.
std::vector<std::shared_ptr<ScriptedPlayer>> TestHost::players() const {
    std::vector<std::shared_ptr<ScriptedPlayer>> out;
    for (auto& w : players_)
        if (auto p = w.lock()) out.push_back(std::move(p));
    return out;
}

std::shared_ptr<ScriptedPlayer> TestHost::lastPlayer() const {
    return players_.empty() ? nullptr : players_.back().lock();
}

std::shared_ptr<ScriptedWindow> TestHost::lastWindow() const {
    return windows_.empty() ? nullptr : windows_.back().lock();
}

bool TestHost::finishShareSheet(std::int64_t shareState) {
    if (sheets_.empty() || !sheets_.back().handler) return false;
    log_->command(call("shareSheet.finished", static_cast<long long>(shareState)));
    // Taking the handler out first means a sheet can be finished only once. It also keeps the
    // handler alive in a local if it opens another sheet, since the push_back could reallocate
    // sheets_ while it runs.
    auto handler = std::exchange(sheets_.back().handler, nullptr);
    handler(0, shareState, nullptr, std::nullopt, shareState == 1);
    return true;
}

void TestHost::advance(double seconds) { fnd::RunLoop::main().advance(seconds); }
int TestHost::runPending() { return fnd::RunLoop::main().runPending(); }
bool TestHost::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    return fnd::RunLoop::main().runUntil(done, timeoutSeconds);
}

// --- host::HostServices ----------------------------------------------------------------------

void TestHost::pauseAllSound() { log_->command("Hovrex.pauseAllSound"); }
void TestHost::resumeAllSound() { log_->command("Hovrex.resumeAllSound"); }
void TestHost::setInterfaceOrientationLocked(bool locked) {
    log_->command(call("Hovrex.setInterfaceOrientationLocked", locked));
}
std::shared_ptr<HXERecording> TestHost::currentRecording() {
    log_->query("Hovrex.currentRecording");
    return current_;
}
void TestHost::playRecording(std::shared_ptr<HXERecording> recording) {
    log_->command(recording ? "Hovrex.playRecording" : "Hovrex.playRecording(none)");
}

std::shared_ptr<HXEContext> TestHost::defaultContext() {
    log_->query("HXEContext.defaultContext");
    return context_;
}

std::shared_ptr<HXE_AudioRecorder> TestHost::audioRecorderWithPath(const std::string& path) {
    log_->command(call("HXE_AudioRecorder.initWithPath", path));
    // Counted before the plan is checked, so a request that gets null still counts.
    ++audioRequests_;
    // The plan is read once, so every decision below uses the same value even if the test changes
    // it meanwhile. CannotStart passes false for the second argument, and RecordsNothing passes
    // false for the last.
    Recorder plan = micPlan_;
    if (plan == Recorder::CannotBeCreated) return nullptr;
    auto r = std::make_shared<ScriptedAudioRecorder>(path, plan != Recorder::CannotStart, log_,
                                                     plan != Recorder::RecordsNothing);
    std::lock_guard lock(recordersMutex_);
    lastAudio_ = r;
    return r;
}

std::shared_ptr<HXE_VideoRecorder> TestHost::videoRecorderWithPath(const std::string& path) {
    log_->command(call("HXE_VideoRecorder.initWithPath", path));
    ++videoRequests_;
    if (cameraPlan_ == Recorder::CannotBeCreated) return nullptr;
    auto r = std::make_shared<ScriptedVideoRecorder>(path, log_, cameraPlan_ != Recorder::RecordsNothing);
    // Guards only the weak pointer that lastVideoRecorder() reads from the test's thread.
    std::lock_guard lock(recordersMutex_);
    lastVideo_ = r;
    return r;
}

std::shared_ptr<QMVVideoPlayer> TestHost::videoPlayerWithFrame(const ui::Rect& frame) {
    log_->command("QMVVideoPlayer.initWithFrame");
    auto p = std::make_shared<ScriptedPlayer>(frame, log_);
    // players_ has no lock, so this must not run at the same time as players() or lastPlayer().
    players_.push_back(p);
    return p;
}

void TestHost::showShareActionSheet(std::shared_ptr<ui::View> sender, std::shared_ptr<ui::View> imageView,
                                    std::shared_ptr<HXERecording> recording, const std::string& text,
                                    std::optional<std::string> title, std::shared_ptr<ui::Image> image,
                                    std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) {
    log_->command(call("HXEPostlaneManager.showShareActionSheet", text));
    // The views are kept as weak references, so a recorded sheet does not keep the screen's views
    // alive.
    sheets_.push_back(ShareSheet{sender, imageView, std::move(recording), text, std::move(title), std::move(image),
                                 std::move(url), std::move(resultHandler)});
}

std::shared_ptr<HXEWindow> TestHost::windowWithFrame(const ui::Rect& frame) {
    log_->command("HXEWindow.initWithFrame");
    auto w = std::make_shared<ScriptedWindow>(frame, log_);
    // uninstall() walks this list to hide windows still shown.
    windows_.push_back(w);
    return w;
}

std::shared_ptr<HXSipadNavigationViewController> TestHost::navigationControllerWithRoot(
    std::shared_ptr<ui::ViewController> root) {
    log_->command("HXSipadNavigationViewController.initWithRootViewController");
    return HostServices::navigationControllerWithRoot(std::move(root));
}

void TestHost::showTipMessage(const std::string& text, std::shared_ptr<ui::View> view) {
    log_->command(call("HXETipMessageViewManager.showMessage", text));
    // Copies view, so it must come before the std::move(view) in the call below. The tip is
    // recorded and then also shown by the real implementation.
    tips_.push_back({text, view});
    HostServices::showTipMessage(text, std::move(view));
}

std::shared_ptr<av::AudioPlayer> TestHost::audioPlayerWithContentsOfURL(const fnd::Url& url,
                                                                        const std::optional<std::string>& fileTypeHint,
                                                                        std::string* error) {
    log_->command(call("HXE_initWithContentsOfURL", url.path(), fileTypeHint ? *fileTypeHint : std::string("none")));
    // With a silent length set, the file is never opened and error is left untouched.
    if (silentAudio_) {
        // One channel of zero samples at this rate: 1.5 seconds gives 12000 samples, and a
        // fraction of a sample is cut off.
        const int rate = 8000;
        auto samples = std::make_shared<const std::vector<std::int16_t>>(
            static_cast<std::size_t>(*silentAudio_ * rate), std::int16_t{0});
        return std::make_shared<av::AudioPlayer>(url, samples, rate, 1);
    }
    return HostServices::audioPlayerWithContentsOfURL(url, fileTypeHint, error);
}

bool TestHost::playAudioPlayer(av::AudioPlayer& player) {
    log_->command("HXE_play");
    return HostServices::playAudioPlayer(player);
}

}  // namespace testhost
