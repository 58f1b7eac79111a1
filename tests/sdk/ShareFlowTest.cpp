// The share screens over the reference host itself: its recordings, its upload to the
// embedded server, its share sheet and its social component.
#include "cloud/HXCContext.h"
#include "cloud/HXCLandScapeShareViewController.h"
#include "cloud/HXCMainContainer.h"
#include "cloud/HXCNotifications.h"
#include "cloud/HXProgressButton.h"
#include "cloud/HXSPortraiShareViewController.h"
#include "cloud/HovrexCloud.h"
#include "host/HXEUser.h"
#include "host/HXEWindow.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/kit/DefaultContext.h"
#include "programs/server/UploadServer.h"
#include "sdk/social/Clipboard.h"
#include "sdk/social/ShareSheet.h"
#include "sdk/social/DesktopSocial.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that two files can be compared byte for byte. A path that cannot be
// opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks the wording up by key in the context's own table, so the expectations hold in whatever
// language is in force.
std::string text(const std::string& key) { return HXCContext::defaultContext()->localizedStringWithName(key); }

// A fatal assertion returns only from the function it stands in. After a null button the tap is
// skipped and the test marked failed, but the caller runs on.
void tap(const std::shared_ptr<ui::Button>& b) {
    ASSERT_TRUE(b);
    b->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
}

class ShareFlow : public sdktest::HostTest {
protected:
    // The order matters: the base class supplies the host, the server must be running before its
    // avatar address can be read, and the social component needs both the context and the user.
    void SetUp() override {
        HostTest::SetUp();
        server::UploadServer::Options o;
        o.directory = scratch("server");
        serverDir = o.directory;
        server = server::UploadServer::start(o);
        ASSERT_TRUE(server);
        context = std::dynamic_pointer_cast<sdk::DefaultContext>(host->defaultContext());
        user = std::make_shared<HXEUser>(server->avatarURL());
        // The callback captures its own copy of the context pointer, so it does not depend on the
        // fixture's member. Through it a sign-in in the social window reaches the context.
        social = sdk::DesktopSocial::install(context, user, "Demo Player",
                                             [c = context](std::shared_ptr<HXEUser> u) { c->setUser(std::move(u)); });
        context->setUser(nullptr);  // each test says who is signed in
    }
    void TearDown() override {
        // Some tests hide the share window themselves and others leave it up, so it is hidden here
        // only if it still exists.
        if (HXCMainContainer::sharedMainContainer()->window()) HXCMainContainer::sharedMainContainer()->hide();
        social->unregister();
        social.reset();
        rec.reset();
        fnd::ClassRegistry::shared().reset();
        HostTest::TearDown();
    }
    // A fresh recording of the small clip, uploading at about four times its size a second so
    // that its running state can be seen.
    void record() {
        auto store = sdk::RecordingStore::initWithDirectory(scratch("store"));
        sdk::UploadConfig config;
        config.endpoint = server->uploadsURL();
        config.chunkBytes = 8 * 1024;
        // The explicit type is needed because the file size is unsigned and the limit is signed. A
        // clip of 100,000 bytes gets 400,000 bytes a second and so takes about a quarter of a
        // second; one of 512 bytes would get 2,048, which the floor raises to 4,096.
        config.maxBytesPerSecond = std::max<std::int64_t>(4096, fs::file_size(clip()) * 4);
        rec = store->recordingForClip(clip());
        ASSERT_TRUE(rec);
        sdk::ShareSession::attach(rec, config);
        host->setCurrentRecording(rec);
    }
    // Shares the current recording, so record() must have run first. The root controller may be
    // the screen itself or a navigation controller around it, hence the unwrapping before the
    // cast. If another kind of screen came up the result is null, which callers must check before
    // using it.
    template <class Screen>
    std::shared_ptr<Screen> open() {
        HovrexCloud::shareWithTitle("Best run", rec, [this] { ++closed; });
        auto root = HXCMainContainer::sharedMainContainer()->window()->rootViewController();
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root)) root = nav->topViewController();
        auto screen = std::dynamic_pointer_cast<Screen>(root);
        EXPECT_TRUE(screen);
        advance(0.5);
        return screen;
    }
    bool uploaded() {
        return runUntil([&] { return rec->uploadInfo()->state() == UploadState::Uploaded; }, 30);
    }

    // The directory the server was started with; a finished upload is read back from here as the
    // video id plus ".bin".
    std::string serverDir;
    std::unique_ptr<server::UploadServer> server;
    std::shared_ptr<sdk::DefaultContext> context;
    std::shared_ptr<HXEUser> user;
    std::shared_ptr<sdk::DesktopSocial> social;
    std::shared_ptr<sdk::Recording> rec;
    // Counts the calls of the close callback that open() passes along. Closing only the profile
    // must leave it unchanged.
    int closed = 0;
};

