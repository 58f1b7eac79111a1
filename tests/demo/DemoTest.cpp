// The demo's own account of a run: what it prints and the exit code a caller sees.
#include "host/HXECommentType.h"
#include "platform/foundation/FileManager.h"
#include "programs/demo/Demo.h"
#include "programs/server/UploadServer.h"
#include "sdk/store/EditState.h"
#include "sdk/store/ClipLock.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/demo/DemoChild.h"
#include "tests/sdk/fixture/ChildProcess.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DemoRun : public sdktest::HostTest {
protected:
    // Runs the demo headless on the test clip in a child process; its exit code and stdout.
    std::pair<int, std::string> run(const std::string& store) {
        demo::DemoOptions o;
        o.storeDir = store;
        o.share = false;
        const pid_t child = spawn(o);
        int status = 0;
        ::waitpid(child, &status, 0);
        std::stringstream text;
        text << std::ifstream(log).rdbuf();
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    // The demo, headless on the test clip, in a child process writing its stdout to `log`.
    pid_t spawn(demo::DemoOptions o) {
        const std::string out = scratch("demo-out");
        log = out + "/stdout.txt";
        o.mode = demo::DemoOptions::Mode::Headless;
        if (o.clip.empty()) o.clip = clip();
        o.outputDir = out;
        // Nothing lands in the working folder (the source tree): the sample voice and the
        // embedded server's folder go to the scratch folder too.
        o.sampleVoice = out + "/voice.wav";
        if (o.serverDir == demo::DemoOptions{}.serverDir) o.serverDir = scratch("demo-server");
        // Its own temporary folder: the commentary is recorded there under a fixed name, which
        // other processes on the machine would overwrite in the shared one.
        const std::string tmp = scratch("demo-tmp");
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            fnd::setTemporaryDirectory(tmp);
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            const int code = demo::Demo::run(o);
            std::fflush(stdout);
            ::_exit(code);
        }
        return child;
    }
    std::string log;
};

