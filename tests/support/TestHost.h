#pragma once
// The scriptable test host: the one fixture every component test runs on.
//
//   class EditorOpens : public testhost::HostTest {};
//
//   TEST_F(EditorOpens, LocksTheOrientationAndPausesTheGame) {
//       auto clip = host->recording();
//       clip->lasting(30).trimmed(2.5, 10);
//       HovrexEdit::editRecording(clip, [&](int code) { result = code; });
//       host->advance(1);                                  // presentation animation ends
//       auto player = host->lastPlayer();
//       player->becomesReady(30);                          // the clip has loaded
//       EXPECT_TRUE(host->calls().inOrder({"context.setInterfaceOrientationLocked(true)",
//                                          "window.show", "Hovrex.pauseAllSound"}));
//   }
//
// Installing (HostTest does it in SetUp) gives a clean process: a manual clock at 0 on the
// main run loop, empty notification centre, class registry and component registry (with the
// core registered for IHovrex), the default device profile, the audio session as at start, a
// fresh application and screen (568 x 320), a fresh temporary folder, and the built resources as
// the main bundle with English texts. Every call a component makes on the host is logged in calls(), commands and
// reads apart. Nothing answers by itself that a user or the network would: the player reports,
// seeks complete, uploads progress, the share sheet and the social window close only when the
// test says so. Time moves only with advance().

#include "host/DGKDeviceProfile.h"
#include "host/HostServices.h"
#include "tests/support/CallLog.h"
#include "tests/support/ScriptedAudioRecorder.h"
#include "tests/support/ScriptedContext.h"
#include "tests/support/ScriptedPlayer.h"
#include "tests/support/ScriptedRecording.h"
#include "tests/support/ScriptedSocial.h"
#include "tests/support/ScriptedVideoRecorder.h"
#include "tests/support/ScriptedWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testhost {

class TestHost : public host::HostServices, public std::enable_shared_from_this<TestHost> {
public:
    // Makes a clean process (see above) and installs a new test host.
    static std::shared_ptr<TestHost> install();
    // Finishes what is queued, hides windows left open, clears the registries and uninstalls.
    // Safe to call twice.
    void uninstall();

    TestHost();
    ~TestHost() override;

    CallLog& calls() { return *log_; }

    // --- recordings ----------------------------------------------------------------------------
    // A new recording: 30 s at a path that does not exist, no trim, no commentary, not uploaded.
    std::shared_ptr<ScriptedRecording> recording();
    // What Hovrex::currentRecording() answers.
    void setCurrentRecording(std::shared_ptr<HXERecording> recording) { current_ = std::move(recording); }

    // --- the user, the core and optional components --------------------------------------------
    void userLoggedIn(std::optional<std::string> avatarURL = std::nullopt);
    void nobodyLoggedIn();
    std::shared_ptr<HXEUser> user() const { return user_; }
    // The core is registered for IHovrex unless this is called.
    void coreComponentAbsent();
    // Registers the social component (and the class "HovrexSocial").
    void socialComponentPresent();
    void socialComponentAbsent();
    ScriptedSocial& social() { return *social_; }
    // Registers the class "Postlane".
    void shareFacilityPresent();
    void shareFacilityAbsent();
    void shareAfterUploadCompleted(bool waits) { context_->setShareAfterUploadCompleted(waits); }

    // --- the device ----------------------------------------------------------------------------
    void device(DGKDeviceProfile profile);
    void onPad();
    void systemVersion(std::string version);
    void noMicrophone();
    void noFrontCamera();
    void headsetPlugged(std::string route = "AudioRouteHeadphonesAndMicrophone");

    // --- recorders -----------------------------------------------------------------------------
    // RecordsNothing: it starts and stops as asked but leaves no file (a camera that delivers no
    // picture, a microphone that hears nothing).
    enum class Recorder { Works, CannotBeCreated, CannotStart, RecordsNothing };
    void microphone(Recorder plan) { micPlan_ = plan; }
    void camera(Recorder plan) { cameraPlan_ = plan; }
    std::shared_ptr<ScriptedAudioRecorder> lastAudioRecorder() const;
    std::shared_ptr<ScriptedVideoRecorder> lastVideoRecorder() const;
    int audioRecordersRequested() const { return audioRequests_; }
    int videoRecordersRequested() const { return videoRequests_; }

