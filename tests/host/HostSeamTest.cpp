/*
 * Checks the calls that components make into their host: first with no host installed, then
 * against a test host that the tests script. A typical test calls the component-facing functions,
 * steers the other side through the test host (a recorder that fails, a player that becomes ready,
 * a sheet that is answered), and compares the results with the host's call log. Work sent to the
 * main queue or due later runs only when the test calls runPending() or advance(), so a test can
 * look at the state before and after it.
 */
#include "host/DGKComponentManager.h"
#include "host/HXEAudioPlayerAdditions.h"
#include "host/HXEContext.h"
#include "host/HXEHovrexSocialProxy.h"
#include "host/HXEPostlaneManager.h"
#include "host/HXETipMessageViewManager.h"
#include "host/HXEWindow.h"
#include "host/HXE_AudioRecorder.h"
#include "host/HXE_VideoRecorder.h"
#include "host/HXSPostlaneProxy.h"
#include "host/HXSUploadNotifications.h"
#include "host/HXSipadNavigationViewController.h"
#include "host/Host.h"
#include "host/Hovrex.h"
#include "host/QMVVideoPlayer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/AudioPlayer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using testhost::HostTest;
using testhost::TestHost;

// Uses plain TEST, not the fixture, because the fixture brings a host with it. Calls that return
// objects answer null, and a text lookup answers the key itself.
TEST(HostFallback, WithoutAHostEveryCallAnswersNone) {
    ASSERT_FALSE(host::isInstalled());
    fnd::LogCapture log;
    Hovrex::pauseAllSound();
    // Called twice on purpose: the whole run of unanswered calls may log one line at most.
    Hovrex::pauseAllSound();
    EXPECT_FALSE(Hovrex::currentRecording());
    EXPECT_FALSE(QMVVideoPlayer::initWithFrame({0, 0, 10, 10}));
    EXPECT_FALSE(HXE_AudioRecorder::initWithPath("/tmp/comment.caf"));
    auto context = HXEContext::defaultContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->localizedStringWithName("BUTTON_OK"), "BUTTON_OK");
    EXPECT_FALSE(context->imageNamed("MediaPlayer/PlayIcon@2x.png"));
    EXPECT_FALSE(context->currentUser());
    EXPECT_LE(log.lines().size(), 1u);
}

// Gives the suite its name; the host comes from the base fixture.
class HostSeam : public HostTest {};

TEST_F(HostSeam, CoreAndContextCallsReachTheHostInOrder) {
    auto clip = host->recording();
    // Making a clip does not make it current; currentRecording() answers it only after this.
    host->setCurrentRecording(clip);
    Hovrex::pauseAllSound();
    HXEContext::defaultContext()->setInterfaceOrientationLocked(true);
    EXPECT_EQ(Hovrex::currentRecording(), clip);
    Hovrex::playRecording(clip);
    HXEContext::defaultContext()->setInterfaceOrientationLocked(false);
    Hovrex::resumeAllSound();
    // commands() holds what changes something. The currentRecording() query made in between is not
    // in the list.
    EXPECT_EQ(host->calls().commands(),
              (std::vector<std::string>{"Hovrex.pauseAllSound", "context.setInterfaceOrientationLocked(true)",
                                        "Hovrex.playRecording", "context.setInterfaceOrientationLocked(false)",
                                        "Hovrex.resumeAllSound"}));

    // A caller holding the context weakly sees it go when the host drops it.
    std::weak_ptr<HXEContext> weak = HXEContext::defaultContext();
    host->dropContext();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(HXEContext::defaultContext());
}

