// The default host in one call: settings it cannot use are refused with the reason and install
// nothing; usable ones give a host that records into the store and shares with the settings.
#include "host/Host.h"
#include "host/Hovrex.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/support/TestPaths.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class KitInstall : public sdktest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        host::uninstall();  // the kit installs its own
    }
    void TearDown() override {
        sdk::Kit::uninstall();
        HostTest::TearDown();
    }
    sdk::KitSettings usable() {
        sdk::KitSettings s;
        s.storeFolder = scratch("kit-store");
        s.resourcesFolder = testhost::TestPaths::resourcesDir();
        return s;
    }
};

TEST_F(KitInstall, SettingsItCannotUseAreRefusedWithTheReason) {
    const std::string dir = scratch("kit-refused");
    const std::string file = dir + "/plain-file";
    std::ofstream(file) << "not a folder";
    struct Case {
        const char* what;
        std::function<void(sdk::KitSettings&)> change;
        const char* reason;
    } cases[] = {
        {"no store folder", [](auto& s) { s.storeFolder.clear(); }, "no store folder"},
        {"a store under a file", [&](auto& s) { s.storeFolder = file + "/store"; }, "cannot be used"},
        {"an ftp server", [](auto& s) { s.upload.endpoint = "ftp://clips.example/"; }, "http or https"},
        {"a forged header", [](auto& s) { s.upload.headers = {{"X-Key", "a\r\nX-Other: b"}}; }, "control character"},
        {"a missing microphone file",
         [&](auto& s) {
             s.commentary.microphone = sdk::CaptureConfig::Microphone::File;
             s.commentary.microphoneFile = dir + "/none.wav";
         },
         "none.wav is not there"},
        {"a camera file not named", [](auto& s) { s.commentary.camera = sdk::CaptureConfig::Camera::File; }, "is not named"},
        {"a missing camera device",
         [&](auto& s) {
             s.commentary.camera = sdk::CaptureConfig::Camera::Device;
             s.commentary.cameraPath = dir + "/video99";
         },
         "video99 is not there"},
        {"a missing resources folder", [&](auto& s) { s.resourcesFolder = dir + "/nothing"; }, "resources folder"},
        {"a game name that would split the note", [](auto& s) { s.gameName = "racer;clip=x"; }, "cannot carry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::KitSettings s = usable();
        c.change(s);
        std::string error;
        EXPECT_EQ(sdk::Kit::install(s, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(host::isInstalled());
    }
}

TEST_F(KitInstall, TheHostRecordsIntoTheStoreAndSharesWithTheSettings) {
    sdk::KitSettings s = usable();
    s.upload.endpoint = "http://127.0.0.1:9/files/";
    s.upload.headers = {{"X-Api-Key", "k-1"}};
    s.upload.headersForRequest = [](const std::string& method, const std::string&) {
        return std::vector<std::string>{"Authorization: Bearer t-" + method};
    };
    s.gameName = "kit-racer";
    std::string error = "unset";
    auto installed = sdk::Kit::install(s, &error);
    ASSERT_TRUE(installed) << error;
    EXPECT_TRUE(error.empty());
    host = installed;
    EXPECT_TRUE(host::isInstalled());
    EXPECT_EQ(&host::services(), installed.get());
    // Refused settings leave the installed host in place.
    sdk::KitSettings bad = s;
    bad.upload.endpoint = "file:///etc/passwd";
    EXPECT_EQ(sdk::Kit::install(bad, &error), nullptr);
    EXPECT_EQ(&host::services(), installed.get());

    // Handed-in pictures and sound (the settings' default), through the components' seam.
    ASSERT_TRUE(Hovrex::startRecording());
    std::vector<std::uint8_t> rgba(64 * 36 * 4, 200);
    std::vector<float> tone(1600);
    const double start = fnd::RunLoop::main().now();
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 36, start + i / 30.0));
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * double(i * 1600 + k) / 48000));
        EXPECT_TRUE(Hovrex::recordSound(tone.data(), 1600, 48000, 1));
    }
    std::shared_ptr<HXERecording> made;
    bool done = false;
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string&) { made = std::move(r), done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, 60));
    auto rec = std::dynamic_pointer_cast<sdk::Recording>(made);
    ASSERT_TRUE(rec);
    EXPECT_EQ(Hovrex::currentRecording(), made);
    EXPECT_EQ(fs::path(rec->path()).parent_path().parent_path(), fs::path(s.storeFolder));
    EXPECT_NEAR(rec->duration(), 1.0, 0.1);
    EXPECT_EQ(*rec->gameNote(), "game=kit-racer;clip=" + fs::path(rec->path()).stem().string());
    const auto* share = sdk::ShareSession::of(*rec);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->uploadConfig().endpoint, s.upload.endpoint);
    EXPECT_EQ(share->uploadConfig().headers, s.upload.headers);
    ASSERT_TRUE(share->uploadConfig().headersForRequest);
    EXPECT_EQ(share->uploadConfig().headersForRequest("PATCH", "u"), std::vector<std::string>{"Authorization: Bearer t-PATCH"});

    rec.reset();
    made.reset();
    sdk::Kit::uninstall();
    EXPECT_FALSE(host::isInstalled());
}

// The game's sound: handed in (no device recorded), the device given, or without one and with
// no sound played aloud, a device mixed on the run loop's clock.
TEST_F(KitInstall, TheGameSoundIsHandedInOrTheDeviceNamed) {
    auto given = sdk::SoundDevice::openOnRunLoop();
    struct Case {
        const char* what;
        sdk::KitSettings::GameSound sound;
        std::shared_ptr<sdk::SoundDevice> device;
        bool recorded;  // a device is recorded
    } cases[] = {
        {"handed in", sdk::KitSettings::GameSound::HandedIn, given, false},
        {"the device given", sdk::KitSettings::GameSound::Device, given, true},
        {"a device of the run loop", sdk::KitSettings::GameSound::Device, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::KitSettings s = usable();
        s.gameSound = c.sound;
        s.soundDevice = c.device;
        s.silentPlayers = true;
        auto installed = sdk::Kit::install(s);
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->recordingStore()->gameName(), "tests_sdk") << "no name given: the program's";
        EXPECT_EQ(installed->gameSound() != nullptr, c.recorded);
        if (c.recorded && c.device) {
            EXPECT_EQ(installed->gameSound(), c.device);
        }
        host = installed;
        sdk::Kit::uninstall();
    }
}

}  // namespace
