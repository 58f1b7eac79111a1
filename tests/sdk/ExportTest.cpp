// The edited clip: confirmModify's export of the trim with its commentary, checked by decoding the
// file it makes.
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MediaFile.h"
#include "programs/demo/game/SampleClip.h"
#include "sdk/export/ClipExporter.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/sdk/fixture/ChildProcess.h"
#include "tests/sdk/fixture/ExportProbe.h"
#include "tests/sdk/fixture/HostFixture.h"
#include "tests/sdk/fixture/SyncClip.h"
#include "tests/media/Mp4Boxes.h"

#include <sndfile.h>
#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <set>

namespace sdktest {
namespace {

namespace fs = std::filesystem;

std::string media(const std::string& name) { return std::string(HOVREX_MEDIA_CLIPS) + "/" + name; }

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A voice commentary as the recorder leaves it: CAF, mono float, a sine at `hz`.
void writeTone(const std::string& path, double seconds, double hz, int rate = 44100, float level = 0.5f) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_CAF | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> s(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = level * std::sin(2 * std::numbers::pi * hz * i / rate);
    sf_writef_float(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

struct Answer {
    std::string path, error;
};

class ExportTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        dir = scratch("export");
        store = sdk::RecordingStore::initWithDirectory(dir + "/store");
        ASSERT_TRUE(store);
    }
    std::shared_ptr<sdk::Recording> recordingOf(const std::string& source) {
        std::string error;
        clipPath = store->newClipFrom(source, &error);
        EXPECT_FALSE(clipPath.empty()) << error;
        auto r = store->recordingForClip(clipPath, &error);
        EXPECT_TRUE(r) << error;
        if (r) sdk::ShareSession::attach(r, {});
        return r;
    }
    // confirmModify, waited for (its answer comes from the export's thread).
    Answer confirm(sdk::Recording& r) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto answer = std::make_shared<Answer>();
        r.confirmModify([done, answer](std::string path, std::string error) {
            answer->path = std::move(path);
            answer->error = std::move(error);
            done->store(true);
            fnd::DispatchQueue::main().async([] {});  // wakes the waiting run loop
        });
        EXPECT_TRUE(runUntil([&] { return done->load(); }, 120));
        fnd::RunLoop::main().runPending();  // the hand-over to the main thread
        return *answer;
    }
    static double lengthOf(const std::string& path) {
        auto f = av::MediaFile::open(path, nullptr);
        return f ? f->duration().seconds() : -1;
    }