TEST_F(HostSeam, ContextServesTheBundleImagesAndKeysAndTheUser) {
    auto context = HXEContext::defaultContext();
    auto play = context->imageNamed("MediaPlayer/PlayIcon@2x.png");
    // The image may be missing, so the test goes on without it. When it is there, its scale of 2
    // matches the @2x in its name.
    if (play) {
        EXPECT_EQ(play->scale(), 2.0);  // present once the resources are built
    }
    // Names that climb out of the bundle or start at the file system's root find no image, even
    // where such a file exists.
    EXPECT_FALSE(context->imageNamed("../HovrexCloud.bundle/Common/default_user_icon@2x.jpg"));
    EXPECT_FALSE(context->imageNamed("/etc/passwd"));
    host->context().removeImage("MediaPlayer/PlayIcon@2x.png");
    EXPECT_FALSE(context->imageNamed("MediaPlayer/PlayIcon@2x.png"));

    // A key without a string is answered with the key itself, until the host is given a string for
    // it.
    EXPECT_EQ(context->localizedStringWithName("BUTTON_OK"), "BUTTON_OK");
    host->context().setString("BUTTON_OK", "OK");
    EXPECT_EQ(context->localizedStringWithName("BUTTON_OK"), "OK");

    EXPECT_FALSE(context->currentUser());
    // The context is asked again after each change: the user appears at login and is gone at
    // logout through the same context object.
    host->userLoggedIn("http://127.0.0.1/a.png");
    ASSERT_TRUE(context->currentUser());
    EXPECT_EQ(context->currentUser()->avatar(), "http://127.0.0.1/a.png");
    host->nobodyLoggedIn();
    EXPECT_FALSE(context->currentUser());
}

TEST_F(HostSeam, RecordersAreMadeByTheHostAsTheTestDecides) {
    // Recorders are made on a serial queue, as the editor does.
    auto queue = fnd::DispatchQueue::create("CommentQueue");
    std::shared_ptr<HXE_AudioRecorder> audio;
    std::shared_ptr<HXE_VideoRecorder> video;
    // Waiting for the queue makes sure both pointers are written before make() returns, so the
    // test thread can read them without a lock. The assignment also lets go of the recorders of
    // the round before.
    auto make = [&] {
        queue->async([&] {
            audio = HXE_AudioRecorder::initWithPath("/tmp/comment.caf");
            video = HXE_VideoRecorder::initWithPath("/tmp/comment.mp4");
        });
        queue->waitUntilIdle();
    };

    make();
    ASSERT_TRUE(audio);
    ASSERT_TRUE(video);
    EXPECT_TRUE(audio->start());
    audio->setMeteringEnabled(true);
    // The level is set on the host's side of the recorder and read back through the component's
    // interface; both reach the same recorder.
    host->lastAudioRecorder()->setInputLevel(0.25f);
    EXPECT_FLOAT_EQ(audio->level(), 0.25f);
    bool stopped = false;
    video->stop([&] { stopped = true; });
    EXPECT_FALSE(stopped);  // the completion comes on the main queue
    host->runPending();
    EXPECT_TRUE(stopped);

    // Two different failures: a recorder that cannot start is still created and fails in start(),
    // while one that cannot be created comes back as null.
    host->microphone(TestHost::Recorder::CannotStart);
    host->camera(TestHost::Recorder::CannotBeCreated);
    make();
    ASSERT_TRUE(audio);
    EXPECT_FALSE(audio->start());
    EXPECT_FALSE(video);

    host->microphone(TestHost::Recorder::CannotBeCreated);
    make();
    EXPECT_FALSE(audio);
    // One request for each of the three make() rounds. The last one counts too, although it gave
    // no recorder.
    EXPECT_EQ(host->audioRecordersRequested(), 3);
    EXPECT_EQ(host->calls().count("HXE_AudioRecorder.initWithPath(/tmp/comment.caf)"), 3);
}

// Turns the callbacks into strings so that one comparison checks kind, order and value. A duration
// prints with six decimals, so 30 becomes "30.000000", and a state prints as its number.
class DelegateProbe : public QMVVideoPlayerDelegate {
public:
    void videoPlayerReadyToPlay(QMVVideoPlayer* p) override { events.push_back("ready " + std::to_string(p->duration())); }
    void videoPlayerTimeUpdate(QMVVideoPlayer*) override { events.push_back("time"); }
    void videoPlayerFinishedPlay(QMVVideoPlayer*) override { events.push_back("finished"); }
    void videoPlayerPlaybackStateChange(QMVVideoPlayer* p) override { events.push_back("state " + std::to_string(p->state())); }
    void videoPlayerLoadedFailWithError(QMVVideoPlayer*, const HXEError& e) override { events.push_back("failed " + e.message); }
    std::vector<std::string> events;
};

