// The default host in one call: settings it cannot use are refused with the reason and install
// nothing; usable ones give a host that records into the store and shares with the settings.
#include "host/Host.h"
#include "host/Hovrex.h"
#include "host/UploadState.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"
#include "sdk/kit/UplinkMemory.h"
#include "sdk/player/SoundDevice.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"
#include "programs/server/UploadServer.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Tests change one thing at a time from usable() and install through the kit. Taking the kit down
// has to be harmless when nothing is installed: most tests do it themselves, and TearDown then
// does it again.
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
    // The least the kit accepts here: a store folder and the resources. Every other setting keeps
    // its default, so a test shows just what it sets.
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
    // A plain file standing where a folder is needed: no store can be made beneath it, whatever
    // rights the test runs with.
    std::ofstream(file) << "not a folder";
    // Each row spoils otherwise usable settings and names a piece of the message it must cause. A
    // fragment is enough, so the wording around it may change. A file chosen but not named and a
    // file that is not there are separate rows because their reasons differ.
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
        {"an uplink seed no link has", [](auto& s) { s.upload.uplinkBytesPerSecond = -1; }, "uplink's seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each row; otherwise the first refusal would hide all the later ones.
        sdk::KitSettings s = usable();
        c.change(s);
        std::string error;
        // SetUp removed the fixture's host, so a host found here could only be one that the
        // refused install left behind.
        EXPECT_EQ(sdk::Kit::install(s, &error), nullptr);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(host::isInstalled());
    }
}

TEST_F(KitInstall, TheHostRecordsIntoTheStoreAndSharesWithTheSettings) {
    sdk::KitSettings s = usable();
    // Nothing is uploaded in this test. The address only has to arrive unchanged in the
    // recording's share session.
    s.upload.endpoint = "http://127.0.0.1:9/files/";
    s.upload.headers = {{"X-Api-Key", "k-1"}};
    // The answer depends on the method, so calling the session's copy with PATCH at the end shows
    // that this very function was carried over, not one fixed result.
    s.upload.headersForRequest = [](const std::string& method, const std::string&) {
        return std::vector<std::string>{"Authorization: Bearer t-" + method};
    };
    s.gameName = "kit-racer";
    // Starts with some text so that the check for an empty error shows that a successful install
    // clears it.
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
    // 1600 samples at 48,000 a second last a thirtieth of a second, as long as one picture. Thirty
    // rounds therefore hand in one second of each, which is the duration expected of the
    // recording.
    std::vector<float> tone(1600);
    const double start = fnd::RunLoop::main().now();
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(Hovrex::recordPicture(rgba.data(), 64 * 4, 64, 36, start + i / 30.0));
        // The sample's place is counted from the start of the recording (i * 1600 + k), so the 440
        // Hz tone runs on across the buffers without a jump at their edges.
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * double(i * 1600 + k) / 48000));
        EXPECT_TRUE(Hovrex::recordSound(tone.data(), 1600, 48000, 1));
    }
    std::shared_ptr<HXERecording> made;
    bool done = false;
    // A flag of its own marks the end, because a failed recording could hand over a null pointer
    // and a wait on made would then run to its limit.
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string&) { made = std::move(r), done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }, 60));
    auto rec = std::dynamic_pointer_cast<sdk::Recording>(made);
    ASSERT_TRUE(rec);
    EXPECT_EQ(Hovrex::currentRecording(), made);
    // The recording lies one folder below the store, so two steps up from the file must give the
    // store itself.
    EXPECT_EQ(fs::path(rec->path()).parent_path().parent_path(), fs::path(s.storeFolder));
    EXPECT_NEAR(rec->duration(), 1.0, 0.1);
    // The note joins its fields with semicolons, which is why a game name containing one is
    // refused in the test above.
    EXPECT_EQ(*rec->gameNote(), "game=kit-racer;clip=" + fs::path(rec->path()).stem().string());
    const auto* share = sdk::ShareSession::of(*rec);
    ASSERT_TRUE(share);
    EXPECT_EQ(share->uploadConfig().endpoint, s.upload.endpoint);
    EXPECT_EQ(share->uploadConfig().headers, s.upload.headers);
    ASSERT_TRUE(share->uploadConfig().headersForRequest);
    EXPECT_EQ(share->uploadConfig().headersForRequest("PATCH", "u"), std::vector<std::string>{"Authorization: Bearer t-PATCH"});

    // The test's own references to the recording go before the host that made it. The plain
    // pointer share must not be used from here on.
    rec.reset();
    made.reset();
    sdk::Kit::uninstall();
    EXPECT_FALSE(host::isInstalled());
}

