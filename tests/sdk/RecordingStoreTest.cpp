// Sidecars: what they hold, what they refuse, how they survive restarts, damage and a crash
// between writing and renaming; the simulated upload and the cross-thread confirmation.
#include "host/HXSUploadNotifications.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/store/EditState.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "sdk/upload/Upload.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/media/Mp4Boxes.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sdktest::HostTest;
namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary files a save of `path` left beside it.
std::vector<std::string> temporaries(const std::string& path) {
    std::vector<std::string> out;
    const std::string prefix = sdk::AtomicFile::temporaryPrefixFor(path);
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path(), ec))
        if (e.path().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

// Runs `body` in a child process; its exit code.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EditState, RoundTripsEveryField) {
    sdk::EditState s;
    s.clip = "/clips/a \"quoted\" name.mp4";
    s.trimStart = 1.25;
    s.trimEnd = 20.5;
    s.commentType = 2;
    s.commentPath = "/tmp/comment.caf";
    s.upload.title = "标题 title";
    s.upload.state = 2;
    s.upload.loadBytes = 5'000'000'000;
    s.upload.totalBytes = 5'000'000'000;
    s.upload.videoId = "abc";
    s.upload.videoPageURL = "https://x.invalid/v/abc";
    s.upload.uploadURL = "http://127.0.0.1:1/files/abc";
    s.upload.uploadOffset = 4'000'000'000;
    auto back = sdk::EditState::fromJson(s.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    sdk::EditState fresh;
    fresh.clip = "/c.mp4";
    EXPECT_EQ(*sdk::EditState::fromJson(fresh.toJson()), fresh);
}

TEST(EditState, RefusesDamagedOrHostileSidecars) {
    const char* cases[] = {
        "",
        "{",
        "[1, 2]",
        R"({"clip": "/c.mp4"})",                                              // no format
        R"({"format": 2, "clip": "/c.mp4"})",                                 // unknown format
        R"({"format": 1, "clip": 7})",                                        // wrong type
        R"({"format": 1, "clip": "/c.mp4", "trim": {"start": 5, "end": 2}})", // backwards
        R"({"format": 1, "clip": "/c.mp4", "trim": {"start": -1, "end": 2}})",
        R"({"format": 1, "clip": "/c.mp4", "trim": {"start": "1", "end": 2}})",
        R"({"format": 1, "clip": "/c.mp4", "trim": 3})",
        R"({"format": 1, "clip": "/c.mp4", "comment": {"type": 9, "path": "/x"}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 7, "loadBytes": 0, "totalBytes": 0}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 0, "loadBytes": -1, "totalBytes": 0}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 0, "loadBytes": 9, "totalBytes": 3}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 0, "loadBytes": 0, "totalBytes": 18446744073709551615}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 0.5, "loadBytes": 0, "totalBytes": 0}})",
        R"({"format": 1, "clip": "/c.mp4", "trim": {"start": 1e999, "end": 2}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 1, "loadBytes": 0, "totalBytes": 3, "uploadOffset": 4}})",
        R"({"format": 1, "clip": "/c.mp4", "upload": {"state": 1, "loadBytes": 0, "totalBytes": 3, "uploadURL": 5}})",
    };
    for (const char* c : cases) {
        std::string why;
        EXPECT_FALSE(sdk::EditState::fromJson(c, &why)) << c;
        EXPECT_FALSE(why.empty()) << c;
    }
}

class Store : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        dir = scratch("store");
        store = sdk::RecordingStore::initWithDirectory(dir);
        ASSERT_NE(store, nullptr);
    }
    std::shared_ptr<sdk::Recording> open(std::string* problem = nullptr) {
        std::string error;
        auto r = store->recordingForClip(clip(), &error, problem);
        EXPECT_NE(r, nullptr) << error;
        return r;
    }
    std::string dir;
    std::shared_ptr<sdk::RecordingStore> store;
};