TEST_F(ShareFlow, LandscapeUploadsWithRealProgressThenOpensTheProfile) {
    context->setUser(user);
    record();
    auto screen = open<HXCLandScapeShareViewController>();
    ASSERT_TRUE(screen);
    // The last acknowledgement waits until the running bar has been seen, however fast the
    // loopback upload is.
    server->holdCompletions(true);
    tap(screen->uploadButton());
    EXPECT_EQ(screen->uploadButton()->titleForState(ui::ControlStateNormal), text("BUTTON_UPLOADING"));

    // Starts below any real progress, so that a first reading of 0 passes the never-backwards
    // check.
    double shown = -1;
    bool barSeen = false;
    // A polling condition that also checks: each call compares the bar with the last reading while
    // the bar is visible. Readings of 0, 0.3, 0.3 pass, while 0.3 followed by 0.2 fails. The
    // result says only whether the upload has finished.
    auto look = [&] {
        if (!screen->uploadButton()->progressView()->isHidden()) {
            barSeen = true;
            EXPECT_GE(screen->uploadButton()->progress(), shown);  // never backwards
            shown = screen->uploadButton()->progress();
        }
        return rec->uploadInfo()->state() == UploadState::Uploaded;
    };
    // look() must stand first, since it updates the two variables the right-hand side reads. The
    // wait ends at the first visible progress above zero, and the state check after it proves that
    // it did not end because the upload was over.
    ASSERT_TRUE(runUntil([&] { return look() || (barSeen && shown > 0); }, 30));
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploading);
    server->holdCompletions(false);
    ASSERT_TRUE(runUntil(look, 30));
    // The condition is never true, so this just keeps things running for a moment after the state
    // has changed, letting the button settle before its title and bar are checked.
    runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(barSeen);
    // Progress is a fraction from 0 to 1, not a percentage.
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, 1);
    EXPECT_TRUE(screen->uploadButton()->progressView()->isHidden());
    EXPECT_EQ(screen->uploadButton()->titleForState(ui::ControlStateNormal), text("BUTTON_UPLOAD_SUC"));
    const auto id = rec->uploadInfo()->videoId();
    ASSERT_TRUE(id);
    // Compares the stored file with the clip itself, so a lost, repeated or misplaced chunk would
    // show even though the state says uploaded.
    EXPECT_EQ(slurp(serverDir + "/" + *id + ".bin"), slurp(clip()));

    // The avatar opens the profile above the share window, listing the clip by its page.
    auto& container = *HXCMainContainer::sharedMainContainer();
    // The window level and the bar style are noted before the profile opens, so that the end of
    // the test can show that both are back as they were.
    const double front = container.window()->windowLevel();
    const auto styleUnder = ui::Application::sharedApplication().statusBarStyle();
    tap(screen->avatarButton());
    auto profile = social->profile();
    ASSERT_TRUE(profile && profile->isOpen());
    EXPECT_LT(container.window()->windowLevel(), profile->window()->windowLevel());
    // Its near-black takes light status-bar text, until it closes.
    EXPECT_EQ(ui::Application::sharedApplication().statusBarStyle(), ui::StatusBarStyle::LightContent);
    // Nothing of it lies under the status bar.
    const double barBottom = ui::Application::sharedApplication().statusBarFrame().maxY();
    EXPECT_GT(barBottom, 0);
    EXPECT_GE(profile->closeButton()->frame().y(), barBottom);
    EXPECT_GE(profile->avatarView()->frame().y(), barBottom);
    bool listed = false;
    for (const auto& l : profile->clipLabels()) listed = listed || l->text() == rec->uploadInfo()->videoPageURL();
    EXPECT_TRUE(listed);
    tap(profile->closeButton());
    tap(profile->closeButton());  // a second press finds it closed
    EXPECT_FALSE(profile->isOpen());
    EXPECT_EQ(ui::Application::sharedApplication().statusBarStyle(), styleUnder);
    EXPECT_EQ(container.window()->windowLevel(), front);
    EXPECT_EQ(closed, 0);
}

// Opened from the editor's result, while the editor's overlay is still key, the share window sits
// above the overlay's level; the profile still opens on top of it.
TEST_F(ShareFlow, TheProfileOpensAboveAShareWindowOpenedOverTheEditor) {
    context->setUser(user);
    record();
    auto overlay = ui::Window::initWithFrame(ui::Screen::mainScreen().bounds());
    overlay->setWindowLevel(HXEWindow::kOverlayLevel);
    // The overlay has to be key before the share window opens, because that is the situation under
    // test. It is hidden only afterwards, when the share window already has its level.
    overlay->makeKeyAndVisible();
    auto screen = open<HXCLandScapeShareViewController>();
    ASSERT_TRUE(screen);
    overlay->setHidden(true);
    tap(screen->avatarButton());
    auto profile = social->profile();
    ASSERT_TRUE(profile && profile->isOpen());
    // The last of the visible windows is taken to be the front one.
    EXPECT_EQ(ui::Application::sharedApplication().visibleWindows().back(), profile->window());
    tap(profile->closeButton());
}

