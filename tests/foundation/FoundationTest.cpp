/*
 * Checks the small services under the editor: date texts, URLs, files and the temporary folder,
 * the version, the log, the registry of named objects, the search for programs and the CPU count.
 * Much of this is state of the whole process, such as the environment, the log's sink and the
 * shared registry, so tests restore or reset what they touch. Where a change could not be taken
 * back or would disturb other tests, the work runs in a forked child or in a thread of its own.
 */
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Version.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace fnd;

namespace {

// The zone is set only for an offset other than 0, so the rows with 0 test the formatter's own
// default, which must be UTC.
std::string format(double t, const std::string& pattern, int offset = 0) {
    DateFormatter f;
    f.setDateFormat(pattern);
    if (offset) f.setTimeZone(TimeZone{offset});
    return f.stringFromDate(Date::dateWithTimeIntervalSince1970(t));
}

TEST(DateTest, PatternsInUtcAndInAFixedZone) {
    // The offset is in seconds east of UTC: 19800 is 5.5 x 3600, or +05:30.
    struct Case {
        double t;
        int offset;
        const char* pattern;
        const char* expected;
    };
    // 3725 s is 1 h 2 min 5 s, and with +05:30 it reads 06:32:05. A time before 1970 counts
    // backwards, so -1 is the last second of 1969. The "-" in "-mm:ss" is plain text and not a
    // sign of the number. Inside quotes, two quotes stand for one, as in "o'clock".
    const std::vector<Case> cases = {
        {0, 0, "HH:mm:ss", "00:00:00"},
        {3725.9, 0, "HH:mm:ss", "01:02:05"},  // fractions dropped, never rounded
        {3725.9, 0, "H:mm:ss", "1:02:05"},
        {59.999, 0, "mm:ss", "00:59"},
        {65, 0, "-mm:ss", "-01:05"},
        {36000 + 65, 0, "H:mm:ss", "10:01:05"},
        {86399, 0, "HH:mm:ss", "23:59:59"},
        {86400 + 5, 0, "HH:mm:ss", "00:00:05"},  // the hour field wraps at a day
        {1700000000.25, 0, "yyyy-MM-dd HH:mm:ss.SSS", "2023-11-14 22:13:20.250"},
        {1700000000, 0, "yy/M/d h a", "23/11/14 10 PM"},
        {0, 0, "h a", "12 AM"},
        {3600, 0, "'at' HH 'o''clock'", "at 01 o'clock"},
        {-1, 0, "yyyy-MM-dd HH:mm:ss", "1969-12-31 23:59:59"},
        {951782400, 0, "yyyy-MM-dd", "2000-02-29"},
        // +05:30 moves the hour and the half hour.
        {3725, 19800, "HH:mm:ss", "06:32:05"},
        {3725, 19800, "mm:ss", "32:05"},
        {0, -19800, "yyyy-MM-dd HH:mm", "1969-12-31 18:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format(c.t, c.pattern, c.offset), c.expected) << "at " << c.t;
    }
}

TEST(DateTest, DeviceZoneWithAHalfHourOffsetDoesNotChangeUtcTexts) {
    const char* old = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    // TZ in POSIX form counts west as positive, so "-5:30" means 5.5 hours ahead of UTC. The half
    // hour matters: a whole-hour zone would leave "mm:ss" unchanged, while here a formatter using
    // the device's zone would print "30:00" for 0.
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "00:00"}, {65.5, "01:05"}, {3599, "59:59"}};
    for (const auto& [t, expected] : cases) EXPECT_EQ(format(t, "mm:ss"), expected);
    EXPECT_EQ(format(3725, "HH:mm:ss"), "01:02:05");
    EXPECT_EQ(format(3725, "H:mm:ss"), "1:02:05");
    // The old value, or its absence, is put back; the tzset after it makes the C library read it
    // again.
    if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
}

