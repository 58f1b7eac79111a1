// What a file that cannot be read is told as: the containers that are read, and why this one
// is not among them.
#include "tests/foundation/TempDir.h"
#include "platform/media/MediaFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string writeScratch(const std::string& name, const std::string& bytes) {
    static const TempDir dir;  // one for the process, removed at its end
    return dir.write(name, bytes);
}

TEST(MediaFileErrors, SayWhichContainersAreReadAndWhyThisOneIsNot) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
        bool listsTheFormats = true;  // a damaged MP4 is of a read format
    };
    // A header and room for the probe to look past it.
    const std::string flv = std::string("FLV\x01\x05\x00\x00\x00\x09\x00\x00\x00\x00", 13) + std::string(200, '\0');
    const std::string ebml("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01\x42\xf2\x81\x04\x42\xf3\x81\x08"
                           "\x42\x82\x88matroska\x42\x87\x81\x04\x42\x85\x81\x02", 40);
    const Case cases[] = {
        {"clip.flv", flv, "(FLV"},
        {"clip.mkv", ebml, "(Matroska"},
        {"notes.mp4", "these are my notes, not a film\n", "not a video file"},
        {"cut.mp4", std::string("\0\0\0\x18" "ftypisom\0\0\x02\0isomiso2", 24), "damaged MP4/MOV", false},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(av::MediaFile::open(writeScratch(c.name, c.bytes), &error), nullptr) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(error.find("the containers read are MP4, MOV") != std::string::npos, c.listsTheFormats)
            << c.name << ": " << error;
    }
}

}  // namespace