TEST_F(HostSeam, PlayerReportsOnlyWhatTheTestSends) {
    auto player = QMVVideoPlayer::initWithFrame({0, 0, 320, 568});
    ASSERT_TRUE(player);
    EXPECT_EQ(player->frame(), (ui::Rect{0, 0, 320, 568}));
    auto probe = std::make_shared<DelegateProbe>();
    player->setDelegate(probe);
    player->play();
    EXPECT_EQ(player->state(), QMVVideoPlayerStatePlaying);
    // play() changes the state at once but tells the delegate nothing; reports come only when the
    // test sends them.
    EXPECT_TRUE(probe->events.empty());

    // The host's side of the same player: what is scripted here arrives at the delegate set above.
    auto scripted = host->lastPlayer();
    scripted->becomesReady(30);
    scripted->reportsState();
    bool sought = false;
    player->seek(2.5, [&](bool finished) { sought = finished; });
    // The new time shows immediately, while the completion waits until the test completes the
    // seek. With no seek left, completeSeek() answers false.
    EXPECT_EQ(player->currentTime(), 2.5);
    EXPECT_FALSE(sought);
    EXPECT_TRUE(scripted->completeSeek());
    EXPECT_TRUE(sought);
    EXPECT_FALSE(scripted->completeSeek());
    scripted->playsTo(3);
    scripted->finishes();
    scripted->failsToLoad();
    // One entry per scripted step, in order. The seek adds none, since it answers through its own
    // completion block.
    EXPECT_EQ(probe->events, (std::vector<std::string>{"ready 30.000000", "state 1", "time", "finished",
                                                       "failed cannot load"}));

    // The delegate is held weakly; after dispose nothing is reported.
    player->dispose();
    scripted->playsTo(4);
    // Still the five entries from before dispose().
    EXPECT_EQ(probe->events.size(), 5u);
    probe.reset();
    scripted->changesState(QMVVideoPlayerStatePaused);  // no delegate left: nothing to call
    // Only the component's own calls are listed, not the scripted events.
    EXPECT_EQ(scripted->calls().commands(),
              (std::vector<std::string>{"player.setDelegate", "player.play", "player.seek(2.5)", "player.dispose"}));
}

// The flag is shared, so a test that copies the pointer beforehand can read it after the screen
// has been destroyed.
class Screen : public ui::ViewController {
public:
    ~Screen() override { *destroyed = true; }
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);
};

TEST_F(HostSeam, OverlayWindowKeepsItselfAndItsScreenUntilHidden) {
    std::weak_ptr<HXEWindow> weakWindow;
    auto screen = std::make_shared<Screen>();
    // Must be copied before the screen is moved away below, as the local pointer is empty
    // afterwards.
    auto destroyed = screen->destroyed;
    std::weak_ptr<ui::ViewController> weakScreen = screen;
    {
        auto window = HXEWindow::initWithFrame({0, 0, 568, 320});
        ASSERT_TRUE(window);
        weakWindow = window;
        window->show();
        // Moving the pointer leaves the test without a strong reference, so from here on the
        // screen lives only through the window.
        window->presentModalViewController(std::move(screen), true);
    }
    host->advance(1);
    // Taking a strong reference proves that the window outlived the block, but it also keeps the
    // window alive until it is reset further down.
    auto window = weakWindow.lock();
    ASSERT_TRUE(window) << "a shown overlay window lives on without its creator";
    EXPECT_TRUE(window->isKeyWindow());
    // The overlay has to lie above the game's ordinary windows.
    EXPECT_GT(window->windowLevel(), ui::WindowLevelNormal);
    EXPECT_EQ(window->presentedScreen(), weakScreen.lock());

    auto other = std::make_shared<Screen>();
    fnd::LogCapture log;
    window->presentModalViewController(other, false);
    EXPECT_EQ(window->presentedScreen(), weakScreen.lock()) << "a second screen is refused";

    window->hide();
    EXPECT_TRUE(window->isHidden());
    // Both steps are needed before the check: the test's own reference has to go, and the work
    // that hide() left pending has to run. Only then may the window and its screen be gone.
    window.reset();
    host->runPending();
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_TRUE(*destroyed);
    EXPECT_TRUE(host->calls().inOrder({"HXEWindow.initWithFrame", "window.show",
                                       "window.presentModalViewController(true)", "window.hide"}));
}

