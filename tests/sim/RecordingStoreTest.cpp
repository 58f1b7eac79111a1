// Sidecars: what they hold, what they refuse, how they survive restarts, damage and a crash
// between writing and renaming; the simulated upload and the cross-thread confirmation.
#include "host/HXSUploadNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "sim/store/AtomicFile.h"
#include "sim/store/EditState.h"
#include "sim/store/Recording.h"
#include "sim/store/RecordingStore.h"
#include "sim/upload/Upload.h"
#include "tests/sim/SimFixture.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using simtest::SimTest;
namespace fs = std::filesystem;

// A file that cannot be opened gives "" rather than an error, so a missing sidecar shows up as a
// mismatch in the comparisons below.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Equality is checked on the whole state, so a field lost on the way through the JSON text fails
// the test if the comparison covers it. The quotes in the clip name and the Chinese title exercise
// escaping and multi-byte text.
TEST(EditState, RoundTripsEveryField) {
    sim::EditState s;
    s.clip = "/clips/a \"quoted\" name.mp4";
    s.trimStart = 1.25;
    s.trimEnd = 20.5;
    s.commentType = 2;
    s.commentPath = "/tmp/comment.caf";
    s.upload.title = "标题 title";
    s.upload.state = 2;
    // Above 4,294,967,295, so a byte count squeezed through 32 bits on the way out or back would
    // not compare equal.
    s.upload.loadBytes = 5'000'000'000;
    s.upload.totalBytes = 5'000'000'000;
    s.upload.videoId = "abc";
    s.upload.videoPageURL = "https://x.invalid/v/abc";
    s.upload.uploadURL = "http://127.0.0.1:1/files/abc";
    s.upload.uploadOffset = 4'000'000'000;
    auto back = sim::EditState::fromJson(s.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
    // The opposite extreme: only the clip is set, so whatever the JSON says or omits about the
    // rest has to read back as the defaults.
    sim::EditState fresh;
    fresh.clip = "/c.mp4";
    EXPECT_EQ(*sim::EditState::fromJson(fresh.toJson()), fresh);
}

TEST(EditState, RefusesDamagedOrHostileSidecars) {
    // The later entries have the right format and clip and break one rule each: 9 bytes loaded of
    // 3, an offset of 4 in 3, a state of 0.5. 18446744073709551615 is 2^64 - 1, too large for a
    // signed 64-bit count, and 1e999 is beyond the range of a double.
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
        // Declared inside the loop, so a reason left by one case cannot stand in for a missing one
        // in the next.
        std::string why;
        EXPECT_FALSE(sim::EditState::fromJson(c, &why)) << c;
        EXPECT_FALSE(why.empty()) << c;
    }
}

// Gives each test a store on a scratch directory. Tests reach the sidecar through the recording's
// own path and change it on disk to play out damage.
class Store : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        dir = scratch("store");
        store = sim::RecordingStore::initWithDirectory(dir);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // store without checking it again.
        ASSERT_NE(store, nullptr);
    }
    // Uses whatever store the member holds at the time, so a test that replaces it reads through
    // the new one. A failed open is only recorded as a failure and null is still returned, since
    // ASSERT macros need a void function.
    std::shared_ptr<sim::Recording> open(std::string* problem = nullptr) {
        std::string error;
        auto r = store->recordingForClip(clip(), &error, problem);
        EXPECT_NE(r, nullptr) << error;
        return r;
    }
    std::string dir;
    std::shared_ptr<sim::RecordingStore> store;
};

TEST_F(Store, EditsSurviveARestart) {
    auto rec = open();
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->hasTrim());
    EXPECT_NEAR(rec->duration(), 2.0, 0.05);
    EXPECT_TRUE(rec->editable());
    ASSERT_NE(rec->uploadInfo()->thumbImage(), nullptr);
    rec->trimFromTime(0.5, 1.5);
    rec->setComment(HXECommentTypeAudio, "/tmp/comment.caf");
    // The handle is dropped and a second store is made on the same directory, so the values
    // checked next have to come from what the first one left there.
    rec.reset();

    store = sim::RecordingStore::initWithDirectory(dir);
    auto again = open();
    EXPECT_TRUE(again->hasTrim());
    EXPECT_DOUBLE_EQ(again->trimStart(), 0.5);
    EXPECT_DOUBLE_EQ(again->trimEnd(), 1.5);
    EXPECT_EQ(again->commentType(), HXECommentTypeAudio);
    EXPECT_EQ(again->commentPath(), "/tmp/comment.caf");
    again->removeComment();
    EXPECT_EQ(open()->commentType(), HXECommentTypeNone);
}

