// A game that draws with GL records what it drew: the pictures handed in are its frames pixel
// for pixel (top row first, sRGB values as stored, multisampled frames resolved), a resized
// drawable keeps the recording's size, the game's GL state is left alone, and no frame is read
// back in the call that captured it.
#include "host/Hovrex.h"
#include "platform/foundation/RunLoop.h"
#include "sdk/gl/GlCapture.h"
#include "sdk/gl/HeadlessGl.h"
#include "sdk/store/Recording.h"
#include "sdk/store/RecordingStore.h"
#include "tests/gl/GlScene.h"
#include "tests/sdk/fixture/ExportProbe.h"
#include "tests/sdk/fixture/HostFixture.h"

#include <cstdlib>
#include <vector>

namespace {

using gltest::GlScene;
using gltest::Rgb;

struct Picture {
    int width = 0, height = 0;
    double time = 0;
    std::vector<std::uint8_t> rgba;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
};

// The pictures a capture hands in, kept.
struct Kept {
    std::vector<Picture> pictures;
    bool recording = true, takes = true;
    void attach(sdk::GlCapture& c) {
        c.setSink(
            [this](const std::uint8_t* rgba, int stride, int w, int h, double t) {
                if (!takes) return false;
                Picture p{w, h, t, {}};
                for (int y = 0; y < h; ++y) p.rgba.insert(p.rgba.end(), rgba + y * stride, rgba + y * stride + w * 4);
                pictures.push_back(std::move(p));
                return true;
            },
            [this] { return recording; });
    }
};

std::unique_ptr<sdk::HeadlessGl> headless(sdk::HeadlessGl::Options o) {
    std::string error;
    auto gl = sdk::HeadlessGl::create(o, &error);
    EXPECT_TRUE(gl) << error;
    return gl;
}

// Pixels that differ from the scene by more than `tolerance` in a channel.
int mismatches(const Picture& p, int tolerance) {
    int bad = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb got = p.at(x, y), want = GlScene::expected(p.width, p.height, x, y);
            for (int c = 0; c < 3; ++c) bad += std::abs(got[c] - want[c]) > tolerance ? 1 : 0;
        }
    return bad;
}

class GlCaptureTest : public sdktest::HostTest {
protected:
    // A headless drawable and a capture into `kept`; false (the test failed) when GL is missing.
    bool open(sdk::HeadlessGl::Options o, sdk::GlCapture::Options c = {}) {
        gl = headless(o);
        std::string error;
        capture = gl ? sdk::GlCapture::create(c, &error) : nullptr;
        EXPECT_TRUE(!gl || capture) << error;
        if (capture) kept.attach(*capture);
        return capture != nullptr;
    }
    std::unique_ptr<sdk::HeadlessGl> gl;
    std::unique_ptr<sdk::GlCapture> capture;
    Kept kept;
};

TEST_F(GlCaptureTest, TheHandedPictureIsTheFrameTheGameDrew) {
    struct Case {
        const char* name;
        bool srgb;
        int samples;
        int tolerance;  // the sRGB encoding of a cleared value may round either way
    };
    for (bool offThread : {true, false})
    for (const Case& k : {Case{"plain", false, 0, 0}, Case{"sRGB", true, 0, 1}, Case{"multisampled", false, 4, 0}}) {
        SCOPED_TRACE(std::string(k.name) + (offThread ? ", reader thread" : ", game's thread"));
        capture.reset();
        kept.pictures.clear();
        if (!open({.width = 64, .height = 36, .srgb = k.srgb, .samples = k.samples}, {.offThread = offThread})) return;
        EXPECT_EQ(capture->readsOffThread(), offThread);
        GlScene::draw(*gl, k.srgb);
        capture->captureFrame(64, 36, 1.5, gl->framebuffer());
        capture->finish();
        glDisable(GL_FRAMEBUFFER_SRGB);
        ASSERT_EQ(kept.pictures.size(), 1u);
        const Picture& p = kept.pictures[0];
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 36);
        EXPECT_EQ(p.time, 1.5);
        EXPECT_EQ(mismatches(p, k.tolerance), 0);
        // Top row first: the red block is at the top left, the white pixel near the bottom.
        EXPECT_EQ(p.at(0, 0), GlScene::kRed);
        EXPECT_EQ(p.at(5, 30), GlScene::kWhite);
    }
}