    std::string dir, clipPath;
    std::shared_ptr<sdk::RecordingStore> store;
};

TEST_F(ExportTest, TrimWithVoiceIsCutAtTheFrameAndMixed) {
    auto r = recordingOf(clip(8));
    const std::string original = bytesOf(clipPath);
    const std::string voice = dir + "/comment.caf";
    writeTone(voice, 1.0, 2000);  // shorter than the trim: silence after it
    r->trimFromTime(1.5, 4.0);
    r->setComment(HXECommentTypeAudio, voice);

    const Answer a = confirm(*r);
    ASSERT_TRUE(a.error.empty()) << a.error;
    ASSERT_EQ(a.path, r->exportPath());
    EXPECT_EQ(shareOf(r).editedClipPath(), a.path);
    EXPECT_EQ(bytesOf(clipPath), original);
    EXPECT_NEAR(lengthOf(a.path), 2.5, 1.0 / 30);

    // Index first; no temporary file left beside it.
    const auto boxes = ExportProbe::boxes(a.path);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov"), mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat);
    for (const auto& e : fs::directory_iterator(fs::path(a.path).parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();

    // The first picture is the one shown at 1.5 s, not the keyframe at 1 s decoding began from.
    const Picture first = ExportProbe::pictureAt(a.path, 0);
    const double atStart = ExportProbe::lumaDistance(first, ExportProbe::pictureAt(clipPath, 1.5));
    const double atKey = ExportProbe::lumaDistance(first, ExportProbe::pictureAt(clipPath, 1.0));
    const double nextFrame = ExportProbe::lumaDistance(first, ExportProbe::pictureAt(clipPath, 1.5 + 2.0 / 30));
    EXPECT_LT(atStart, 2.0);
    EXPECT_GT(atKey, atStart * 2);
    EXPECT_GT(nextFrame, atStart);

    // The voice is there for its second, then silence; the game plays on at half volume.
    const auto out = ExportProbe::sound(a.path), in = ExportProbe::sound(clipPath);
    ASSERT_GT(out.rate, 0);
    EXPECT_NEAR(ExportProbe::toneLevel(out, 2000, 0.1, 0.9), 0.5, 0.1);
    EXPECT_LT(ExportProbe::toneLevel(out, 2000, 1.1, 2.4), 0.01);
    EXPECT_NEAR(ExportProbe::rms(out, 1.1, 2.4) / ExportProbe::rms(in, 2.6, 3.9), 0.5, 0.1);
}

// A recording's sound stays with its pictures through the edit: a trim copied as it is and one
// encoded again with a voice over it, each event's click within a picture of its flash.
TEST_F(ExportTest, TheEditedClipKeepsItsSoundWithItsPictures) {
    const auto made = SyncClip::record(dir, 8, 0.5);
    ASSERT_FALSE(made.path.empty()) << made.error;
    const std::string voice = dir + "/comment.caf";
    writeTone(voice, 1.0, 300, 44100, 0.05);  // low and quiet: the clicks stay above it
    for (const bool withVoice : {false, true}) {
        SCOPED_TRACE(withVoice ? "encoded again with a voice" : "copied");
        auto r = recordingOf(made.path);
        r->trimFromTime(1.3, 6.2);
        if (withVoice) r->setComment(HXECommentTypeAudio, voice);
        const Answer a = confirm(*r);
        ASSERT_TRUE(a.error.empty()) << a.error;
        const auto offsets = SyncClip::offsets(a.path, made.events, 1.3, 6.1);
        ASSERT_GE(offsets.size(), 8u);
        for (double o : offsets) EXPECT_LE(std::abs(o), 1.0 / 60);
    }
}

// Trims of two seconds' length at 30 fps: sixty pictures whatever the start, the first one that
// shown at the trim start. Without commentary the clip's own pictures are kept past the first
// keyframe (1 s apart here), and so with a voice, whose sound alone is mixed again. Either file
// decodes clean.
TEST_F(ExportTest, TrimsKeepExactlyTheirFramesAndWithoutCommentaryCopyThem) {
    const std::string voice = dir + "/comment.caf";
    writeTone(voice, 2.0, 1000);
    struct Case {
        double start, end;
        bool comment;
        int minCopied;  // of the clip's packets found unchanged in the export
    } cases[] = {
        {1.51, 3.51, false, 30},  // head encoded to 2 s, 2..3 copied, the last group as it allows
        {2.0, 4.0, false, 60},    // on keyframes: every picture copied
        {1.51, 3.51, true, 30},   // a voice keeps the picture as the cut does
        {0.2, 0.9, false, 0},     // inside one group: nothing to copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << (c.comment ? " with a voice" : ""));
        auto r = recordingOf(clip(8));
        r->trimFromTime(c.start, c.end);
        if (c.comment) r->setComment(HXECommentTypeAudio, voice);
        const Answer a = confirm(*r);
        ASSERT_TRUE(a.error.empty()) << a.error;

        const auto pictures = ExportProbe::pictures(a.path);
        EXPECT_EQ(pictures.size(), static_cast<std::size_t>(std::lround((c.end - c.start) * 30)));
        ASSERT_FALSE(pictures.empty());
        EXPECT_LT(ExportProbe::lumaDistance(pictures.front(), ExportProbe::pictureAt(clipPath, c.start)), 2.0);
        EXPECT_LT(ExportProbe::lumaDistance(pictures.back(), ExportProbe::pictureAt(clipPath, c.end - 1.0 / 30)), 2.0);
        EXPECT_EQ(ExportProbe::decodeWarnings(a.path), 0);
        EXPECT_NEAR(lengthOf(a.path), c.end - c.start, 1.0 / 30);
        // The game's sound over the same span, copied or made again: as long as the trim, as loud.
        const auto out = ExportProbe::sound(a.path), in = ExportProbe::sound(clipPath);
        ASSERT_GT(out.rate, 0);
        EXPECT_NEAR(out.mono.size() / double(out.rate), c.end - c.start, 0.05);
        if (!c.comment) {
            EXPECT_NEAR(ExportProbe::rms(out, 0.1, 0.6) / ExportProbe::rms(in, c.start + 0.1, c.start + 0.6), 1.0, 0.1);
        }

        const auto source = ExportProbe::videoPackets(clipPath);
        const std::set<std::string> kept(source.begin(), source.end());
        int copied = 0;
        for (const auto& p : ExportProbe::videoPackets(a.path)) copied += kept.count(p) ? 1 : 0;
        EXPECT_GE(copied, c.minCopied);
        if (c.minCopied == 0) {
            EXPECT_EQ(copied, 0);
        }
    }
}

// The video packets of a file in decoding order: showing time and bytes.
struct SourcePacket {
    double time;
    std::string bytes;
};
std::vector<SourcePacket> packetsOf(const std::string& path) {
    std::vector<SourcePacket> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    while (vs >= 0 && pkt && av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == vs)
            out.push_back({pkt->pts * av_q2d(fmt->streams[vs]->time_base),
                           std::string(reinterpret_cast<const char*>(pkt->data), static_cast<std::size_t>(pkt->size))});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return out;
}

// The last group of a clip with reordered pictures (anchors 4 apart, keyframes every 2 s) is
// copied up to the last picture whose kept pictures need nothing shown after the trim's end;
// only the pictures after it are encoded again. Every picture from the first keyframe inside the
// trim is the clip's own except those few.
TEST_F(ExportTest, TheLastGroupWithReorderedPicturesIsCopiedUpToItsLastClosedPicture) {
    const std::string source = dir + "/reordered.mp4";
    demo::SampleClip::Options o;
    o.seconds = 6;
    o.width = 320;
    o.height = 180;
    o.keyframeEvery = 60;
    o.bFrames = 3;
    std::string error;
    ASSERT_TRUE(demo::SampleClip::make(source, o, &error)) << error;
    const auto packets = packetsOf(source);
    ASSERT_EQ(packets.size(), 180u);
    // An anchor is shown after everything decoded before it; take one in the last group's middle.
    double anchor = -1, shownMax = -1;
    for (const auto& p : packets) {
        if (p.time > shownMax && p.time >= 4.8 && anchor < 0) anchor = p.time;
        shownMax = std::max(shownMax, p.time);
    }
    ASSERT_GE(anchor, 4.8);
    ASSERT_LT(anchor, 5.5);
    const double frame = 1.0 / 30, start = 0.51;
    struct Case {
        const char* what;
        double end;
        int encodedAtEnd;  // pictures before the end encoded again
    } cases[] = {
        {"ending on an anchor", anchor + frame, 0},
        {"one picture after an anchor", anchor + 2 * frame, 1},
        {"two pictures after an anchor", anchor + 3 * frame, 2},
        {"at the clip's end", 6.0, 0},
    };
    const std::set<std::string> kept = [&] {
        std::set<std::string> k;
        for (const auto& p : packets) k.insert(p.bytes);
        return k;
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::ClipExporter::Request r;
        r.clip = source;
        r.hasTrim = true;
        r.trimStart = start;
        r.trimEnd = c.end;
        r.output = dir + "/reordered-cut.mp4";
        ASSERT_TRUE(sdk::ClipExporter::run(r, &error)) << error;

        const auto pictures = ExportProbe::pictures(r.output);
        const int due = static_cast<int>(std::lround((c.end - start) * 30));
        ASSERT_EQ(pictures.size(), static_cast<std::size_t>(due));
        EXPECT_LT(ExportProbe::lumaDistance(pictures.front(), ExportProbe::pictureAt(source, start)), 2.0);
        EXPECT_LT(ExportProbe::lumaDistance(pictures.back(), ExportProbe::pictureAt(source, c.end - frame)), 2.0);
        EXPECT_EQ(ExportProbe::decodeWarnings(r.output), 0);
        // From the keyframe at 2 s to the end every picture is copied but the few after the anchor.
        const int fromKeyframe = static_cast<int>(std::lround((c.end - 2.0) * 30));
        int copied = 0;
        for (const auto& p : ExportProbe::videoPackets(r.output)) copied += kept.count(p) ? 1 : 0;
        EXPECT_EQ(copied, fromKeyframe - c.encodedAtEnd);
    }
}

// The editor's OK sets the trim and the edited clip is made from then on, in the background: a
// trim changed again at once stops the first export (nothing of it is left) and makes the new
// one, which confirmModify then takes as it is rather than exporting again.
TEST_F(ExportTest, OKStartsTheExportAndATrimChangedAgainRestartsIt) {
    auto r = recordingOf(clip(8));
    r->trimFromTime(1.0, 3.0);
    r->trimFromTime(2.0, 5.0);
    sdk::ClipExporter::Request q;
    q.clip = r->path();
    q.hasTrim = true;
    q.trimStart = 2.0;
    q.trimEnd = 5.0;
    q.output = r->exportPath();
    const std::string key = sdk::ClipExporter::stateKey(q);
    ASSERT_TRUE(runUntil([&] { return sdk::ClipExporter::isExportFor(r->exportPath(), key); }, 120));
    struct stat made {};
    ASSERT_EQ(::stat(r->exportPath().c_str(), &made), 0);

    const Answer a = confirm(*r);
    ASSERT_TRUE(a.error.empty()) << a.error;
    EXPECT_EQ(a.path, r->exportPath());
    struct stat answered {};
    ASSERT_EQ(::stat(a.path.c_str(), &answered), 0);
    EXPECT_EQ(answered.st_ino, made.st_ino);  // taken as made, not written again
    EXPECT_EQ(answered.st_mtim.tv_nsec, made.st_mtim.tv_nsec);
    EXPECT_EQ(ExportProbe::pictures(a.path).size(), 90u);
    for (const auto& e : fs::directory_iterator(fs::path(a.path).parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

TEST_F(ExportTest, UnchangedEditsReuseTheExportAndChangesMakeANewOne) {
    auto r = recordingOf(clip(8));
    const std::string voice = dir + "/comment.caf";
    writeTone(voice, 3.0, 1000);
    r->trimFromTime(1.0, 3.0);
    r->setComment(HXECommentTypeAudio, voice);

    // Two calls in a row: the second waits for the first and takes its file.
    auto done = std::make_shared<std::atomic<int>>(0);
    std::string paths[2];
    for (auto& p : paths)
        r->confirmModify([done, &p](std::string path, std::string) {
            p = std::move(path);
            ++*done;
            fnd::DispatchQueue::main().async([] {});
        });
    ASSERT_TRUE(runUntil([&] { return done->load() == 2; }, 120));
    ASSERT_FALSE(paths[0].empty());
    EXPECT_EQ(paths[0], paths[1]);
    struct stat before {};
    ::stat(paths[0].c_str(), &before);

    const Answer again = confirm(*r);
    struct stat same {};
    ::stat(again.path.c_str(), &same);
    EXPECT_EQ(same.st_ino, before.st_ino);
    EXPECT_EQ(same.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    r->trimFromTime(2.0, 5.0);
    EXPECT_EQ(shareOf(r).editedClipPath(), clipPath);  // the export no longer matches
    const Answer changed = confirm(*r);
    ASSERT_TRUE(changed.error.empty()) << changed.error;
    EXPECT_NEAR(lengthOf(changed.path), 3.0, 1.0 / 30);
    EXPECT_EQ(shareOf(r).editedClipPath(), changed.path);

    // Without any edit the clip itself is the answer.
    auto plain = recordingOf(clip(2));
    EXPECT_EQ(confirm(*plain).path, plain->path());
}

TEST_F(ExportTest, FaceCommentaryIsAPictureInTheCornerWithItsSound) {
    auto r = recordingOf(clip(8));
    r->trimFromTime(1.0, 5.0);  // the 3 s face ends before the trim does
    r->setComment(HXECommentTypeVideo, media("face.mp4"));
    const Answer a = confirm(*r);
    ASSERT_TRUE(a.error.empty()) << a.error;
    EXPECT_NEAR(lengthOf(a.path), 4.0, 1.0 / 30);

    // 320 x 180: a 50 px square 3 px from the bottom-right corner, filled (the blue bands of
    // the portrait picture are cropped away).
    const Picture p = ExportProbe::pictureAt(a.path, 1.0);
    ASSERT_EQ(p.width, 320);
    for (auto [x, y] : {std::pair{292, 152}, {292, 129}, {292, 175}, {269, 152}, {315, 152}})
        EXPECT_GT(p.crAt(x, y), 200) << x << "," << y;
    EXPECT_LT(p.crAt(260, 152), 200);
    // Once the face ends, the corner shows the game again.
    EXPECT_LT(ExportProbe::pictureAt(a.path, 3.5).crAt(292, 152), 200);

    const auto out = ExportProbe::sound(a.path);
    EXPECT_NEAR(ExportProbe::toneLevel(out, 1000, 0.2, 2.8), 0.125, 0.03);  // the source's level
    EXPECT_LT(ExportProbe::toneLevel(out, 1000, 3.2, 3.9), 0.01);
}

// A camera at another rate than the game: the face's last picture starts before the clip's
// last one, and still shows there, since the commentary runs until then.
TEST_F(ExportTest, TheFacePictureLastsToTheEndOfTheFaceCommentary) {
    const std::string face = dir + "/face25.mp4";
    int status = -1;
    sdktest::ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x64:r=25:d=2",
                                "-f", "lavfi", "-i", "sine=f=1000:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                "-c:a", "aac", "-shortest", face}, &status);
    if (status != 0) GTEST_SKIP() << "no ffmpeg program to make the 25 fps face with";
    auto r = recordingOf(clip(8));
    r->trimFromTime(0.0, 2.0);
    r->setComment(HXECommentTypeVideo, face);
    const Answer a = confirm(*r);
    ASSERT_TRUE(a.error.empty()) << a.error;
    const auto last = ExportProbe::pictures(a.path, 1.9);
    ASSERT_FALSE(last.empty());
    for (const auto& p : last) EXPECT_GT(p.crAt(292, 152), 200);  // the face's red in every one
}

// 4:2:0 has no odd sides: a clip made elsewhere at 161 x 91 comes out at 160 x 90, with or
// without a face over it, instead of failing to open the encoder.
TEST_F(ExportTest, AnOddSizedClipLosesItsLastRowAndColumn) {
    const std::string odd = dir + "/odd.mp4";
    int status = -1;
    sdktest::ChildProcess::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=161x91:r=24:d=3",
                                "-c:v", "libx264", "-pix_fmt", "yuv444p", odd}, &status);
    if (status != 0) GTEST_SKIP() << "no ffmpeg program to make the odd-sized clip with";
    for (const bool face : {false, true}) {
        SCOPED_TRACE(face ? "with a face" : "trimmed only");
        auto r = recordingOf(odd);
        r->trimFromTime(0.5, 2.5);
        if (face) r->setComment(HXECommentTypeVideo, media("face.mp4"));
        const Answer a = confirm(*r);
        ASSERT_TRUE(a.error.empty()) << a.error;
        auto file = av::MediaFile::open(a.path, nullptr);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->width(), 160);
        EXPECT_EQ(file->height(), 90);
        EXPECT_NEAR(lengthOf(a.path), 2.0, 1.0 / 24 + 1e-6);
    }
}

TEST_F(ExportTest, ClipWithoutSoundGetsTheVoiceAndARotatedClipComesOutUpright) {
    const std::string voice = dir + "/comment.caf";
    writeTone(voice, 5.0, 1500, 48000);  // longer than the trim: cut
    auto silent = recordingOf(media("silent.mp4"));
    silent->trimFromTime(0.5, 2.5);
    silent->setComment(HXECommentTypeAudio, voice);
    const Answer a = confirm(*silent);
    ASSERT_TRUE(a.error.empty()) << a.error;
    const auto out = ExportProbe::sound(a.path);
    ASSERT_GT(out.rate, 0);
    EXPECT_NEAR(out.mono.size() / double(out.rate), 2.0, 0.05);
    EXPECT_NEAR(ExportProbe::toneLevel(out, 1500, 0.1, 1.9), 0.5, 0.1);

    // Stored with a 90 degree clockwise display turn: the export's pixels are turned instead,
    // with no matrix left, so the stored white top-left quadrant shows at the top right.
    auto turned = recordingOf(media("rot90.mp4"));
    turned->trimFromTime(0.2, 0.8);
    const Answer b = confirm(*turned);
    ASSERT_TRUE(b.error.empty()) << b.error;
    auto file = av::MediaFile::open(b.path, nullptr);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->rotation(), 0);
    EXPECT_EQ(file->width(), 90);
    EXPECT_EQ(file->height(), 160);
    const Picture p = ExportProbe::pictureAt(b.path, 0);
    const Picture up = ExportProbe::pictureAt(media("upright.mp4"), 0);
    ASSERT_EQ(up.width, 160);
    // Upright picture of the stored one, turned clockwise: stored (x, y) shows at (h-1-y, x).
    EXPECT_NEAR(p.lumaAt(90 - 1 - 20, 40), up.lumaAt(40, 20), 30);
    EXPECT_NEAR(p.lumaAt(90 - 1 - 70, 120), up.lumaAt(120, 70), 30);
}

TEST_F(ExportTest, DamagedClipOrMissingCommentaryFailsThroughTheCallback) {
    auto r = recordingOf(clip(2));
    r->trimFromTime(0.5, 1.5);
    // A commentary whose recorder never wrote its file.
    r->setComment(HXECommentTypeAudio, dir + "/gone.caf");
    const std::string gone = r->commentPath();
    Answer a;
    {
        fnd::LogCapture log;
        a = confirm(*r);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(gone), std::string::npos) << log.lines()[0];
    }
    EXPECT_TRUE(a.path.empty());
    EXPECT_NE(a.error.find(gone), std::string::npos) << a.error;
    EXPECT_EQ(shareOf(r).editedClipPath(), clipPath);

    r->removeComment();
    const std::string good = confirm(*r).path;
    ASSERT_FALSE(good.empty());
    // The clip is damaged after the export was made: the old export is not handed out.
    fs::copy_file(media("truncated.mp4"), clipPath, fs::copy_options::overwrite_existing);
    r->trimFromTime(0.5, 1.0);
    a = confirm(*r);
    EXPECT_TRUE(a.path.empty());
    EXPECT_FALSE(a.error.empty());
    EXPECT_EQ(shareOf(r).editedClipPath(), clipPath);
    for (const auto& e : fs::directory_iterator(fs::path(good).parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

// A clip cut short after it was opened: the export stops at its open with the reason, which the
// recording keeps for whoever waits on it (the demo), rather than leaving them to time out.
TEST_F(ExportTest, AClipCutShortAfterItOpenedFailsAtOnceWithItsReason) {
    auto r = recordingOf(clip(2));
    r->trimFromTime(0.5, 1.5);
    fs::copy_file(media("truncated_index_first.mp4"), clipPath, fs::copy_options::overwrite_existing);
    const Answer a = confirm(*r);
    EXPECT_TRUE(a.path.empty());
    EXPECT_NE(a.error.find("samples lie past the end of the file"), std::string::npos) << a.error;
    fnd::RunLoop::main().runPending();
    EXPECT_FALSE(shareOf(r).isExporting());
    EXPECT_NE(shareOf(r).exportFailure().find("samples lie past the end of the file"), std::string::npos) << shareOf(r).exportFailure();
}

// A damaged clip whose pictures claim to last 1024 s each: a short trim of it either exports
// within its length or fails with the reason; never a file longer than the trim, never an
// empty one called done.
TEST_F(ExportTest, AnExportOfADamagedClipNeverOutlastsItsTrim) {
    std::string bytes = mp4::readAll(clip(2));
    const auto stts = mp4::find(bytes, {"moov", "trak", "mdia", "minf", "stbl", "stts"});
    const auto mdhd = mp4::find(bytes, {"moov", "trak", "mdia", "mdhd"});
    ASSERT_FALSE(stts.empty() || mdhd.empty());
    const std::uint32_t timescale = mp4::be32(bytes, mdhd.back() + 20);
    mp4::put32(bytes, stts.back() + 20, 1024 * timescale);
    const std::string damaged = dir + "/damaged.mp4";
    std::ofstream(damaged, std::ios::binary) << bytes;
    for (const bool keepPictures : {true, false}) {
        SCOPED_TRACE(keepPictures ? "cut" : "encoded again");
        sdk::ClipExporter::Request request;
        request.clip = damaged;
        request.hasTrim = true;
        request.trimStart = 0;
        request.trimEnd = 0.3;
        request.keepPictures = keepPictures;
        request.output = dir + "/edited.mp4";
        std::string error;
        if (sdk::ClipExporter::run(request, &error)) {
            const double length = lengthOf(request.output);
            EXPECT_GT(length, 0);
            EXPECT_LE(length, 0.3 + 1.0);
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_FALSE(fs::exists(request.output));
        }
        fs::remove(request.output);
    }
}

TEST_F(ExportTest, ALoudVoiceOverTheGameIsLimitedNotClipped) {
    auto r = recordingOf(clip(2));
    writeTone(dir + "/loud.caf", 2.0, 700, 44100, 0.98f);  // with the game it passes full scale
    r->trimFromTime(0.0, 2.0);
    r->setComment(HXECommentTypeAudio, dir + "/loud.caf");
    const Answer a = confirm(*r);
    ASSERT_TRUE(a.error.empty()) << a.error;
    const auto out = ExportProbe::sound(a.path);
    ASSERT_FALSE(out.mono.empty());
    float peak = 0;
    for (float v : out.mono) peak = std::max(peak, std::abs(v));
    EXPECT_LT(peak, 1.0f);
    EXPECT_GT(ExportProbe::toneLevel(out, 700, 0.2, 1.8), 0.8);
}

TEST_F(ExportTest, ARecordingLetGoMidExportStopsItAndStillAnswers) {
    auto r = recordingOf(clip(8));
    r->trimFromTime(0.0, 8.0);
    r->setComment(HXECommentTypeAudio, dir + "/none.caf");
    writeTone(dir + "/none.caf", 8.0, 500);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    r->confirmModify([answered](std::string, std::string) { answered->store(true); });
    const std::string output = r->exportPath();
    r.reset();  // stops the export and waits for its worker
    EXPECT_TRUE(answered->load());
    // Either it finished first or nothing was left: never a half file.
    if (fs::exists(output)) {
        EXPECT_NEAR(lengthOf(output), 8.0, 1.0 / 30);
    }
    for (const auto& e : fs::directory_iterator(fs::path(output).parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
    fnd::RunLoop::main().runPending();
}

}  // namespace
}  // namespace sdktest