TEST(DateTest, NowIsSecondsSince1970) {
    // Whole seconds with the fraction dropped, so it cannot lie after now unless the clock is set
    // back. The 60 s above it leave room for a slow machine but still catch a wrong epoch or a
    // value in milliseconds.
    double before = double(std::time(nullptr));
    double now = Date::now().timeIntervalSince1970();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 60);
}

TEST(UrlTest, FileUrlsFromPathsRoundTrip) {
    // "#" would start a fragment and "%" an escape if they were left as they are, so both are
    // encoded, and path() must undo exactly that.
    Url url = Url::fileURLWithPath("/tmp/a b#1%.mp4");
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b%231%25.mp4");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/a b#1%.mp4");
    EXPECT_EQ(Url::fileURLWithPath("/tmp/上传.caf").path(), "/tmp/上传.caf");

    // With a null buffer, getcwd allocates the result itself, so it has to be freed. A relative
    // path is completed with this folder.
    char* cwd = ::getcwd(nullptr, 0);
    EXPECT_EQ(Url::fileURLWithPath("clip.mp4").path(), std::string(cwd) + "/clip.mp4");
    ::free(cwd);
}

TEST(UrlTest, UrlsFromStrings) {
    auto web = Url::URLWithString("HTTPS://example.com/v/12?x=1#top");
    ASSERT_TRUE(web);
    // The scheme is lowered for comparison, while absoluteString() keeps the text as it was given.
    EXPECT_EQ(web->scheme(), "https");
    EXPECT_FALSE(web->isFileURL());
    // The query and the fragment are not part of the path.
    EXPECT_EQ(web->path(), "/v/12");
    EXPECT_EQ(web->absoluteString(), "HTTPS://example.com/v/12?x=1#top");
    auto file = Url::URLWithString("file:///tmp/x%20y.png");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isFileURL());
    EXPECT_EQ(file->path(), "/tmp/x y.png");
    EXPECT_EQ(*file, Url::fileURLWithPath("/tmp/x y.png"));
    // There is no "//" and so no host: everything after the colon is the path.
    EXPECT_EQ(Url::URLWithString("mailto:someone")->path(), "someone");

    // Refused are texts without a scheme, a scheme starting with a digit, and spaces or line
    // breaks anywhere. A bare "/tmp/x.png" has no scheme either; paths go through fileURLWithPath.
    for (const char* bad : {"", "no scheme", "/tmp/x.png", "://x", "1http://x", "http://a b",
                            "ht tp://x", "http://x\n"}) {
        EXPECT_FALSE(Url::URLWithString(bad)) << bad;
    }
}