// Runs the same steps under both settings. With false the server holds back completion, so the
// sheet must appear while the state is still uploading; with true nothing is held, and the sheet
// must find the upload finished.
TEST_F(ShareFlow, AQueuedShareOpensOnPrepareOrAtTheEndAsTheContextSays) {
    context->setUser(user);
    for (const bool waitForEnd : {false, true}) {
        SCOPED_TRACE(waitForEnd ? "after the upload" : "when prepared");
        context->setShareAfterUploadCompleted(waitForEnd);
        // Shared on prepare: the upload is held unfinished until the sheet has been looked at.
        server->holdCompletions(!waitForEnd);
        record();
        auto screen = open<HXCLandScapeShareViewController>();
        ASSERT_TRUE(screen);
        tap(screen->shareButton());
        auto alerts = ui::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->tag(), 100);
        alerts[0]->pressButtonAtIndex(1);  // "OK": upload, then share

        ASSERT_TRUE(runUntil([] { return !ui::ActionSheet::visibleActionSheets().empty(); }, 30));
        EXPECT_EQ(rec->uploadInfo()->state(), waitForEnd ? UploadState::Uploaded : UploadState::Uploading);
        // The page address must be known even in the round where the upload is still held. The
        // check also guards the dereference below.
        ASSERT_TRUE(rec->uploadInfo()->videoPageURL());
        ui::ActionSheet::visibleActionSheets()[0]->pressButtonAtIndex(0);  // copy the link
        EXPECT_EQ(sdk::Clipboard::text(), *rec->uploadInfo()->videoPageURL());
        // Lets the held round finish. In the other round nothing was being held, so this changes
        // nothing.
        server->holdCompletions(false);
        EXPECT_TRUE(uploaded());
        // Hiding the window runs the close callback once a round, which gives the count of 2 after
        // the loop. The next round then starts with a new recording and a new window.
        HXCMainContainer::sharedMainContainer()->hide();
        rec.reset();
    }
    EXPECT_EQ(closed, 2);
}

TEST_F(ShareFlow, TheShareSheetAnswersAsTheUserChose) {
    struct Case {
        const char* what;
        std::optional<std::string> url;
        int press;  // -1: the cancel button
        std::int64_t answer;
    } cases[] = {
        {"copy", "http://127.0.0.1:1/v/x", 0, sdk::ShareSheet::kSucceeded},
        {"cancel", "http://127.0.0.1:1/v/x", -1, sdk::ShareSheet::kCancelled},
        {"no page to share", std::nullopt, -1, sdk::ShareSheet::kCancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int answers = 0;
        std::int64_t got = 0;
        auto sheet = sdk::ShareSheet::show("Run", c.url, [&](std::int64_t, std::int64_t state, auto, auto, bool) {
            ++answers;
            got = state;
        });
        auto panel = sheet->sheet();
        // Cancel is the last button, so its index follows from the count: with three buttons, -1
        // becomes 2. Other values are used as they stand.
        panel->pressButtonAtIndex(c.press < 0 ? panel->numberOfButtons() - 1 : c.press);
        // Read straight after the press, so copy and cancel must answer before the press returns,
        // and exactly once.
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(got, c.answer);
        if (c.answer == sdk::ShareSheet::kSucceeded) {
            EXPECT_EQ(sdk::Clipboard::text(), *c.url);
        }
    }
    // Only plain web addresses are handed to a browser.
    EXPECT_TRUE(sdk::ShareSheet::openable("https://example.org/v/1"));
    // One address for each reason to refuse: a local file, a space, shell characters, a script
    // scheme, and a leading dash that a command would take for an option.
    for (const char* bad : {"file:///etc/passwd", "http://x/a b", "http://x/$(reboot)`", "javascript:alert(1)", "-h"})
        EXPECT_FALSE(sdk::ShareSheet::openable(bad)) << bad;
}

// The share sheet's and the profile's texts come from the SDK's table in the user's language; a
// clip's title goes into the sheet's title as it is, never read as a format.
TEST_F(ShareFlow, TheSocialScreensSpeakTheUsersLanguage) {
    struct Case {
        const char* language;
        const char* sheetTitle;
        std::vector<std::string> buttons;
        const char *heading, *close, *noClips;
    } cases[] = {
        {"en", "Share “100%s %d”", {"Copy link", "Cancel"}, "My videos", "Close", "No clips uploaded yet"},
        {"zh-Hans", "分享“100%s %d”", {"复制链接", "取消"}, "我的视频", "关闭", "还没有上传视频"},
    };
    context->setUser(user);
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", scratch("no-opener").c_str(), 1);  // no browser: copy and cancel only
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the sheet and the profile are made, so that both take their texts in this
        // language.
        fnd::setPreferredLanguages({c.language});
        auto sheet = sdk::ShareSheet::show("100%s %d", "http://127.0.0.1:1/v/x", [](auto...) {});
        EXPECT_EQ(sheet->sheet()->title(), c.sheetTitle);
        std::vector<std::string> buttons;
        for (int i = 0; i < sheet->sheet()->numberOfButtons(); ++i) buttons.push_back(sheet->sheet()->buttonTitleAtIndex(i));
        // Comparing whole lists checks the number, the order and the wording of the buttons at
        // once.
        EXPECT_EQ(buttons, c.buttons);
        sheet->sheet()->pressButtonAtIndex(sheet->sheet()->numberOfButtons() - 1);

        social->openByTitle(std::nullopt, nullptr, 2, [] {});
        auto profile = social->profile();
        ASSERT_TRUE(profile && profile->isOpen());
        EXPECT_EQ(profile->headingLabel()->text(), c.heading);
        EXPECT_EQ(profile->closeButton()->titleForState(ui::ControlStateNormal), c.close);
        // This test makes no recording, so the single label is the notice that there are no clips.
        ASSERT_EQ(profile->clipLabels().size(), 1u);
        EXPECT_EQ(profile->clipLabels()[0]->text(), c.noClips);
        tap(profile->closeButton());
    }
    fnd::setPreferredLanguages({});
    ::setenv("PATH", path.c_str(), 1);
}