// The share screens' picture follows the trim made in this run, not the one the clip opened with.
TEST_F(Store, ATrimTakesTheThumbnailFromTheKeptPart) {
    auto rec = store->recordingForClip(clip(8));
    ASSERT_NE(rec, nullptr);
    const auto before = rec->uploadInfo()->thumbImage();
    ASSERT_NE(before, nullptr);
    rec->trimFromTime(5, 7);
    const auto after = rec->uploadInfo()->thumbImage();
    ASSERT_NE(after, nullptr);
    ASSERT_EQ(after->pixelWidth(), before->pixelWidth());
    int differing = 0;
    for (int y = 0; y < after->pixelHeight(); y += 4)
        for (int x = 0; x < after->pixelWidth(); x += 4) differing += after->pixelAt(x, y) != before->pixelAt(x, y);
    EXPECT_GT(differing, 20) << "the picture six seconds in is not the one a second in";
}

TEST_F(Store, EditsSurviveARestart) {
    auto rec = open();
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->hasTrim());
    EXPECT_NEAR(rec->duration(), 2.0, 0.05);
    EXPECT_TRUE(rec->editable());
    ASSERT_NE(rec->uploadInfo()->thumbImage(), nullptr);
    rec->trimFromTime(0.5, 1.5);
    rec->setComment(HXECommentTypeAudio, fnd::temporaryDirectory() + "comment.caf");
    const std::string kept = rec->commentPath();
    std::ofstream(kept) << "the recorder's voice";  // what the recorder writes there
    rec.reset();

    store = sdk::RecordingStore::initWithDirectory(dir);
    auto again = open();
    EXPECT_TRUE(again->hasTrim());
    EXPECT_DOUBLE_EQ(again->trimStart(), 0.5);
    EXPECT_DOUBLE_EQ(again->trimEnd(), 1.5);
    EXPECT_EQ(again->commentType(), HXECommentTypeAudio);
    EXPECT_EQ(again->commentPath(), kept);
    again->removeComment();
    EXPECT_EQ(open()->commentType(), HXECommentTypeNone);
}

// The commentary lives beside its recording's sidecar, so a later recording (of this process or
// another on the machine) never writes over it: the recorder is pointed there, a finished file
// from the temporary folder is moved in, any other is copied, and deleting the commentary
// deletes the store's file only.
TEST_F(Store, ACommentaryIsKeptBesideItsSidecar) {
    auto& fm = fnd::FileManager::defaultManager();
    auto rec = open();
    ASSERT_TRUE(rec);
    std::string base = rec->sidecarPath();
    base.resize(base.size() - 5);
    const std::string tmp = fnd::temporaryDirectory();
    const std::string host = scratch("host-files") + "/face.mov";
    std::ofstream(host) << "the host's face";

    struct Case {
        HXECommentType type;
        std::string given, bytes;  // bytes: a finished file at `given` first
        std::string home;
        bool givenStays;
    } cases[] = {
        {HXECommentTypeAudio, tmp + "comment.caf", "", base + ".comment.caf", false},  // the recorder writes there
        {HXECommentTypeAudio, tmp + "comment.caf", "voice", base + ".comment.caf", false},
        {HXECommentTypeVideo, tmp + "comment.mp4", "face", base + ".comment.mp4", false},
        {HXECommentTypeVideo, host, "", base + ".comment.mov", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given + " " + c.bytes);
        if (!c.bytes.empty()) std::ofstream(c.given) << c.bytes;
        rec->setComment(c.type, c.given);
        EXPECT_EQ(rec->commentType(), c.type);
        EXPECT_EQ(rec->commentPath(), c.home);
        const std::string wanted = c.bytes.empty() && !c.givenStays ? "" : (c.bytes.empty() ? "the host's face" : c.bytes);
        EXPECT_EQ(slurp(c.home), wanted) << "an earlier commentary must not stand in for the new one";
        EXPECT_EQ(fm.fileExistsAtPath(c.given), c.givenStays);
        if (wanted.empty()) std::ofstream(c.home) << "recorded";  // the recorder writes there
        EXPECT_EQ(open()->commentPath(), c.home) << "the sidecar names the kept file";
        rec->removeComment();
        EXPECT_FALSE(fm.fileExistsAtPath(c.home));
    }
    EXPECT_TRUE(fm.fileExistsAtPath(host)) << "the host's own file is not the store's to delete";

    // Two recordings, two files.
    const std::string other = dir + "/other.mp4";
    fs::copy_file(clip(), other);
    auto second = store->recordingForClip(other);
    ASSERT_TRUE(second);
    rec->setComment(HXECommentTypeAudio, tmp + "comment.caf");
    second->setComment(HXECommentTypeAudio, tmp + "comment.caf");
    EXPECT_NE(rec->commentPath(), second->commentPath());

    // A sidecar naming a commentary in this process's temporary folder (the recorder finished
    // it there) takes it beside the sidecar.
    const std::string finished = tmp + "finished.caf";
    std::ofstream(finished) << "an older voice";
    sdk::EditState old = rec->editState();
    old.commentType = HXECommentTypeAudio;
    old.commentPath = finished;
    rec.reset();
    ASSERT_TRUE(sdk::AtomicFile::write(base + ".json", old.toJson()));
    auto loaded = open();
    EXPECT_EQ(loaded->commentPath(), base + ".comment.caf");
    EXPECT_EQ(slurp(loaded->commentPath()), "an older voice");
    EXPECT_EQ(open()->commentPath(), base + ".comment.caf") << "and the sidecar says so";
}