TEST_F(HostSeam, NavigationContainerTakesTheScreenAsRoot) {
    auto screen = std::make_shared<Screen>();
    auto nav = HXSipadNavigationViewController::initWithRootViewController(screen);
    ASSERT_TRUE(nav);
    ASSERT_EQ(nav->viewControllers().size(), 1u);
    // The screen is both the root and the top, being the only one on the stack.
    EXPECT_EQ(nav->topViewController(), screen);
    auto window = ui::Window::initWithFrame({0, 0, 320, 568});
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    host->runPending();
    // Holds only once the container is the window's root and the window is visible; the screen's
    // view then hangs somewhere below the window.
    EXPECT_TRUE(screen->view()->isDescendantOfView(window.get()));
    EXPECT_TRUE(host->calls().has("HXSipadNavigationViewController.initWithRootViewController"));
}

TEST_F(HostSeam, TipShowsOverTheViewAndGoesAway) {
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    HXETipMessageViewManager::defaultManager()->showMessage("TEXT_SHARE_SUC", view);
    HXETipMessageViewManager::defaultManager()->showMessage("TEXT_SHARE_CANCEL", view);
    ASSERT_EQ(view->subviews().size(), 1u) << "a newer tip replaces the older";
    auto label = std::dynamic_pointer_cast<ui::Label>(view->subviews()[0]);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "TEXT_SHARE_CANCEL");
    // The centre of the 320 x 480 view is (160, 240); half a point is allowed for rounding.
    EXPECT_NEAR(label->center().x, 160, 0.5);
    EXPECT_NEAR(label->center().y, 240, 0.5);
    // The host records both messages, although only the newer one is still on the view.
    ASSERT_EQ(host->tips().size(), 2u);
    // Goes just past the end of the tip's duration, so that the removal is due.
    host->advance(HXETipMessageViewManager::kTipDuration + 0.01);
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(HostSeam, SocialComponentAndShareFacilityArePresentOrAbsent) {
    // The proxies are fetched once, before anything is present. Their answers follow the host's
    // later changes, so a component may keep the proxy but has to ask again.
    auto social = HXEHovrexSocialProxy::shareInstance();
    auto postlane = HXSPostlaneProxy::shareInstance();
    EXPECT_FALSE(social->isAvaliable());
    EXPECT_FALSE(postlane->isAvaliable());
    int closes = 0;
    {
        fnd::LogCapture log;
        // Without the component the call logs one line and opens nothing. Its block is not called
        // either, as the final count of 1 shows.
        social->openByTitle("title", nullptr, 0, [&] { ++closes; });
        EXPECT_EQ(log.lines().size(), 1u);
    }

    host->socialComponentPresent();
    host->shareFacilityPresent();
    EXPECT_TRUE(social->isAvaliable());
    EXPECT_TRUE(postlane->isAvaliable());
    social->openByTitle("title", nullptr, 2, [&] { ++closes; });
    EXPECT_TRUE(host->social().isOpen());
    EXPECT_EQ(host->social().lastOpening()->pageType, 2);
    EXPECT_TRUE(host->social().close());
    // Nothing is open any more, so this answers false and the block does not run a second time.
    EXPECT_FALSE(host->social().close());
    EXPECT_EQ(closes, 1);

    host->socialComponentAbsent();
    host->shareFacilityAbsent();
    EXPECT_FALSE(social->isAvaliable());
    EXPECT_FALSE(postlane->isAvaliable());
}

TEST_F(HostSeam, ShareSheetAnswersWithTheStateTheUserChose) {
    auto clip = host->recording();
    // Starts at a value that the test never sends, so an answer that came too early would show.
    std::int64_t state = -1;
    HXEPostlaneManager::showShareActionSheet(nullptr, nullptr, clip, "text", "title", nullptr,
                                             fnd::Url::URLWithString("http://v/1"),
                                             [&](std::int64_t, std::int64_t s, std::shared_ptr<void>,
                                                 std::optional<HXEError>, bool) { state = s; });
    ASSERT_EQ(host->shareSheets().size(), 1u);
    EXPECT_EQ(host->shareSheets()[0].recording, clip);
    EXPECT_EQ(host->shareSheets()[0].url->absoluteString(), "http://v/1");
    EXPECT_EQ(state, -1);
    EXPECT_TRUE(host->finishShareSheet(3));
    EXPECT_EQ(state, 3);
    EXPECT_FALSE(host->finishShareSheet(1)) << "a sheet answers once";
}

