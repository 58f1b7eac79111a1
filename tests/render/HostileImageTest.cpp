// Hostile JPEGs, made here from a real one by a few edits: each gives no image within a loose
// ceiling, however long libjpeg would otherwise work on it.
#include "platform/ui/Image.h"
#include "tests/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A noisy progressive picture, so that its scans hold real data.
std::vector<std::uint8_t> progressiveNoise(int w, int h) {
    std::mt19937 gen(7);
    return fixtures::jpegFrom(w, h, true, [&](std::vector<std::uint8_t>& row) {
        for (auto& v : row) v = std::uint8_t(gen());
    });
}

// The last scan (from its SOS marker to the end marker) repeated `times` more.
std::vector<std::uint8_t> withRepeatedLastScan(std::vector<std::uint8_t> jpg, int times) {
    std::size_t sos = 0;
    for (std::size_t i = 2; i + 1 < jpg.size(); ++i)
        if (jpg[i] == 0xff && jpg[i + 1] == 0xda) sos = i;
    const std::vector<std::uint8_t> scan(jpg.begin() + long(sos), jpg.end() - 2);
    jpg.resize(jpg.size() - 2);
    for (int k = 0; k < times; ++k) jpg.insert(jpg.end(), scan.begin(), scan.end());
    jpg.push_back(0xff);
    jpg.push_back(0xd9);
    return jpg;
}

TEST(HostileImage, JpegsThatWouldCostFarMoreThanTheyWeighAreRefused) {
    auto halfWithEnd = progressiveNoise(64, 64);
    halfWithEnd.resize(halfWithEnd.size() / 2);
    halfWithEnd.push_back(0xff);
    halfWithEnd.push_back(0xd9);
    auto baselineHalf = fixtures::jpegOf(64, 64, 10, 200, 30);
    baselineHalf.resize(baselineHalf.size() / 2);
    baselineHalf.push_back(0xff);
    baselineHalf.push_back(0xd9);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"30000x3333 declared in a tiny file", fixtures::jpegClaiming(30000, 3333)},
        {"half a progressive JPEG and an end marker", halfWithEnd},
        {"half a baseline JPEG and an end marker", baselineHalf},
        {"a scan repeated 400 times", withRepeatedLastScan(progressiveNoise(512, 512), 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ui::Image::imageWithData(c.bytes.data(), c.bytes.size(), 1), nullptr);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
    }
    // What they were made from still decodes.
    const auto whole = progressiveNoise(512, 512);
    EXPECT_NE(ui::Image::imageWithData(whole.data(), whole.size(), 1), nullptr);
}

// The work a progressive file costs is its scans times its pixels: a valid 4096x4096 picture
// sent one coefficient a scan (192 scans, fewer than the most allowed) is refused at the cap;
// the same picture in libjpeg's usual ten scans decodes.
TEST(HostileImage, AProgressiveJpegIsBoundedByScansTimesPixels) {
    int y = 0;
    auto gradient = [&](std::vector<std::uint8_t>& row) {
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = std::uint8_t((x / 3 + y) >> 4);
        ++y;
    };
    const auto usual = fixtures::jpegFrom(4096, 4096, true, gradient);
    EXPECT_NE(ui::Image::imageWithData(usual.data(), usual.size(), 1), nullptr);
    std::vector<jpeg_scan_info> scans;
    for (int comp = 0; comp < 3; ++comp) {
        scans.push_back({1, {comp, 0, 0, 0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) scans.push_back({1, {comp, 0, 0, 0}, k, k, 0, 0});
    }
    y = 0;
    const auto slow = fixtures::jpegFrom(4096, 4096, true, gradient, scans);
    std::vector<std::string> lines;
    fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(ui::Image::imageWithData(slow.data(), slow.size(), 1), nullptr);
    fnd::Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("more work than allowed"), std::string::npos) << lines[0];
}

// A file refused for what it holds is refused once a run: asked for again unchanged, it gives
// no image and no further line without being decoded again; once it changes, it is read anew.
TEST(HostileImage, ARefusedFileIsRememberedUntilItChanges) {
    char tmpl[] = "/tmp/hovrex-image-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string path = std::string(tmpl) + "/avatar.jpg";
    auto write = [&](const std::vector<std::uint8_t>& bytes) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write(fixtures::jpegClaiming(30000, 3333));
    std::vector<std::string> lines;
    fnd::Log::setSink([&](const std::string& line) { lines.push_back(line); });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ui::Image::imageWithContentsOfFile(path), nullptr);
    EXPECT_EQ(lines.size(), 1u);
    write(fixtures::jpegOf(16, 16, 200, 100, 50));
    EXPECT_NE(ui::Image::imageWithContentsOfFile(path), nullptr);
    fnd::Log::setSink({});
    ::unlink(path.c_str());
    ::rmdir(tmpl);
}