// A sidecar is outside input: the commentary it names is resolved (links and ".." taken out)
// and used only when it is a file in the store or this process's temporary folder. A file
// elsewhere is neither taken nor copied (it would go out with the export); one that is gone is
// dropped. Either way one line says so and the sidecar is repaired.
TEST_F(Store, ASidecarsCommentaryMustBeAFileInTheStoreOrThePrivateTemporaryFolder) {
    auto rec = open();
    ASSERT_TRUE(rec);
    const std::string sidecar = rec->sidecarPath();
    const sdk::EditState state = rec->editState();
    rec.reset();
    const std::string outside = scratch("elsewhere") + "/secret.caf";
    std::ofstream(outside) << "not the store's";
    fs::create_symlink(outside, dir + "/link.caf");
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"gone", dir + "/gone.comment.caf"},
        {"outside", outside},
        {"a .. out of the store", dir + "/../" + fs::path(outside).parent_path().filename().string() + "/secret.caf"},
        {"a .. out of the temporary folder", fnd::temporaryDirectory() + "../../" + fs::relative(outside, "/").string()},
        {"a link in the store to outside", dir + "/link.caf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdk::EditState s = state;
        s.commentType = HXECommentTypeAudio;
        s.commentPath = c.path;
        ASSERT_TRUE(sdk::AtomicFile::write(sidecar, s.toJson()));
        std::vector<std::string> lines;
        fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
        auto loaded = open();
        fnd::Log::setSink({});
        EXPECT_EQ(loaded->commentType(), HXECommentTypeNone);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(slurp(outside), "not the store's");
        EXPECT_EQ(sdk::EditState::fromJson(slurp(sidecar))->commentType, HXECommentTypeNone) << "repaired";
    }
}

// Linux file names are bytes; JSON text is UTF-8. Saving such a path used to throw out of the
// save, and reading it back must still find the clip's own sidecar.
TEST_F(Store, EditsOfAClipWhosePathIsNotUtf8SurviveARestart) {
    const std::string odd = dir + "/clip-\xff\xfe.mp4";
    fs::copy_file(clip(), odd);
    std::string error, problem;
    auto rec = store->recordingForClip(odd, &error);
    ASSERT_NE(rec, nullptr) << error;
    rec->trimFromTime(0.5, 1.5);
    EXPECT_TRUE(rec->lastSaveError().empty()) << rec->lastSaveError();
    const std::string saved = slurp(rec->sidecarPath());
    EXPECT_NE(saved.find("clip-\xef\xbf\xbd\xef\xbf\xbd.mp4"), std::string::npos) << saved;
    rec.reset();

    auto again = store->recordingForClip(odd, &error, &problem);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_TRUE(again->hasTrim());
    EXPECT_EQ(again->path(), odd);
    EXPECT_EQ(again->editState().clip, odd);
}