// The sample clip with a 5 MiB free box after it (still a valid file): enough sent for the
// upload to measure its uplink.
std::string clipLargeEnoughToMeasure(const std::string& source, const std::string& folder) {
    const std::string path = folder + "/measured.mp4";
    fs::copy_file(source, path);
    // The box's size, 5,242,880 bytes, counts its own 8-byte header.
    const std::uint32_t size = 5u << 20;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    // MP4 boxes begin with their size, high byte first, and a four-letter type. This size is
    // written as the bytes 0, 80, 0, 0; readers skip a free box, so the clip plays as before.
    const char header[8] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
    out.write(header, 8);
    // The header is already written, so the filling is 8 bytes shorter than the size. A wrong
    // length here would make the file end inside the box or leave stray bytes after it.
    out << std::string(size - 8, '\0');
    return path;
}

// The uplink an upload measured reaches the next recording's share session, and a later run over
// the same store; off, the host keeps nothing and every session starts from the seed.
TEST_F(KitInstall, TheMeasuredUplinkIsKeptForLaterSessionsAndRuns) {
    server::UploadServer::Options o;
    o.directory = scratch("kit-server");
    auto server = server::UploadServer::start(o);
    ASSERT_TRUE(server);
    sdk::KitSettings s = usable();
    s.upload.endpoint = server->uploadsURL();
    s.upload.maxBytesPerSecond = 40'000'000;  // a link of a known order, far from both bounds
    auto installed = sdk::Kit::install(s);
    ASSERT_TRUE(installed);
    host = installed;
    // Nothing has been measured in this store yet, so the config still holds the seed, here zero.
    // Without this check a value left from elsewhere could pass for a measurement.
    EXPECT_EQ(installed->uploadConfig().uplinkBytesPerSecond, 0);

    auto rec = installed->openRecording(clipLargeEnoughToMeasure(clip(), scratch("kit-clips")));
    ASSERT_TRUE(rec);
    ASSERT_TRUE(rec->uploadWithTitle("Run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return !sdktest::shareOf(rec).isUploading(); }, 60));
    ASSERT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    const double measured = sdktest::shareOf(rec).uploadConfig().uplinkBytesPerSecond;
    EXPECT_TRUE(sdk::UplinkMemory::plausible(measured)) << measured;
    // Half as much again as the 40 MB/s cap: room for uneven timing, yet low enough to show that
    // the cap shaped the measurement.
    EXPECT_LT(measured, 60e6);
    EXPECT_EQ(installed->uploadConfig().uplinkBytesPerSecond, measured);

    // Opened after the upload has ended, so its session must start with the measured number, while
    // the endpoint shows that the other settings were left alone.
    auto next = installed->openRecording(clip());
    ASSERT_TRUE(next);
    EXPECT_EQ(sdktest::shareOf(next).uploadConfig().uplinkBytesPerSecond, measured);
    EXPECT_EQ(sdktest::shareOf(next).uploadConfig().endpoint, s.upload.endpoint);
    rec.reset(), next.reset(), installed.reset();
    sdk::Kit::uninstall();

    struct Case {
        const char* what;
        bool keep;
        double seed, expected;
    } cases[] = {
        {"a new run reads the kept measurement", true, 0, measured},
        {"which takes the seed's place", true, 2e6, measured},
        {"off: nothing read", false, 0, 0},
        {"off: the seed", false, 2e6, 2e6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the first run's settings, with the same store folder, which is how the later
        // runs find the kept number. It still lies there in the rows with keepUplink off, so those
        // show that it is not read.
        sdk::KitSettings again = s;
        again.keepUplink = c.keep;
        again.upload.uplinkBytesPerSecond = c.seed;
        auto later = sdk::Kit::install(again);
        ASSERT_TRUE(later);
        host = later;
        EXPECT_NEAR(later->uploadConfig().uplinkBytesPerSecond, c.expected, 1);  // kept to the byte
        auto opened = later->openRecording(clip());
        ASSERT_TRUE(opened);
        EXPECT_NEAR(sdktest::shareOf(opened).uploadConfig().uplinkBytesPerSecond, c.expected, 1);
        opened.reset();
        sdk::Kit::uninstall();
    }
}

// A kept uplink that is damaged or no real link's is ignored with one log line: the run starts
// from the seed, as if nothing had been measured.
TEST_F(KitInstall, AKeptUplinkThatCannotBeTrustedIsIgnored) {
    // The binary row is built with an explicit length because it holds a zero byte: made from the
    // literal alone, the string would end at 2500000 and the tail would never be tested.
    struct Case {
        const char* what;
        std::string bytes;
        double expected;
    } cases[] = {
        {"a kept value", "uplinkBytesPerSecond=2500000\n", 2.5e6},
        {"empty", "", 0},
        {"not ours", "{\"uplink\": 5}", 0},
        {"not a number", "uplinkBytesPerSecond=fast\n", 0},
        {"trailing words", "uplinkBytesPerSecond=2500000 bytes\n", 0},
        {"negative", "uplinkBytesPerSecond=-2500000\n", 0},
        {"slower than any link", "uplinkBytesPerSecond=3\n", 0},
        {"faster than any link", "uplinkBytesPerSecond=1e300\n", 0},
        {"infinite", "uplinkBytesPerSecond=inf\n", 0},
        {"not a number at all", "uplinkBytesPerSecond=nan\n", 0},
        {"a binary tail", std::string("uplinkBytesPerSecond=2500000\0\xff", 31), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::KitSettings s = usable();
        // The row's index, found from its address, gives each row a store of its own. That needs c
        // to be a reference into the array; a copy would have an unrelated address.
        s.storeFolder = scratch(std::string("kit-kept-") + std::to_string(&c - cases));
        fs::create_directories(s.storeFolder);
        std::ofstream(sdk::UplinkMemory::fileIn(s.storeFolder), std::ios::binary) << c.bytes;
        // Set up before the install, so the lines written while the file is read are caught, and
        // made anew for each row so that the count starts at zero.
        fnd::LogCapture log;
        auto installed = sdk::Kit::install(s);
        ASSERT_TRUE(installed);
        host = installed;
        EXPECT_EQ(installed->uploadConfig().uplinkBytesPerSecond, c.expected);
        // The range's two ends come from two calls, so this counts on lines() giving the same
        // container both times.
        const auto told = std::count_if(log.lines().begin(), log.lines().end(),
                                        [](const std::string& l) { return l.find("kept uplink") != std::string::npos; });
        // A good value is taken in silence and a bad one costs exactly one line. An empty file
        // counts as damaged, not as absent.
        EXPECT_EQ(told, c.expected > 0 ? 0 : 1);
        sdk::Kit::uninstall();
    }
    // A folder in the file's place cannot be read: ignored, and the host still installs.
    sdk::KitSettings s = usable();
    fs::create_directories(sdk::UplinkMemory::fileIn(s.storeFolder));
    auto installed = sdk::Kit::install(s);
    ASSERT_TRUE(installed);
    host = installed;
    EXPECT_EQ(installed->uploadConfig().uplinkBytesPerSecond, 0);
    sdk::Kit::uninstall();
}

// The game's sound: handed in (no device recorded), the device given, or without one and with
// no sound played aloud, a device mixed on the run loop's clock.
TEST_F(KitInstall, TheGameSoundIsHandedInOrTheDeviceNamed) {
    auto given = sdk::SoundDevice::openOnRunLoop();
    // The first row passes a device as well, to show that HandedIn wins over it and no device is
    // recorded.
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
        // The expected name is that of the test program itself, so renaming the program means
        // changing it here.
        EXPECT_EQ(installed->recordingStore()->gameName(), "tests_sdk") << "no name given: the program's";
        EXPECT_EQ(installed->gameSound() != nullptr, c.recorded);
        // Where no device was given there is nothing to compare with, so the last row asks only
        // that one exists.
        if (c.recorded && c.device) {
            EXPECT_EQ(installed->gameSound(), c.device);
        }
        host = installed;
        sdk::Kit::uninstall();
    }
}

}  // namespace