    // --- players and windows -------------------------------------------------------------------
    // Players made so far that are still alive, oldest first.
    std::vector<std::shared_ptr<ScriptedPlayer>> players() const;
    std::shared_ptr<ScriptedPlayer> lastPlayer() const;
    int playersMade() const { return static_cast<int>(players_.size()); }
    std::shared_ptr<ScriptedWindow> lastWindow() const;
    // Audio players for commentary files: real ones by default; with this, silent players of
    // the given length that need no file.
    void audioPlayersSilentFor(double seconds) { silentAudio_ = seconds; }

    // --- the context ---------------------------------------------------------------------------
    ScriptedContext& context() { return *context_; }
    // The host lets its context go: defaultContext() gives none from now on.
    void dropContext() { context_.reset(); }

    // --- sharing -------------------------------------------------------------------------------
    struct ShareSheet {
        std::weak_ptr<ui::View> sender, imageView;
        std::shared_ptr<HXERecording> recording;
        std::string text;
        std::optional<std::string> title;
        std::shared_ptr<ui::Image> image;
        std::optional<fnd::Url> url;
        host::ShareResultHandler handler;
    };
    const std::vector<ShareSheet>& shareSheets() const { return sheets_; }
    // The user ends the last share sheet: its handler gets (0, state, none, none, state == 1).
    // False when there is none.
    bool finishShareSheet(std::int64_t shareState);

    struct Tip {
        std::string text;
        std::weak_ptr<ui::View> view;
    };
    const std::vector<Tip>& tips() const { return tips_; }

    // --- time ----------------------------------------------------------------------------------
    // Moves the manual clock, firing everything due on the way.
    void advance(double seconds);
    // Runs what is due now, including blocks posted from other threads.
    int runPending();
    // Runs posts until `done` (bounded real wait, for work on other threads).
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 10);

    // --- host::HostServices --------------------------------------------------------------------
    void pauseAllSound() override;
    void resumeAllSound() override;
    void setInterfaceOrientationLocked(bool locked) override;
    std::shared_ptr<HXERecording> currentRecording() override;
    void playRecording(std::shared_ptr<HXERecording> recording) override;
    std::shared_ptr<HXEContext> defaultContext() override;
    std::shared_ptr<HXE_AudioRecorder> audioRecorderWithPath(const std::string& path) override;
    std::shared_ptr<HXE_VideoRecorder> videoRecorderWithPath(const std::string& path) override;
    std::shared_ptr<QMVVideoPlayer> videoPlayerWithFrame(const ui::Rect& frame) override;
    void showShareActionSheet(std::shared_ptr<ui::View> sender, std::shared_ptr<ui::View> imageView,
                              std::shared_ptr<HXERecording> recording, const std::string& text,
                              std::optional<std::string> title, std::shared_ptr<ui::Image> image,
                              std::optional<fnd::Url> url, host::ShareResultHandler resultHandler) override;
    std::shared_ptr<HXEWindow> windowWithFrame(const ui::Rect& frame) override;
    std::shared_ptr<HXSipadNavigationViewController> navigationControllerWithRoot(
        std::shared_ptr<ui::ViewController> root) override;
    void showTipMessage(const std::string& text, std::shared_ptr<ui::View> view) override;
    std::shared_ptr<av::AudioPlayer> audioPlayerWithContentsOfURL(const fnd::Url& url,
                                                                  const std::optional<std::string>& fileTypeHint,
                                                                  std::string* error) override;
    bool playAudioPlayer(av::AudioPlayer& player) override;

private:
    std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
    std::shared_ptr<ScriptedContext> context_;
    std::shared_ptr<ScriptedSocial> social_;
    std::shared_ptr<HXERecording> current_;
    std::shared_ptr<HXEUser> user_;
    std::atomic<Recorder> micPlan_{Recorder::Works}, cameraPlan_{Recorder::Works};
    std::atomic<int> audioRequests_{0}, videoRequests_{0};
    mutable std::mutex recordersMutex_;  // recorders are made on the editor's commentary queue
    std::weak_ptr<ScriptedAudioRecorder> lastAudio_;
    std::weak_ptr<ScriptedVideoRecorder> lastVideo_;
    std::vector<std::weak_ptr<ScriptedPlayer>> players_;
    std::vector<std::weak_ptr<ScriptedWindow>> windows_;
    std::vector<ShareSheet> sheets_;
    std::vector<Tip> tips_;
    std::optional<double> silentAudio_;
    bool installed_ = false;
};

// The gtest fixture: a fresh TestHost in `host` for each test.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override { host = TestHost::install(); }
    void TearDown() override { host->uninstall(); }
    std::shared_ptr<TestHost> host;
};

}  // namespace testhost