TEST(FileManagerTest, ExistenceSizeAndRemoval) {
    TempDir dir;
    auto& fm = FileManager::defaultManager();
    std::string file = dir.write("sub/clip.mp4", "12345");
    // Starts as true, so the first call must write false for a plain file and not just leave the
    // flag alone.
    bool isDirectory = true;
    EXPECT_TRUE(fm.fileExistsAtPath(file, &isDirectory));
    EXPECT_FALSE(isDirectory);
    EXPECT_TRUE(fm.fileExistsAtPath(dir.path() + "/sub", &isDirectory));
    EXPECT_TRUE(isDirectory);
    EXPECT_FALSE(fm.fileExistsAtPath(dir.path() + "/none", &isDirectory));
    EXPECT_FALSE(fm.fileExistsAtPath(""));
    EXPECT_EQ(fm.fileSizeAtPath(file), 5u);
    // A missing file gives no size at all, which differs from a size of 0.
    EXPECT_FALSE(fm.fileSizeAtPath(dir.path() + "/none"));

    // Sizes past 4 GiB (a sparse file takes no room).
    std::string big = dir.write("big.bin", "");
    // 5,000,000,000 is more than 2^32 = 4,294,967,296; a size cut to 32 bits would read
    // 705,032,704.
    ASSERT_EQ(::truncate(big.c_str(), 5'000'000'000LL), 0);
    EXPECT_EQ(fm.fileSizeAtPath(big), 5'000'000'000ULL);

    // Takes the folder together with its contents; a second removal finds nothing and reports
    // false.
    EXPECT_TRUE(fm.removeItemAtPath(dir.path() + "/sub"));
    EXPECT_FALSE(fm.fileExistsAtPath(file));
    EXPECT_FALSE(fm.removeItemAtPath(dir.path() + "/sub"));
}

// Each process gets a folder of its own under TMPDIR (two games on one machine never share
// commentary files), made 0700, the same for every call, and gone when the process exits. The
// checks run in forked children, which make their folders afresh.
TEST(FileManagerTest, TemporaryDirectoryIsPrivateToEachProcessAndGoesWithIt) {
    TempDir shared;
    ASSERT_FALSE(shared.path().empty());
    // A child writes its folder into the pipe (or "!" and why) and exits normally.
    auto childFolder = [&](bool makeFileThere) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            // The child inherits the parent's memory, including any override, so that is cleared
            // before TMPDIR can decide.
            setTemporaryDirectory("");
            ::setenv("TMPDIR", shared.path().c_str(), 1);
            const std::string dir = temporaryDirectory();
            struct stat st {};
            std::string report = dir;
            if (dir != temporaryDirectory()) report = "!differs on the second call";
            else if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) report = "!not a folder";
            else if ((st.st_mode & 0777) != 0700) report = "!mode " + std::to_string(st.st_mode & 0777);
            // Leaves something in the folder, so that the clean-up has to remove one that is not
            // empty.
            if (makeFileThere) std::ofstream(dir + "comment.caf") << "voice";
            // _Exit skips the exit handlers; its code 3 fails the status check in the parent.
            if (::write(fds[1], report.data(), report.size()) < 0) std::_Exit(3);
            std::exit(0);  // normal exit: the folder goes
        }
        ::close(fds[1]);
        std::string text;
        char buf[512];
        // Reads until the child's end of the pipe is closed. The parent has closed its own writing
        // end above, without which the end would never be seen.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
        ::close(fds[0]);
        // Waiting for the child here means its exit handlers have run before the caller looks
        // whether the folder is gone.
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return text;
    };
    const std::string a = childFolder(true), b = childFolder(false);
    for (const auto& dir : {a, b}) {
        SCOPED_TRACE(dir);
        ASSERT_FALSE(dir.empty());
        // A leading "!" is the child's report of a failed check; a path starts with "/".
        EXPECT_NE(dir[0], '!');
        // rfind with position 0 tests only the start of the text, so 0 means that the prefix
        // matches.
        EXPECT_EQ(dir.rfind(shared.path() + "/hovrex-", 0), 0u);
        EXPECT_EQ(dir.back(), '/');
        EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(dir));
    }
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::is_empty(shared.path()));

    // An override (tests, a host with a folder of its own) wins and keeps its slash.
    setTemporaryDirectory("/work/tmp");
    // A missing slash is added and a present one is not doubled, so callers can append a file name
    // directly.
    EXPECT_EQ(temporaryDirectory(), "/work/tmp/");
    setTemporaryDirectory("/work/tmp/");
    EXPECT_EQ(temporaryDirectory() + "comment.caf", "/work/tmp/comment.caf");
    setTemporaryDirectory("");
}

// The macros, the runtime call and the project's version (which the package's version file
// carries) are one number.
TEST(VersionTest, MacrosAndRuntimeCallAgree) {
    const std::string fromMacros = std::to_string(HOVREX_VERSION_MAJOR) + "." + std::to_string(HOVREX_VERSION_MINOR) +
                                   "." + std::to_string(HOVREX_VERSION_PATCH);
    EXPECT_EQ(fromMacros, HOVREX_VERSION_STRING);
    EXPECT_STREQ(hovrexVersion(), HOVREX_VERSION_STRING);
}

