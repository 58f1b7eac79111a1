// Hostile JPEGs, made here from a real one by a few edits: each gives no image within a loose
// ceiling, however long libjpeg would otherwise work on it.
#include "platform/ui/Image.h"
#include "tests/render/ImageFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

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