// "Open in browser" answers what xdg-open said: started (exit 0) or not (no browser found).
TEST_F(ShareFlow, OpenInBrowserAnswersAsTheOpenerDid) {
    // This directory becomes the whole search path, so the only opener to be found is the script
    // written below. The script names its shell by full path and so still runs.
    const std::string bin = scratch("opener");
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    ::setenv("PATH", bin.c_str(), 1);
    for (const auto& [exit, answer] : {std::pair{0, sdk::ShareSheet::kSucceeded}, std::pair{3, sdk::ShareSheet::kFailed}}) {
        SCOPED_TRACE(exit);
        const std::string opener = bin + "/xdg-open";
        fs::remove(opener);
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before it is run. A newly written file is not executable, hence the permissions
        // that follow.
        std::ofstream(opener) << "#!/bin/sh\nexit " << exit << "\n";
        fs::permissions(opener, fs::perms::owner_all);
        int answers = 0;
        std::int64_t got = 0;
        auto sheet = sdk::ShareSheet::show("Run", "http://127.0.0.1:1/v/x", [&](std::int64_t, std::int64_t state, auto, auto, bool) {
            ++answers;
            got = state;
        });
        ASSERT_GE(sheet->openIndex(), 0);
        sheet->sheet()->pressButtonAtIndex(sheet->openIndex());
        EXPECT_EQ(answers, 0);  // not before the opener has answered
        EXPECT_TRUE(runUntil([&] { return answers > 0; }, 10));
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(got, answer);
    }
    ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(ShareFlow, PortraitSignsInThroughTheSocialWindowBeforeUploading) {
    ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
    record();
    // The number is never read; the pointer only serves as the observer registered with the
    // notification center.
    auto completed = std::make_shared<int>(0);
    std::optional<std::string> announced;
    fnd::NotificationCenter::defaultCenter().addObserver(completed, HXCDidCompleteUploadRecordNotification,
                                                         [&](const fnd::Notification& n) {
        // Takes the page only if the notification carries a string; otherwise nothing is recorded
        // and the last check fails.
        if (auto page = n.objectAs<std::string>()) announced = *page;
    });
    auto screen = open<HXSPortraiShareViewController>();
    ASSERT_TRUE(screen);
    tap(screen->uploadButton());  // nobody is signed in: the social window comes first
    ASSERT_TRUE(social->profile() && social->profile()->isOpen());
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::NotUploaded);
    // SetUp left nobody signed in and this test sets no user itself, so the user can only have
    // come through the callback given to the social component.
    EXPECT_EQ(context->currentUser(), user);
    tap(social->profile()->closeButton());

    // The first press only led to signing in, as the unchanged state showed. With a user present,
    // the same button now starts the upload.
    tap(screen->uploadButton());
    EXPECT_TRUE(uploaded());
    runUntil([] { return false; }, 0.05);
    EXPECT_EQ(screen->uploadButton()->titleForState(ui::ControlStateNormal), text("BUTTON_UPLOAD_SUC"));
    EXPECT_TRUE(announced);
}

}  // namespace