// The signature and IHDR of a 4x4 PNG, then one chunk of `type` that claims `claimed` bytes but
// holds only `body`: 60 bytes in all for a 19-byte body.
std::vector<std::uint8_t> pngWithLyingChunk(const char* type, std::uint32_t claimed, const std::string& body) {
    auto bytes = fixtures::pngOf(4, 4, 0xff102030);
    bytes.resize(33);
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(claimed >> (24 - 8 * i)));
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A tiny JPEG whose first marker after SOI is an APP1 claiming its largest length.
std::vector<std::uint8_t> jpegWithLyingMarker() {
    auto real = fixtures::jpegOf(16, 16, 10, 20, 30);
    std::vector<std::uint8_t> bytes(real.begin(), real.begin() + 2);
    const std::uint8_t app1[] = {0xff, 0xe1, 0xff, 0xff, 'E', 'x', 'i', 'f', 0, 0};
    bytes.insert(bytes.end(), std::begin(app1), std::end(app1));
    bytes.insert(bytes.end(), real.begin() + 2, real.end());
    bytes.resize(60);
    return bytes;
}

std::int64_t peakRssKb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Each tiny file gives no image with its reason, having cost little memory (the process's peak
// barely moves) and little CPU time.
TEST(HostileImage, TinyFilesThatClaimMuchGiveTheirReasonCheaply) {
    const std::string text = "Comment" + std::string(1, '\0') + "hello world";
    ASSERT_EQ(pngWithLyingChunk("tEXt", 1600000000u, text).size(), 60u);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"a tEXt chunk claiming 1.6 GB", pngWithLyingChunk("tEXt", 1600000000u, text),
         "tEXt chunk claims 1600000000 bytes"},
        {"a zTXt chunk claiming 1.6 GB", pngWithLyingChunk("zTXt", 1600000000u, text),
         "zTXt chunk claims 1600000000 bytes"},
        {"100 megapixels declared over a few bytes of image data", fixtures::pngClaiming(10000, 10000),
         "PNG of 10000x10000 with only"},
        {"an APP1 marker claiming 64 KB", jpegWithLyingMarker(), "truncated JPEG"},
    };
    const std::int64_t before = peakRssKb();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fnd::LogCapture log;
        const double cpu = threadCpuSeconds();
        EXPECT_EQ(ui::Image::imageWithData(c.bytes.data(), c.bytes.size(), 1), nullptr);
        EXPECT_LT(threadCpuSeconds() - cpu, 1.0);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
    }
    EXPECT_LT(peakRssKb() - before, 16 * 1024);
}

// Text is skipped unread whatever its size; the picture around it decodes.
TEST(HostileImage, LargeTextChunksAreSkippedAndThePictureStillDecodes) {
    auto png = fixtures::pngOf(8, 8, 0xff336699);
    const std::string body = "Comment" + std::string(1, '\0') + std::string(3 << 20, 'x');
    std::vector<std::uint8_t> chunk;
    for (int i = 0; i < 4; ++i) chunk.push_back(std::uint8_t(body.size() >> (24 - 8 * i)));
    chunk.insert(chunk.end(), {'t', 'E', 'X', 't'});
    chunk.insert(chunk.end(), body.begin(), body.end());
    const std::uint32_t crc = fixtures::crc32(chunk.data() + 4, chunk.size() - 4);
    for (int i = 0; i < 4; ++i) chunk.push_back(std::uint8_t(crc >> (24 - 8 * i)));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    auto image = ui::Image::imageWithData(png.data(), png.size(), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelAt(3, 3), 0xff336699u);
}

TEST(HostileImage, FilesThatAreNotRegularGiveNoImageAndDoNotBlock) {
    char tmpl[] = "/tmp/hovrex-image-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string dir = tmpl, fifo = dir + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ui::Image::imageWithContentsOfFile(fifo), nullptr);  // no writer: would block
    EXPECT_EQ(ui::Image::imageWithContentsOfFile(dir), nullptr);
    ::unlink(fifo.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