// Linux file names are bytes; JSON text is UTF-8. Saving such a path used to throw out of the
// save, and reading it back must still find the clip's own sidecar.
TEST_F(Store, EditsOfAClipWhosePathIsNotUtf8SurviveARestart) {
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, yet Linux accepts them in a file name.
    const std::string odd = dir + "/clip-\xff\xfe.mp4";
    fs::copy_file(clip(), odd);
    std::string error, problem;
    auto rec = store->recordingForClip(odd, &error);
    ASSERT_NE(rec, nullptr) << error;
    rec->trimFromTime(0.5, 1.5);
    EXPECT_TRUE(rec->lastSaveError().empty()) << rec->lastSaveError();
    const std::string saved = slurp(rec->sidecarPath());
    // Each bad byte is stored as U+FFFD, which is EF BF BD in UTF-8: two bytes in the name become
    // six in the sidecar.
    EXPECT_NE(saved.find("clip-\xef\xbf\xbd\xef\xbf\xbd.mp4"), std::string::npos) << saved;
    rec.reset();

    auto again = store->recordingForClip(odd, &error, &problem);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_TRUE(again->hasTrim());
    EXPECT_EQ(again->path(), odd);
    // The sidecar's text no longer holds the original bytes, so the state in memory must carry the
    // path that was asked for, not the one parsed.
    EXPECT_EQ(again->editState().clip, odd);
}

TEST_F(Store, ADamagedSidecarIsReportedKeptAsideAndReplacedByAFreshState) {
    auto rec = open();
    const std::string sidecar = rec->sidecarPath();
    rec.reset();
    // The temporary stream is closed at the end of this statement, so the cut-off JSON is in the
    // file before the clip is opened again.
    std::ofstream(sidecar, std::ios::trunc) << R"({"format": 1, "clip": )";
    std::string problem;
    auto fresh = open(&problem);
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(fresh->hasTrim());
    EXPECT_EQ(slurp(sidecar + ".corrupt"), R"({"format": 1, "clip": )");
    // The fresh state is on disk and reads back cleanly.
    EXPECT_TRUE(sim::EditState::fromJson(slurp(sidecar)));
    problem.clear();
    open(&problem);
    EXPECT_TRUE(problem.empty());
}

TEST_F(Store, ASidecarOfAnotherClipStartsFresh) {
    auto rec = open();
    rec->trimFromTime(0.2, 1.0);
    // A valid state that keeps the 0.2 to 1.0 trim and differs only in its clip. If the clip were
    // not compared, the trim would show up in the reopened recording.
    sim::EditState other = rec->editState();
    other.clip = "/elsewhere/clip.mp4";
    ASSERT_TRUE(sim::AtomicFile::write(rec->sidecarPath(), other.toJson()));
    std::string problem;
    EXPECT_FALSE(open(&problem)->hasTrim());
    EXPECT_NE(problem.find("another clip"), std::string::npos);
}

TEST_F(Store, UnreadableClipsGiveNoRecording) {
    const std::string bad = dir + "/bad.mp4";
    std::ofstream(bad) << "nope";
    for (const std::string& path : {bad, dir + "/missing.mp4"}) {
        std::string error;
        EXPECT_EQ(store->recordingForClip(path, &error), nullptr);
        EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    }
}

TEST_F(Store, AKillBetweenWriteAndRenameLeavesTheOldSidecar) {
    auto rec = open();
    rec->trimFromTime(0.25, 1.75);
    const std::string sidecar = rec->sidecarPath();
    const std::string before = slurp(sidecar);
    sim::EditState next = rec->editState();
    next.trimStart = 1.0;
    const std::string newer = next.toJson();

    // The pipe tells the parent when the child has reached the point before the rename, so the
    // kill needs no timed wait.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes the new state and stops right before the rename, until killed.
        sim::AtomicFile::write(sidecar, newer, nullptr, [&] {
            const char c = 'x';
            (void)!::write(ready[1], &c, 1);
            // pause returns after a handled signal, hence the loop: the child must not go on to
            // the rename.
            for (;;) ::pause();
        });
        ::_exit(3);
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0 and
    // fails the test instead of blocking.
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by signal shows that the child was still held in the callback; had the write returned,
    // it would have exited with 3.
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(slurp(sidecar), before);
    // The complete new text is in the temporary file, so the write had finished and only the
    // rename was missing.
    EXPECT_EQ(slurp(sim::AtomicFile::temporaryPathFor(sidecar)), newer);
    rec.reset();
    std::string problem;
    auto back = open(&problem);
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_DOUBLE_EQ(back->trimStart(), 0.25);
    // Opening the clip also clears the leftover temporary file, without taking its 1.0 start for
    // the saved one.
    EXPECT_FALSE(fs::exists(sim::AtomicFile::temporaryPathFor(sidecar)));
}

TEST_F(Store, ConfirmationComesFromAnotherThreadWithTheClipsPath) {
    auto rec = open();
    std::atomic<bool> done{false};
    std::string path;
    std::thread::id from;
    rec->confirmModify([&](std::string p, std::string) {
        path = std::move(p);
        from = std::this_thread::get_id();
        // Set last: the atomic store makes path and from visible to the main thread once it sees
        // true.
        done = true;
        fnd::RunLoop::main().post([] {});  // wakes the waiting main thread
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_EQ(path, fs::absolute(clip()).lexically_normal().string());
    EXPECT_NE(from, std::this_thread::get_id());
}

}  // namespace