TEST(LogTest, CaptureTakesEachLineAndNestsCleanly) {
    std::vector<std::string> custom;
    Log::setSink([&](const std::string& line) { custom.push_back(line); });
    {
        // While a capture lives, it takes the lines in place of the sink before it. The end of
        // inner gives them back to outer, and the end of outer back to custom, which therefore
        // sees only the last line.
        LogCapture outer;
        Log::write("#warning:recording is not editable");
        {
            LogCapture inner;
            Log::write("inner");
            EXPECT_EQ(inner.lines(), std::vector<std::string>{"inner"});
        }
        Log::write("outer again");
        EXPECT_EQ(outer.lines(),
                  (std::vector<std::string>{"#warning:recording is not editable", "outer again"}));
    }
    Log::write("custom");
    // The sink refers to a local vector, so it must be gone before this test returns.
    Log::setSink(nullptr);
    EXPECT_EQ(custom, std::vector<std::string>{"custom"});
}

TEST(ClassRegistryTest, LookupByName) {
    auto& registry = ClassRegistry::shared();
    // The registry is shared by the whole process and may hold entries from other tests.
    registry.reset();
    EXPECT_FALSE(classFromString("HovrexSocial"));
    auto social = std::make_shared<int>(1);
    registry.registerClass("HovrexSocial", social);
    EXPECT_EQ(classFromString("HovrexSocial"), social);
    EXPECT_FALSE(classFromString("Postlane"));
    // The name is compared with its case.
    EXPECT_FALSE(classFromString("hovrexsocial"));
    registry.unregisterClass("HovrexSocial");
    EXPECT_FALSE(classFromString("HovrexSocial"));
    registry.registerClass("Postlane", social);
    registry.reset();
    EXPECT_FALSE(classFromString("Postlane"));
    // Only the local pointer is left: neither unregisterClass nor reset leaves a reference behind.
    EXPECT_EQ(social.use_count(), 1);
}

}  // namespace

// A program is looked for as the shell would: each name through the whole PATH in order, empty
// entries and files that are not executable passed over.
TEST(ProcessInfoTest, ExecutablesAreFoundOnThePathInTheShellsOrder) {
    TempDir dir;
    const std::string a = dir.path() + "/a", b = dir.path() + "/b";
    auto program = [](const std::string& path) {
        std::ofstream(path) << "#!/bin/sh\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    };
    std::filesystem::create_directories(a);
    program(dir.write("b/browser", ""));
    program(a + "/browser-alias");
    // Has the right name in the earlier folder but no execute permission, so the search must go on
    // to b.
    dir.write("a/browser", "not executable");
    const char* saved = std::getenv("PATH");
    const std::string keep = saved ? saved : "";
    ::setenv("PATH", ("::" + a + ":" + b).c_str(), 1);
    // PATH starts with two empty entries, which are skipped. Names go before folders: "browser" is
    // tried in a and then in b before "browser-alias" is tried at all, so b/browser wins although
    // a holds the alias. The next line swaps the names and the result with them.
    EXPECT_EQ(fnd::ProcessInfo::executableOnPath({"browser", "browser-alias"}), b + "/browser");
    EXPECT_EQ(fnd::ProcessInfo::executableOnPath({"browser-alias", "browser"}), a + "/browser-alias");
    EXPECT_EQ(fnd::ProcessInfo::executableOnPath({"none"}), "");
    ::setenv("PATH", keep.c_str(), 1);
}

// A thread pinned to one CPU (as taskset pins a process) is told of that one CPU, whatever the
// machine has; an unpinned one of every CPU it may use.
TEST(ProcessInfoTest, ProcessorCountFollowsTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(fnd::ProcessInfo::activeProcessorCount(), CPU_COUNT(&all));
    int pinned = 0;
    // On Linux the mask belongs to a thread, so pinning a second one leaves the test's own thread
    // as it was.
    std::thread t([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        // Takes the first CPU this process may use, which need not be CPU 0.
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &one);
                break;
            }
        // If pinning is refused, pinned stays 0 and the check below fails instead of passing by
        // chance. The count must also be taken anew: the earlier call may have returned more.
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = fnd::ProcessInfo::activeProcessorCount();
    });
    t.join();
    EXPECT_EQ(pinned, 1);
}