TEST_F(HostSeam, RecordingStoresEditsAndDrivesItsUpload) {
    // The clip is scripted through the host's type, and r is the same object seen through the
    // interface the components use.
    auto clip = host->recording();
    clip->lasting(12).trimmed(2.5, 10);
    HXERecording& r = *clip;
    EXPECT_TRUE(r.hasTrim());
    // Replaces the earlier trim of 2.5 to 10 as a whole; the two ranges are not combined.
    r.trimFromTime(1, 4);
    EXPECT_EQ(r.trimStart(), 1);
    EXPECT_EQ(r.trimEnd(), 4);
    r.setComment(HXECommentTypeAudio, "/tmp/comment.caf");
    EXPECT_EQ(r.commentType(), HXECommentTypeAudio);
    EXPECT_EQ(r.commentPath(), "/tmp/comment.caf");
    r.removeComment();
    EXPECT_EQ(r.commentType(), HXECommentTypeNone);

    // confirmModify calls back on another thread by default.
    std::thread::id callbackThread;
    std::string reported;
    // The results are read straight after the call, so the test relies on the callback having
    // finished by the time confirmModify() returns, even though it ran on another thread.
    r.confirmModify([&](std::string path, std::string) {
        callbackThread = std::this_thread::get_id();
        reported = path;
    });
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    EXPECT_EQ(reported, r.path());

    std::vector<std::pair<std::string, UploadState>> seen;
    // Serves only as the observer's identity; its value is not used.
    auto observer = std::make_shared<int>();
    for (const char* name : {HXSPrepareUploadFileNotif, HXSUpdateUploadFileStateNotif})
        fnd::NotificationCenter::defaultCenter().addObserver(
            observer, name,
            [&](const fnd::Notification& n) {
                // The notification carries the recording's own upload info, so a listener can
                // match it by pointer to the clip it cares about.
                EXPECT_EQ(n.object.get(), r.uploadInfo().get());
                seen.emplace_back(n.name, n.objectAs<HXEUploadInfo>()->state());
            });
    auto user = std::make_shared<HXEUser>();
    EXPECT_TRUE(r.uploadWithTitle("My clip", nullptr, user));
    EXPECT_EQ(clip->lastUpload()->user, user);
    clip->uploadPrepares();
    clip->uploadProgresses(50, 100);
    clip->uploadCompletes("v1", "http://v/1");
    // Three steps give three notifications: preparing, progress at 50 of 100 with the state still
    // Uploading, and completion with Uploaded.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, UploadState>>{
                        {HXSPrepareUploadFileNotif, UploadState::Uploading},
                        {HXSUpdateUploadFileStateNotif, UploadState::Uploading},
                        {HXSUpdateUploadFileStateNotif, UploadState::Uploaded}}));
    EXPECT_EQ(r.uploadInfo()->videoId(), "v1");
    // Once uploaded, the clip can no longer be edited.
    EXPECT_FALSE(r.editable());

    auto refused = host->recording();
    refused->refusingUploads();
    EXPECT_FALSE(refused->uploadWithTitle("x", nullptr, nullptr));
    // A refused upload answers false and leaves the state untouched.
    EXPECT_EQ(refused->uploadInfo()->state(), UploadState::NotUploaded);
}

TEST_F(HostSeam, AudioPlayerAdditionsGoThroughTheHost) {
    std::string error;
    // The file does not exist, so the result is null and the reason is written to the error
    // string.
    auto missing = HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(
        fnd::Url::fileURLWithPath("/nonexistent/comment.caf"), &error);
    EXPECT_FALSE(missing);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(HXEAudioPlayerAdditions::HXE_play(nullptr));

    // From here the host makes silent players of the given length without needing the file, so the
    // same missing path now gives a player of 2 seconds.
    host->audioPlayersSilentFor(2);
    auto player = HXEAudioPlayerAdditions::HXE_initWithContentsOfURL(
        fnd::Url::fileURLWithPath("/nonexistent/comment.caf"), "", nullptr);
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 2, 1e-9);
    EXPECT_TRUE(HXEAudioPlayerAdditions::HXE_play(player));
    EXPECT_TRUE(player->isPlaying());
    // The attempt that failed is in the log as well, so the initialiser appears twice before the
    // play call.
    EXPECT_TRUE(host->calls().inOrder({"HXE_initWithContentsOfURL(/nonexistent/comment.caf, none)",
                                       "HXE_initWithContentsOfURL(/nonexistent/comment.caf, none)", "HXE_play"}));
}

}  // namespace
