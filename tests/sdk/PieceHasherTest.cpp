#include "sdk/upload/PieceHasher.h"
#include "sdk/upload/TusChecksum.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using sdk::PieceHasher;

class PieceHashing : public ::testing::Test {
protected:
    void SetUp() override {
        path = testhost::TestPaths::scratchDir() + "/pieces-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::mt19937 random(3);
        bytes.resize(3 * (1 << 20) + 123);
        for (auto& ch : bytes) ch = static_cast<char>(random());
        std::ofstream(path, std::ios::binary) << bytes;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        ::close(fd);
        fs::remove(path);
    }
    std::string sha1Of(std::int64_t at, std::int64_t size) const {
        auto sum = sdk::TusChecksum::make("sha1");
        sum->add(bytes.data() + at, static_cast<std::size_t>(size));
        return sum->header();
    }
    std::string path, bytes;
    int fd = -1;
    std::atomic<bool> stop{false};
};

// Whatever the pace of the taking, the pieces follow on from each other to the end, none
// larger than asked, each with the checksum of exactly its bytes.
TEST_F(PieceHashing, PiecesTileTheFileEachWithItsOwnChecksum) {
    const std::int64_t end = static_cast<std::int64_t>(bytes.size());
    for (const std::int64_t from : {std::int64_t(0), std::int64_t(100)}) {
        for (const std::int64_t maxPiece : {std::int64_t(1) << 20, end * 2}) {
            SCOPED_TRACE(std::to_string(from) + " " + std::to_string(maxPiece));
            PieceHasher hasher(fd, from, end, maxPiece, 2 << 20, stop);
            std::int64_t at = from;
            for (PieceHasher::Piece p = hasher.next(); p.size > 0; p = hasher.next()) {
                ASSERT_EQ(p.at, at);
                ASSERT_LE(p.size, maxPiece);
                ASSERT_EQ(p.checksum, sha1Of(p.at, p.size));
                at += p.size;
                EXPECT_EQ(hasher.at(), at);
            }
            EXPECT_EQ(at, end);
        }
    }
}

// A clip that is shorter than its upload's length never gets a checksum of fewer bytes, a stop
// ends the hashing (none after it), and a hasher far ahead of a sender that never comes ends
// with its owner.
TEST_F(PieceHashing, AShortFileOrAStopGivesNoChecksumAndNothingHangs) {
    const std::int64_t end = static_cast<std::int64_t>(bytes.size());
    {
        PieceHasher hasher(fd, 0, end + 4096, 1 << 20, 2 << 20, stop);
        PieceHasher::Piece p;
        for (p = hasher.next(); !p.checksum.empty(); p = hasher.next()) {
            ASSERT_LE(p.at + p.size, end);
            ASSERT_EQ(p.checksum, sha1Of(p.at, p.size));
        }
        EXPECT_GT(p.size, 0);  // the piece past the end comes without a checksum
    }
    {
        PieceHasher hasher(fd, 0, end, PieceHasher::kBlockBytes, PieceHasher::kBlockBytes, stop);
        ASSERT_FALSE(hasher.next().checksum.empty());
        stop = true;
        // What was made before the stop may still come, then nothing.
        PieceHasher::Piece p;
        int made = 0;
        for (p = hasher.next(); !p.checksum.empty(); p = hasher.next()) ++made;
        EXPECT_LE(made, 2);
        EXPECT_GT(p.size, 0);
    }
    stop = false;
    PieceHasher idle(fd, 0, end, PieceHasher::kBlockBytes, PieceHasher::kBlockBytes, stop);
}

}  // namespace