TEST_F(Store, ADamagedSidecarIsReportedKeptAsideAndReplacedByAFreshState) {
    auto rec = open();
    const std::string sidecar = rec->sidecarPath();
    rec.reset();
    std::ofstream(sidecar, std::ios::trunc) << R"({"format": 1, "clip": )";
    std::string problem;
    auto fresh = open(&problem);
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fresh->hasTrim());
    EXPECT_EQ(slurp(sidecar + ".corrupt"), R"({"format": 1, "clip": )");
    // The fresh state is on disk and reads back cleanly.
    EXPECT_TRUE(sdk::EditState::fromJson(slurp(sidecar)));
    problem.clear();
    open(&problem);
    EXPECT_TRUE(problem.empty());
}

TEST_F(Store, ASidecarOfAnotherClipStartsFresh) {
    auto rec = open();
    rec->trimFromTime(0.2, 1.0);
    sdk::EditState other = rec->editState();
    other.clip = "/elsewhere/clip.mp4";
    ASSERT_TRUE(sdk::AtomicFile::write(rec->sidecarPath(), other.toJson()));
    std::string problem;
    EXPECT_FALSE(open(&problem)->hasTrim());
    EXPECT_NE(problem.find("another clip"), std::string::npos);
}

TEST_F(Store, UnreadableClipsGiveNoRecordingAndSayWhy) {
    const std::string bad = dir + "/bad.mp4";
    std::ofstream(bad) << "nope";
    struct Case {
        std::string path, why;
    } cases[] = {
        {bad, "cannot be read"},
        {dir + "/missing.mp4", "cannot be read"},
        {std::string(HOVREX_MEDIA_CLIPS) + "/audio.m4a", "it has no video track, only sound"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(store->recordingForClip(c.path, &error), nullptr);
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// A clip whose index promises more than the file holds (its first half) gives no recording, so
// no editor opens on it; the reason says what is missing.
TEST_F(Store, ATruncatedClipGivesNoRecordingWithWhatIsMissing) {
    std::string error;
    EXPECT_EQ(store->recordingForClip(std::string(HOVREX_MEDIA_CLIPS) + "/truncated_index_first.mp4", &error), nullptr);
    EXPECT_NE(error.find("of the video track's 900 samples lie past the end of the file"), std::string::npos) << error;
}

// What a run left unfinished, at the next start, one line each: a whole recording becomes a
// clip; one whose tables claim more than the file holds, or with no whole picture, is set aside
// as unplayable and not tried again; one that cannot be written for want of space (a file-size
// limit in a child stands in for a full disk) stays, and is finished at a later start.
TEST_F(Store, InterruptedRecordingsAreFinishedSetAsideOrKeptForLater) {
    const std::string clips = dir + "/clips";
    fs::create_directories(clips);
    const std::string real = mp4::readAll(clip());
    struct Case {
        const char* name;
        std::string bytes;
        bool finished;
    } cases[] = {
        {"whole", real, true},
        {"claims-60m-samples", mp4::declaringSamples(real, 1000, 60000000), false},
        {"header-only", real.substr(0, 48), false},
    };
    for (const auto& c : cases) std::ofstream(clips + "/" + c.name + ".mp4.recording", std::ios::binary) << c.bytes;
    std::vector<std::string> lines;
    fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    const auto made = store->finishInterruptedRecordings();
    fnd::Log::setSink({});
    EXPECT_EQ(lines.size(), std::size(cases));
    EXPECT_EQ(made, std::vector<std::string>{clips + "/whole.mp4"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string partial = clips + "/" + c.name + ".mp4.recording";
        EXPECT_FALSE(fs::exists(partial));
        EXPECT_EQ(fs::exists(clips + "/" + c.name + ".mp4"), c.finished);
        EXPECT_EQ(fs::exists(partial + ".unplayable"), !c.finished);
    }
    EXPECT_TRUE(store->finishInterruptedRecordings().empty()) << "set aside once, not tried again";

    const std::string later = clips + "/no-space.mp4.recording";
    std::ofstream(later, std::ios::binary) << real;
    const int code = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
        std::vector<std::string> said;
        fnd::Log::setSink([&](const std::string& line) { said.push_back(line); });
        if (!store->finishInterruptedRecordings().empty()) return 11;
        if (said.size() != 1 || said[0].find("tried again at the next start") == std::string::npos) return 12;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(fs::exists(later));
    EXPECT_FALSE(fs::exists(later + ".unplayable"));
    EXPECT_FALSE(fs::exists(clips + "/no-space.mp4"));
    // Room again: the next start finishes it.
    EXPECT_EQ(store->finishInterruptedRecordings(), std::vector<std::string>{clips + "/no-space.mp4"});
    EXPECT_FALSE(fs::exists(later));
}

// Only files the recorder wrote in the folder are finished: a link planted there (to a whole
// recording elsewhere) is not followed and a FIFO does not hang the start; each is left as it
// is, with a line saying why.
TEST_F(Store, TheFinisherTakesOnlyRegularFilesInTheFolder) {
    const std::string clips = dir + "/clips";
    fs::create_directories(clips);
    const std::string outside = dir + "/elsewhere.mp4.recording";
    std::ofstream(outside, std::ios::binary) << mp4::readAll(clip());
    fs::create_symlink(outside, clips + "/planted.mp4.recording");
    ASSERT_EQ(::mkfifo((clips + "/pipe.mp4.recording").c_str(), 0600), 0);
    std::vector<std::string> lines;
    fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(store->finishInterruptedRecordings().empty());
    fnd::Log::setSink({});
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& [name, why] : {std::pair{"planted", "a symbolic link"}, std::pair{"pipe", "not a regular file"}}) {
        SCOPED_TRACE(name);
        const std::string partial = clips + "/" + name + ".mp4.recording";
        EXPECT_TRUE(fs::exists(fs::symlink_status(partial)));
        EXPECT_FALSE(fs::exists(clips + "/" + name + ".mp4"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(partial + ".unplayable")));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(partial) != std::string::npos && l.find(why) != std::string::npos;
        }));
    }
    EXPECT_EQ(fs::file_size(outside), mp4::readAll(clip()).size());
}

