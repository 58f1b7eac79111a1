/*
 * Runs the image getter against real files and a loopback HTTP server and checks that a request
 * ends in one callback with either an image or an error. Tests write their input into the scratch
 * directory or script a server reply, then go through fetch(), which starts the request, turns the
 * main loop until the callback arrives and returns what it saw.
 */
#include "host/DGKImageGetter.h"
#include "platform/render/Bitmap.h"
#include "platform/render/PngWriter.h"
#include "platform/ui/Image.h"
#include "tests/host/LoopbackServer.h"
#include "tests/support/TestHost.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <sys/stat.h>

namespace {

// Paints a w by h bitmap solid green and encodes it as PNG, giving valid input whose pixel size
// the test knows.
std::vector<std::uint8_t> pngBytes(int w, int h) {
    gfx::Bitmap bitmap(w, h);
    cairo_t* cr = cairo_create(bitmap.cairoSurface());
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo may hold back drawing; flushing completes the pixels before the encoder reads them.
    cairo_surface_flush(bitmap.cairoSurface());
    return gfx::PngWriter::encode(bitmap);
}

std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = testhost::TestPaths::scratchDir() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

class DGKImageGetterTest : public testhost::HostTest {
protected:
    struct Outcome {
        int calls = 0;
        bool onMain = false;
        std::shared_ptr<ui::Image> image;
        std::optional<HXEError> error;
    };

    // Fetches and waits for the callback; then gives the loop another turn to show that no
    // second call follows.
    Outcome fetch(const std::string& text, std::shared_ptr<DGKImageGetter> getter = DGKImageGetter::sharedInstance()) {
        auto url = fnd::Url::URLWithString(text);
        EXPECT_TRUE(url) << text;
        Outcome out;
        const auto mainThread = std::this_thread::get_id();
        // The callback writes to out by reference, so it has to run while fetch() is still on the
        // stack.
        getter->getImageWithURL(*url, [&](std::shared_ptr<ui::Image> image, std::optional<HXEError> error) {
            ++out.calls;
            out.onMain = std::this_thread::get_id() == mainThread;
            out.image = std::move(image);
            out.error = std::move(error);
        });
        EXPECT_EQ(out.calls, 0) << "the callback never runs inside the request";
        EXPECT_TRUE(host->runUntil([&] { return out.calls > 0; }, 30));
        // First the getter's own work is drained, then whatever it posted to the main loop; in the
        // other order a late second callback could be missed.
        getter->waitUntilIdle();
        host->runPending();
        return out;
    }
};

TEST_F(DGKImageGetterTest, FileURLsGiveTheImageOnceOnTheMainThread) {
    auto path = writeFile("avatar@2x.png", pngBytes(8, 6));
    auto out = fetch(fnd::Url::fileURLWithPath(path).absoluteString());
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onMain);
    ASSERT_TRUE(out.image);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.image->size(), (ui::Size{4, 3}));  // @2x: half its pixels
}

TEST_F(DGKImageGetterTest, FailuresGiveNoneAndAnErrorOnce) {
    auto garbage = writeFile("garbage.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const std::string fifo = testhost::TestPaths::scratchDir() + "/pipe.png";  // no writer: would block
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A directory counts as not found just like a missing path, while the pipe exists and so ends
    // as a read failure.
    struct Case {
        std::string url;
        int code;
    } cases[] = {
        {fnd::Url::fileURLWithPath(testhost::TestPaths::scratchDir() + "/missing.png").absoluteString(),
         DGKImageGetter::FileNotFound},
        {fnd::Url::fileURLWithPath(garbage).absoluteString(), DGKImageGetter::Undecodable},
        {fnd::Url::fileURLWithPath(testhost::TestPaths::scratchDir()).absoluteString(), DGKImageGetter::FileNotFound},
        {"ftp://127.0.0.1/a.png", DGKImageGetter::UnsupportedURL},
        {fnd::Url::fileURLWithPath(fifo).absoluteString(), DGKImageGetter::ReadFailed},
    };
    for (const auto& c : cases) {
        auto out = fetch(c.url);
        EXPECT_EQ(out.calls, 1) << c.url;
        EXPECT_TRUE(out.onMain) << c.url;
        EXPECT_FALSE(out.image) << c.url;
        ASSERT_TRUE(out.error) << c.url;
        EXPECT_EQ(out.error->code, c.code) << c.url << ": " << out.error->message;
        EXPECT_EQ(out.error->domain, DGKImageGetter::kErrorDomain);
    }
}

TEST_F(DGKImageGetterTest, DownloadsFromALoopbackServer) {
    // Unequal sides would expose swapped width and height.
    LoopbackServer server({200, pngBytes(5, 7)});
    auto out = fetch(server.url());
    EXPECT_EQ(out.calls, 1);
    EXPECT_TRUE(out.onMain);
    ASSERT_TRUE(out.image) << (out.error ? out.error->message : "");
    EXPECT_EQ(out.image->pixelWidth(), 5);
    EXPECT_EQ(out.image->pixelHeight(), 7);
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(DGKImageGetterTest, HTTPFailuresGiveNoneAndAnError) {
    // The 404 carries a valid PNG, so only the status can make it fail. The redirect points at a
    // local file, which must end as a network failure and not be read from disk.
    struct Case {
        const char* what;
        LoopbackServer::Reply reply;
        int code;
    } cases[] = {
        {"not found", {404, pngBytes(2, 2)}, DGKImageGetter::HTTPStatus},
        {"undecodable body", {200, {'<', 'h', 't', 'm', 'l', '>'}}, DGKImageGetter::Undecodable},
        {"empty body", {200, {}}, DGKImageGetter::Undecodable},
        {"redirect to a file", {302, {}, "Location: file:///etc/passwd\r\n"}, DGKImageGetter::NetworkFailed},
    };
    for (auto& c : cases) {
        LoopbackServer server(c.reply);
        auto out = fetch(server.url());
        EXPECT_EQ(out.calls, 1) << c.what;
        EXPECT_FALSE(out.image) << c.what;
        ASSERT_TRUE(out.error) << c.what;
        EXPECT_EQ(out.error->code, c.code) << c.what << ": " << out.error->message;
    }
}

TEST_F(DGKImageGetterTest, LimitsBoundSizeAndStalls) {
    // A getter of its own keeps these tight limits off the shared instance that the other tests
    // use.
    auto getter = std::make_shared<DGKImageGetter>();
    DGKImageGetter::Limits limits;
    limits.maxBytes = 64;
    limits.stallTimeoutSeconds = 1;
    limits.totalTimeoutSeconds = 5;
    getter->setLimits(limits);

    // 4096 bytes exceed the limit of 64, and the expected error is TooLarge, not Undecodable, so
    // size is judged ahead of content.
    LoopbackServer big({200, std::vector<std::uint8_t>(4096, 0x89)});
    auto tooLarge = fetch(big.url(), getter);
    ASSERT_TRUE(tooLarge.error);
    EXPECT_EQ(tooLarge.error->code, DGKImageGetter::TooLarge);

    // The 16 bytes are announced but not sent and lie below the limit of 64, so a timeout has to
    // end this request; the stall limit of 1 is due before the total of 5.
    LoopbackServer::Reply stalled{200, std::vector<std::uint8_t>(16, 0)};
    stalled.stallAfterHead = true;
    LoopbackServer slow(stalled);
    auto gaveUp = fetch(slow.url(), getter);
    EXPECT_EQ(gaveUp.calls, 1);
    ASSERT_TRUE(gaveUp.error);
    EXPECT_EQ(gaveUp.error->code, DGKImageGetter::NetworkFailed);
}

}  // namespace