// Both ways of reading back: on the capture's reader thread, and on the game's thread from
// pixel buffers once their fences have signalled.
TEST_F(GlCaptureTest, NoFrameIsReadBackInTheCallThatCapturedIt) {
    for (bool offThread : {true, false}) {
        SCOPED_TRACE(offThread ? "reader thread" : "game's thread");
        capture.reset();
        kept = Kept{};
        if (!open({.width = 64, .height = 36}, {.buffers = 3, .offThread = offThread})) return;
        EXPECT_EQ(capture->readsOffThread(), offThread);
        for (int i = 0; i < 10; ++i) {
            GlScene::draw(*gl, false);
            capture->captureFrame(64, 36, i / 60.0, gl->framebuffer());
            // The frame just captured is still in flight; earlier ones come in once read.
            EXPECT_LE(static_cast<int>(kept.pictures.size()), i);
            EXPECT_GE(capture->inFlight(), 1);
            EXPECT_EQ(capture->stats().waits, 0);
        }
        capture->finish();
        EXPECT_EQ(capture->inFlight(), 0);
        EXPECT_GE(capture->stats().waits, 1);
        // A frame that found every buffer in flight was skipped, never waited for; the first
        // three always find room.
        const auto s = capture->stats();
        EXPECT_EQ(s.captured + s.skippedBusy, 10);
        EXPECT_EQ(s.handedIn, s.captured);
        EXPECT_EQ(static_cast<std::int64_t>(kept.pictures.size()), s.handedIn);
        EXPECT_GE(kept.pictures.size(), 3u);
        for (std::size_t i = 1; i < kept.pictures.size(); ++i) EXPECT_GT(kept.pictures[i].time, kept.pictures[i - 1].time);
        EXPECT_EQ(mismatches(kept.pictures.back(), 0), 0);
        // A refusing host: counted, and the capture goes on.
        const std::size_t had = kept.pictures.size();
        kept.takes = false;
        capture->captureFrame(64, 36, 1, gl->framebuffer());
        capture->finish();
        EXPECT_EQ(capture->stats().refused, 1);
        // The recording ends with a frame in flight: it is let go, not handed in after the end.
        kept.takes = true;
        capture->captureFrame(64, 36, 2, gl->framebuffer());
        kept.recording = false;
        capture->captureFrame(64, 36, 3, gl->framebuffer());
        EXPECT_EQ(capture->inFlight(), 0);
        EXPECT_EQ(capture->stats().dropped, 1);
        EXPECT_EQ(kept.pictures.size(), had);
    }
}

TEST_F(GlCaptureTest, AResizedDrawableIsFittedIntoTheRecordingsSize) {
    if (!open({.width = 64, .height = 36}, {.buffers = 2})) return;
    auto frame = [&](int w, int h) {
        gl->resize(w, h);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        capture->captureFrame(w, h, 0, gl->framebuffer());
        capture->finish();
        return kept.pictures.back();
    };
    frame(64, 36);
    // A square drawable in a 64 x 36 recording: scaled to 36 x 36, centred, black beside it.
    const Picture square = frame(36, 36);
    ASSERT_EQ(square.width, 64);
    ASSERT_EQ(square.height, 36);
    for (int x : {0, 13, 50, 63}) EXPECT_EQ(square.at(x, 18), (Rgb{0, 0, 0})) << x;
    for (int x : {14, 32, 49}) EXPECT_EQ(square.at(x, 18), (Rgb{255, 0, 0})) << x;
    // Twice the size: the whole picture, scaled down.
    const Picture big = frame(128, 72);
    EXPECT_EQ(big.width, 64);
    EXPECT_EQ(big.at(0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(big.at(63, 35), (Rgb{255, 0, 0}));
    // The next recording takes the drawable's size again.
    kept.recording = false;
    capture->captureFrame(128, 72, 0, gl->framebuffer());
    kept.recording = true;
    EXPECT_EQ(frame(36, 36).width, 36);
}

TEST_F(GlCaptureTest, TheGamesGlStateIsLeftAsItWas) {
    if (!open({.width = 64, .height = 36}, {.buffers = 2})) return;
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    GlScene::draw(*gl, false);
    // The game's state at its swap: a framebuffer of its own bound, scissors, sRGB, a packing.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
    glViewport(1, 2, 3, 4);
    capture->captureFrame(64, 36, 0, gl->framebuffer());
    GLint drawFb = 0, readFb = 0, align = 0, viewport[4] = {};
    GLboolean mask[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFb);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFb);
    glGetIntegerv(GL_PACK_ALIGNMENT, &align);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(static_cast<GLuint>(drawFb), other);
    EXPECT_EQ(static_cast<GLuint>(readFb), gl->framebuffer());
    EXPECT_EQ(align, 1);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
    EXPECT_EQ(mask[1], GL_FALSE);
    EXPECT_EQ(mask[2], GL_TRUE);
    EXPECT_EQ(viewport[2], 3);
    // A narrower drawable is letterboxed into the recording's size, over a cleared picture.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    capture->captureFrame(32, 36, 1.0 / 60, gl->framebuffer());
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.25f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteFramebuffers(1, &other);
}

// Through the host: a GL game's recording holds the frames it drew.
TEST_F(GlCaptureTest, TheHostRecordsTheGamesFrames) {
    gl = headless({.width = 64, .height = 36});
    if (!gl) return;
    auto store = sdk::RecordingStore::initWithDirectory(scratch("gl-store"));
    host->setRecordingStore(store);
    // The host's own destination: no sink of the test's.
    capture = sdk::GlCapture::create(3);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(Hovrex::startRecording());
    const double start = fnd::RunLoop::main().now();
    for (int i = 0; i < 30; ++i) {
        GlScene::draw(*gl, false);
        capture->captureFrame(64, 36, start + i / 30.0, gl->framebuffer());
        advance(1 / 30.0);
    }
    capture->finish();
    EXPECT_TRUE(capture->readsOffThread());
    const auto handed = capture->stats().handedIn;
    EXPECT_GE(handed, 3);
    EXPECT_EQ(handed + capture->stats().skippedBusy, 30);
    std::shared_ptr<HXERecording> made;
    Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string&) { made = std::move(r); });
    ASSERT_TRUE(runUntil([&] { return made != nullptr; }));
    const auto pictures = sdktest::ExportProbe::pictures(made->path());
    // Every picture handed in, without a copy of the host's, is in the clip.
    ASSERT_EQ(static_cast<std::int64_t>(pictures.size()), handed);
    const auto& p = pictures[pictures.size() / 2];
    EXPECT_EQ(p.width, 64);
    // Red at the top left (a high Cr), green at the bottom right (a low one), upright.
    EXPECT_GT(p.crAt(4, 4), 200);
    EXPECT_LT(p.crAt(60, 32), 80);
}

}  // namespace