// Pruning keeps the newest clips and as many of the recordings set aside as unplayable.
TEST_F(Store, PruningTakesTheSetAsideRecordingsWithTheClips) {
    const std::string clips = dir + "/clips";
    fs::create_directories(clips);
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        for (const std::string& name : {"game-" + std::to_string(i) + ".mp4",
                                        "lost-" + std::to_string(i) + ".mp4.recording.unplayable"}) {
            std::ofstream(clips + "/" + name) << "x";
            fs::last_write_time(clips + "/" + name, now - std::chrono::hours(3 - i));
        }
    }
    EXPECT_EQ(store->pruneClips(1), 2);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(clips)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"game-2.mp4", "lost-2.mp4.recording.unplayable"}));
}

TEST_F(Store, AKillBetweenWriteAndRenameLeavesTheOldSidecar) {
    auto rec = open();
    rec->trimFromTime(0.25, 1.75);
    const std::string sidecar = rec->sidecarPath();
    const std::string before = slurp(sidecar);
    sdk::EditState next = rec->editState();
    next.trimStart = 1.0;
    const std::string newer = next.toJson();

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes the new state and stops right before the rename, until killed.
        sdk::AtomicFile::write(sidecar, newer, nullptr, [&] {
            const char c = 'x';
            (void)!::write(ready[1], &c, 1);
            for (;;) ::pause();
        });
        ::_exit(3);
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(slurp(sidecar), before);
    const auto left = temporaries(sidecar);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(slurp(left[0]), newer);
    rec.reset();
    std::string problem;
    auto back = open(&problem);
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_DOUBLE_EQ(back->trimStart(), 0.25);
    EXPECT_TRUE(temporaries(sidecar).empty());
}

