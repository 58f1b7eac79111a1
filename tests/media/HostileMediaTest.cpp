// Hostile media files, each made from a real clip by a few edits: every one ends in a clean
// error within a loose ceiling (the exact costs are the benchmarks' business).
#include "platform/media/AudioPlayer.h"
#include "platform/media/MediaFile.h"
#include "tests/media/ClipFixture.h"
#include "tests/foundation/TempDir.h"
#include "tests/media/Mp4Boxes.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder for each call, inside one for the process that goes at its end.
std::string scratch() {
    static const TempDir dir;
    std::string tmpl = dir.path() + "/XXXXXX";
    return ::mkdtemp(tmpl.data()) ? tmpl : dir.path();
}

TEST(HostileMedia, FilesThatDeclareMoreThanTheyHoldAreRefusedQuickly) {
    const std::string dir = scratch();
    const std::string real = mp4::readAll(mediatest::clip("s30.mp4"));
    ASSERT_FALSE(real.empty());
    const std::string fragment =
        mp4::box("ftyp", "isom" + mp4::u32(0) + "isom") +
        mp4::box("moof", mp4::box("traf", mp4::box("trun", mp4::u32(0) + mp4::u32(0x7fffffff))));
    struct Case {
        const char* name;
        std::function<std::string()> make;  // the file's path
        const char* error;
    };
    auto write = [&](const char* name, const std::string& bytes) {
        mp4::writeAll(dir + "/" + name, bytes);
        return dir + "/" + name;
    };
    // A fragment whose run of five 1000-byte samples starts in a 100-byte media box.
    const std::string traf = mp4::box("traf", mp4::box("tfhd", mp4::u32(0x020010) + mp4::u32(1) + mp4::u32(1000)) +
                                                  mp4::box("trun", mp4::u32(0x000001) + mp4::u32(5) + mp4::u32(0)));
    std::string moof = mp4::box("moof", mp4::box("mfhd", mp4::u32(0) + mp4::u32(1)) + traf);
    mp4::put32(moof, moof.size() - 4, std::uint32_t(moof.size() + 8));  // the run's data offset
    const std::string shortRun = mp4::box("ftyp", "isom" + mp4::u32(0) + "isom") + moof +
                                 mp4::box("mdat", std::string(100, '\0'));
    // The last chunk of the first track moved past the end of the file.
    std::string farChunk = real;
    if (auto at = mp4::find(farChunk, {"moov", "trak", "mdia", "minf", "stbl", "stco"}); !at.empty())
        mp4::put32(farChunk, at.back() + 16 + 4 * (mp4::be32(farChunk, at.back() + 12) - 1), 0x7fff0000u);
    const std::vector<Case> cases = {
        {"the first half of a clip indexed at its start", [] { return mediatest::clip("truncated_index_first.mp4"); },
         "of the video track's 900 samples lie past the end of the file"},
        {"a chunk placed past the end", [&] { return write("far.mp4", farChunk); }, "samples lie past the end of the file"},
        {"a fragment run past its data", [&] { return write("short-run.mp4", shortRun); },
         "5 of track ID 1's 5 fragment samples lie past the end"},
        {"60 million constant-size samples", [&] { return write("many.mp4", mp4::declaringSamples(real, 1000, 60000000)); }, "samples"},
        {"a fragment run of 2^31 samples", [&] { return write("run.mp4", fragment); }, "fragment samples"},
        {"a FIFO", [&] { ::mkfifo((dir + "/fifo.mp4").c_str(), 0600); return dir + "/fifo.mp4"; }, "not a regular file"},
        {"a folder", [&] { fs::create_directories(dir + "/folder.mp4"); return dir + "/folder.mp4"; }, "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        const auto t0 = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_EQ(av::MediaFile::open(path, &error), nullptr);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The honest clip still opens.
    EXPECT_NE(av::MediaFile::open(write("real.mp4", real)), nullptr);
    fs::remove_all(dir);
}

// A FLAC header may claim any length: 2^24 frames of 8 channels would be 256 MB of samples
// from a file of a few kilobytes.
TEST(HostileMedia, SoundClaimingMoreThanItsFileHoldsIsRefused) {
    const std::string dir = scratch();
    const std::string path = dir + "/claim.flac";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 8;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    std::vector<short> silence(4096 * 8, 0);
    sf_writef_short(f, silence.data(), 4096);
    sf_close(f);
    std::string bytes = mp4::readAll(path);
    ASSERT_GT(bytes.size(), 26u);
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    // STREAMINFO's 36-bit total: the low nibble of byte 21 and bytes 22..25.
    bytes[21] = char(bytes[21] & 0xF0);
    mp4::put32(bytes, 22, 1u << 24);
    mp4::writeAll(path, bytes);

    std::string error;
    EXPECT_EQ(av::AudioPlayer::initWithContentsOfURL(fnd::Url::fileURLWithPath(path), &error), nullptr);
    EXPECT_NE(error.find("longer than its file"), std::string::npos) << error;
    fs::remove_all(dir);
}

}  // namespace