std::string slurp(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// The demo killed mid-upload, its embedded server with it; the next run (here the app's retry
// against the server started again on the same folder, as `./hovrex serve` does) finds the
// upload at the same address and completes it: one upload on the server, the edited clip's bytes.
TEST_F(DemoRun, AnUploadCutByAKillResumesOnTheNextRun) {
    namespace fs = std::filesystem;
    demo::DemoOptions o;
    o.storeDir = scratch("resume-store");
    o.serverDir = scratch("resume-server");
    auto recordings = sdk::RecordingStore::initWithDirectory(o.storeDir);
    ASSERT_TRUE(recordings);
    const std::string sidecar = recordings->sidecarPathForClip(clip());
    const pid_t child = spawn(o);
    // Killed once the upload has an address on the server (kept in the sidecar).
    bool started = false;
    for (int i = 0; i < 6000 && !started; ++i) {
        started = slurp(sidecar).find("\"uploadURL\"") != std::string::npos;
        if (!started) ::usleep(10 * 1000);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(started) << slurp(log);

    server::UploadServer::Options so;
    so.directory = o.serverDir;
    auto server = server::UploadServer::start(so);
    ASSERT_TRUE(server);
    recordings = sdk::RecordingStore::initWithDirectory(o.storeDir);
    sdk::UploadConfig config;
    config.endpoint = server->uploadsURL();
    auto rec = recordings->recordingForClip(clip());
    ASSERT_TRUE(rec);
    sdk::ShareSession::attach(rec, config);
    const auto url = rec->uploadInfo()->videoId();
    ASSERT_TRUE(url);
    // The app hands the kept edit back (found current, not made again) and retries; the upload
    // waits for that answer.
    std::string edited;
    std::atomic<bool> answered = false;  // the answer comes from the export's thread
    rec->confirmModify([&](std::string path, std::string) {
        edited = path;
        answered = true;
    });
    ASSERT_TRUE(rec->uploadWithTitle("My best run", nullptr, nullptr));
    ASSERT_TRUE(runUntil([&] { return !sdktest::shareOf(rec).isUploading(); }, 60));
    ASSERT_TRUE(answered);
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::Uploaded) << sdktest::shareOf(rec).uploadError();
    EXPECT_EQ(rec->uploadInfo()->videoId(), url);  // the same upload, not a new one
    int uploads = 0;
    for (const auto& f : fs::directory_iterator(o.serverDir)) uploads += f.path().extension() == ".json";
    EXPECT_EQ(uploads, 1);
    EXPECT_TRUE(slurp(o.serverDir + "/" + *url + ".bin") == slurp(edited)) << "the stored bytes are not the edited clip's";
}

// Another process holds the clip's sidecar for longer than a save waits: the edit is made but not
// on disk, and the summary must not claim otherwise.
TEST_F(DemoRun, AFailedSaveIsToldInTheSummaryAndTheExitCode) {
    const std::string store = scratch("demo-store");
    auto recordings = sdk::RecordingStore::initWithDirectory(store);
    ASSERT_TRUE(recordings);
    sdk::ClipLock held(recordings->sidecarPathForClip(clip()));
    ASSERT_TRUE(held.locked());
    const auto [code, text] = run(store);
    EXPECT_NE(code, 0) << text;
    EXPECT_NE(text.find("the edit was not stored"), std::string::npos) << text;
    EXPECT_EQ(text.find("stored trim"), std::string::npos) << text;
}

// With a source turned off the script leaves out its commentary and still ends with OK.
TEST_F(DemoRun, TheScriptLeavesOutTheCommentaryOfASourceThatIsOff) {
    struct Case {
        const char *mic, *camera, *kept;
    };
    for (const Case c : {Case{"none", "pattern", "with a face commentary"}, Case{"", "none", "with a voice commentary"},
                         Case{"none", "none", ""}}) {
        SCOPED_TRACE(std::string("mic ") + c.mic + ", camera " + c.camera);
        demo::DemoOptions o;
        o.storeDir = scratch(std::string("demo-store-") + c.mic + c.camera);
        o.share = false;
        o.mic = c.mic;
        o.camera = c.camera;
        int status = 0;
        ::waitpid(spawn(o), &status, 0);
        const std::string text = slurp(log);
        ASSERT_TRUE(WIFEXITED(status)) << text;
        EXPECT_EQ(WEXITSTATUS(status), 0) << text;
        EXPECT_NE(text.find("result 0 (OK)"), std::string::npos) << text;
        if (*c.kept) EXPECT_NE(text.find(c.kept), std::string::npos) << text;
        else EXPECT_EQ(text.find("commentary;"), std::string::npos) << text;
    }
}

// A script must be a regular file of a sane size: /dev/zero would be read until memory ran out,
// a FIFO would block before any output, and a folder would run as an empty script.
TEST_F(DemoRun, ScriptsThatAreNotRegularFilesAreRefusedAtOnce) {
    const std::string dir = scratch("scripts");
    const std::string fifo = dir + "/fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& script : {std::string("/dev/zero"), fifo, dir}) {
        SCOPED_TRACE(script);
        demo::DemoOptions o;
        o.mode = demo::DemoOptions::Mode::Headless;
        o.clip = clip();
        o.script = script;
        o.outputDir = dir + "/out";
        o.storeDir = dir + "/store";
        o.serverDir = dir + "/server";
        o.sampleVoice = dir + "/voice.wav";
        EXPECT_EQ(demo::Demo::run(o), 2);
    }
}