// Hostile or broken sidecars: each is reported within a loose ceiling, kept aside under a name of
// its own, and the clip starts fresh with a sidecar that reads back.
TEST_F(Store, HostileSidecarsAreReportedKeptAsideAndReplaced) {
    const std::string sidecar = store->sidecarPathForClip(clip());
    const std::string abs = fs::absolute(clip()).lexically_normal().string();
    auto state = [&](const std::string& trim) {
        return R"({"format": 1, "clip": ")" + abs + R"(", "trim": )" + trim + "}";
    };
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { fs::create_directories(sidecar + "/inside"); }, "folder"},
        {"too large", [&] { std::ofstream(sidecar) << std::string(2 << 20, ' '); }, "too large"},
        {"a huge trim", [&] { std::ofstream(sidecar) << state(R"({"start": 1e300, "end": 1e300})"); }, "the trim 1e+300 to 1e+300 s lies outside"},
        {"a trim past the end", [&] { std::ofstream(sidecar) << state(R"({"start": 0.5, "end": 60})"); }, "the trim 0.5 to 60 s lies outside"},
        {"bad JSON", [&] { std::ofstream(sidecar) << "{"; }, "JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(sidecar);
        c.plant();
        std::string problem;
        const auto t0 = std::chrono::steady_clock::now();
        auto rec = open(&problem);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
        ASSERT_TRUE(rec);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_FALSE(rec->hasTrim());
        EXPECT_TRUE(rec->lastSaveError().empty()) << rec->lastSaveError();
        EXPECT_TRUE(sdk::EditState::fromJson(slurp(sidecar)));
        rec.reset();
    }
    // Each damaged copy kept under its own name: none replaced an earlier one.
    EXPECT_TRUE(fs::exists(sidecar + ".corrupt"));
    for (std::size_t n = 1; n < cases.size(); ++n)
        EXPECT_TRUE(fs::exists(sidecar + ".corrupt." + std::to_string(n))) << n;
    EXPECT_TRUE(fs::is_directory(sidecar + ".corrupt.1"));
}

// A sidecar this user may not read is not damaged: it is reported and left as it is, and the
// recording stores nothing over it. (Tests run as root here, so the child drops to nobody.)
TEST_F(Store, ASidecarThatCannotBeReadForPermissionIsLeftAlone) {
    char tmpl[] = "/tmp/hovrex-denied-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string everyone = tmpl;
    ::chmod(everyone.c_str(), 0777);
    const std::string clipCopy = everyone + "/clip.mp4";
    fs::copy_file(clip(), clipCopy);
    ::chmod(clipCopy.c_str(), 0644);
    auto shared = sdk::RecordingStore::initWithDirectory(everyone + "/store");
    ASSERT_TRUE(shared);
    ::chmod(shared->directory().c_str(), 0777);
    sdk::EditState kept;
    kept.clip = fs::absolute(clipCopy).lexically_normal().string();
    kept.trimStart = 0.5;
    kept.trimEnd = 1.0;
    const std::string sidecar = shared->sidecarPathForClip(clipCopy);
    ASSERT_TRUE(sdk::AtomicFile::write(sidecar, kept.toJson()));
    ::chmod(sidecar.c_str(), 0600);
    const std::string before = slurp(sidecar);

    const int code = inChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
        if (::access(sidecar.c_str(), R_OK) == 0) return 11;  // still allowed: nothing to test
        std::string error, problem;
        auto rec = shared->recordingForClip(clipCopy, &error, &problem);
        if (!rec) return 12;
        if (problem.find("permission") == std::string::npos) return 13;
        rec->trimFromTime(0.25, 0.75);
        if (rec->lastSaveError().empty()) return 14;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(sidecar), before);
    EXPECT_FALSE(fs::exists(sidecar + ".corrupt"));
    fs::remove_all(everyone);
}

// A symbolic link planted where a save writes must never redirect the save to its target.
TEST_F(Store, APlantedLinkNeverRedirectsASave) {
    auto rec = open();
    const std::string sidecar = rec->sidecarPath();
    const std::string target = dir + "/precious";
    std::ofstream(target) << "keep me";
    fs::create_symlink(target, sidecar + ".tmp");            // the name saves once used
    fs::create_symlink(target, sdk::AtomicFile::temporaryPrefixFor(sidecar) + "0");
    rec->trimFromTime(0.5, 1.0);
    EXPECT_TRUE(rec->lastSaveError().empty()) << rec->lastSaveError();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(sidecar)));
    EXPECT_EQ(slurp(target), "keep me");

    // A link as the lock file fails the save cleanly rather than touching the target.
    fs::remove(sidecar + ".lock");
    fs::create_symlink(target, sidecar + ".lock");
    rec->trimFromTime(0.25, 1.0);
    EXPECT_FALSE(rec->lastSaveError().empty());
    EXPECT_EQ(slurp(target), "keep me");
}

// A full disk (here a file-size limit): the save fails and says so, the old sidecar stays whole
// and no temporary file is left behind.
TEST_F(Store, ASaveThatCannotWriteFailsCleanlyAndKeepsTheOldSidecar) {
    auto rec = open();
    rec->trimFromTime(0.25, 1.75);
    const std::string sidecar = rec->sidecarPath();
    const std::string before = slurp(sidecar);
    const int code = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64, 64};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 10;
        rec->trimFromTime(0.5, 1.5);
        if (rec->lastSaveError().find("too large") == std::string::npos) return 11;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(sidecar), before);
    EXPECT_TRUE(temporaries(sidecar).empty());
}

// Two processes saving one clip's edits take turns: every save succeeds, every read in between
// sees a whole sidecar, and nothing is left behind: no temporary, no lock file.
TEST(StoreProcesses, TwoProcessesSavingOneClipTakeTurns) {
    const std::string dir = testhost::TestPaths::scratchDir() + "/two-writers";
    fs::create_directories(dir);
    const std::string sidecar = dir + "/clip.json";
    auto writer = [&](double base) {
        return [&, base] {
            sdk::EditState state;
            state.clip = "/clips/clip.mp4";
            state.upload.title = std::string(20000, 'x');  // long enough for a torn write to show
            auto rec = sdk::Recording::create(state.clip, 100, sidecar, state, "a-game");
            for (int i = 0; i < 100; ++i) {
                rec->trimFromTime(base, base + i * 0.01);
                if (!rec->lastSaveError().empty()) return 1;
            }
            return 0;
        };
    };
    std::vector<pid_t> children;
    for (double base : {1.0, 2.0}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(writer(base)());
        children.push_back(child);
    }
    int reads = 0, torn = 0;
    std::vector<int> status(children.size(), -1);
    for (std::size_t done = 0; done < children.size();) {
        for (std::size_t i = 0; i < children.size(); ++i)
            if (status[i] == -1 && ::waitpid(children[i], &status[i], WNOHANG) == children[i]) ++done;
        std::string bytes;
        if (!sdk::AtomicFile::read(sidecar, bytes)) continue;
        ++reads;
        torn += !sdk::EditState::fromJson(bytes);
    }
    for (int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    EXPECT_EQ(torn, 0) << "of " << reads;
    auto last = sdk::EditState::fromJson(slurp(sidecar));
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(*last->trimEnd - *last->trimStart, 0.99);
    EXPECT_TRUE(temporaries(sidecar).empty());
    EXPECT_FALSE(fs::exists(sidecar + ".lock"));
}

TEST_F(Store, WithoutAShareSessionTheRecordingRefusesToExportOrUpload) {
    auto rec = open();
    std::string path = "unset", why;
    rec->confirmModify([&](std::string p, std::string w) { path = std::move(p), why = std::move(w); });
    EXPECT_EQ(path, "");  // answered at once, with the reason
    EXPECT_NE(why.find("no share session"), std::string::npos) << why;
    EXPECT_FALSE(rec->uploadWithTitle("Best run", nullptr, nullptr));
    EXPECT_EQ(rec->uploadInfo()->state(), UploadState::NotUploaded);
}

TEST_F(Store, ConfirmationComesFromAnotherThreadWithTheClipsPath) {
    auto rec = open();
    sdktest::shareOf(rec);
    std::atomic<bool> done{false};
    std::string path;
    std::thread::id from;
    rec->confirmModify([&](std::string p, std::string) {
        path = std::move(p);
        from = std::this_thread::get_id();
        done = true;
        fnd::RunLoop::main().post([] {});  // wakes the waiting main thread
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_EQ(path, fs::absolute(clip()).lexically_normal().string());
    EXPECT_NE(from, std::this_thread::get_id());
}

}  // namespace