// Two demos at once on one machine, in one TMPDIR and one store, each recording its own
// commentaries: both finish, and each recording names a commentary file of its own beside its
// sidecar, not a shared one in the temporary folder (which each process keeps private).
TEST_F(DemoRun, TwoDemosAtOnceKeepTheirOwnCommentaries) {
    const std::string store = scratch("two-demos-store");
    const std::string tmp = scratch("two-demos-tmp");
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A hang guard, not a timing: the fault this catches waited 120 s.
            ::alarm(150);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::setenv("TMPDIR", tmp.c_str(), 1);
            fnd::setTemporaryDirectory("");  // the process's own folder, as a game would have
            demo::DemoOptions o;
            o.mode = demo::DemoOptions::Mode::Headless;
            o.playSeconds = 3;  // each records a short game of its own
            o.sampleVoice = store + "/../voice-" + std::to_string(i) + ".wav";
            o.outputDir = scratch("two-demos-out-" + std::to_string(i));
            o.serverDir = scratch("two-demos-server-" + std::to_string(i));
            o.storeDir = store;
            std::exit(demo::Demo::run(o));  // as main returns: the exit handlers run
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::set<std::string> commentaries;
    for (const auto& e : std::filesystem::directory_iterator(store)) {
        if (e.path().extension() != ".json") continue;
        std::stringstream text;
        text << std::ifstream(e.path()).rdbuf();
        const auto state = sdk::EditState::fromJson(text.str());
        ASSERT_TRUE(state) << e.path();
        SCOPED_TRACE(state->commentPath);
        EXPECT_EQ(state->commentType, HXECommentTypeVideo) << "the script's last commentary is a face";
        EXPECT_EQ(std::filesystem::path(state->commentPath).parent_path(), std::filesystem::path(store));
        EXPECT_GT(fnd::FileManager::defaultManager().fileSizeAtPath(state->commentPath).value_or(0), 1000u);
        commentaries.insert(state->commentPath);
    }
    EXPECT_EQ(commentaries.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "each demo's temporary folder goes with it";
}

// A clip made elsewhere, at a length of its own, cheaply (small pictures, the fastest encoder).
std::string madeClip(const std::string& path, int seconds) {
    int status = -1;
    const std::string t = std::to_string(seconds);
    sdktest::ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=15", "-f",
                                "lavfi", "-i", "sine", "-t", t, "-c:v", "libx264", "-preset", "ultrafast", "-g", "30",
                                "-pix_fmt", "yuv420p", "-c:a", "aac", path},
                               &status);
    return status == 0 ? path : "";
}

// The built-in walk on a clip of a few minutes keeps a short trim (both commentaries play it
// through and the face's export re-encodes it), and still writes every screenshot; on a clip of
// the sample game's length its drags keep what they always kept (more than the corrected trim).
TEST_F(DemoRun, TheWalkKeepsAShortTrimOnALongClip) {
    namespace fs = std::filesystem;
    const std::vector<std::string> shots = {
        "01-editor", "02-playing", "03-paused", "04-trim-start", "05-trimmed", "06-voice-countdown",
        "07-voice-recording", "08-voice-done", "09-portrait", "10-face-countdown", "11-face-recording",
        "12-face-done", "13-share-portrait", "14-share-landscape", "15-share-uploading", "16-share-uploaded",
        "17-profile", "18-share-sheet", "19-share-copied", "20-share-player"};
    struct Case {
        int seconds;
        double fewest, most;  // seconds the stored trim keeps
    };
    for (const Case c : {Case{240, 4, 20}, Case{30, 16, 20}}) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s clip");
        const std::string dir = scratch("long-clip");
        demo::DemoOptions o;
        o.clip = madeClip(dir + "/clip.mp4", c.seconds);
        if (o.clip.empty()) GTEST_SKIP() << "no ffmpeg program to make the clip with";
        o.storeDir = dir + "/store";
        o.serverDir = dir + "/server";
        int status = 0;
        ::waitpid(spawn(o), &status, 0);
        const std::string text = slurp(log);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
        double start = 0, end = 0, length = 0, edited = 0;
        const auto at = text.find("stored trim");
        ASSERT_NE(at, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "stored trim %lf s to %lf s of %lf s", &start, &end, &length), 3);
        EXPECT_NEAR(length, c.seconds, 0.5);
        EXPECT_GE(end - start, c.fewest) << text;
        EXPECT_LE(end - start, c.most) << text;
        const auto clipAt = text.find("edited clip ");
        ASSERT_NE(clipAt, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + text.find('(', clipAt), "(%lf s)", &edited), 1) << text;
        EXPECT_NEAR(edited, end - start, 0.5) << text;
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(fs::path(log).parent_path()))
            if (e.path().extension() == ".png") written.push_back(e.path().stem().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, shots);
    }
}

}  // namespace
