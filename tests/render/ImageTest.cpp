/*
 * Checks how ui::Image comes into being and how copies are derived from it. Encoded bytes from the
 * fixtures are loaded through a file or straight from memory, and raw pixels go in through
 * fromPixels; the results are read back pixel by pixel as premultiplied ARGB. Sizes passed to the
 * scaling and cropping calls are in points, while pixelWidth and pixelAt count pixels, so the
 * image's scale links the two. Failed loads are run under a log capture, because a refusal must
 * also leave one line in the log.
 */
#include "ImageFixtures.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

using ui::Image;

namespace {

std::uint32_t argbAt(const Image& img, int x, int y) { return img.pixelAt(x, y); }

TEST(Image, LoadsPngAndJpegByContentWithScaleFromName) {
    auto png = fixtures::writeTemp("button@2x.png", fixtures::pngOf(40, 20, 0xff336699));
    auto jpg = fixtures::writeTemp("photo.jpg", fixtures::jpegOf(30, 10, 255, 0, 0));
    // Content decides the decoder; the extension does not.
    auto misnamed = fixtures::writeTemp("really_png.jpg", fixtures::pngOf(6, 6, 0xff000000));

    // The @2x in the name sets scale 2, so 40 x 20 pixels measure 20 x 10 points.
    auto a = Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scale(), 2.0);
    EXPECT_EQ(a->pixelWidth(), 40);
    EXPECT_EQ(a->size(), (ui::Size{20, 10}));
    EXPECT_EQ(argbAt(*a, 5, 5), 0xff336699u);

    auto b = Image::imageWithContentsOfFile(jpg);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->scale(), 1.0);
    EXPECT_EQ(b->size(), (ui::Size{30, 10}));
    // JPEG is lossy, so the colour is checked against bounds and not for equality. The format
    // carries no alpha, so the pixel must come out opaque.
    std::uint32_t p = argbAt(*b, 15, 5);
    EXPECT_EQ(p >> 24, 0xffu);
    EXPECT_GT((p >> 16) & 0xff, 240u);
    EXPECT_LT((p >> 8) & 0xff, 16u);

    EXPECT_TRUE(Image::imageWithContentsOfFile(misnamed));
}

TEST(Image, ScaleComesOnlyFromAnAt2xSuffixOfTheStem) {
    struct Case {
        const char* name;
        double scale;
    } cases[] = {{"a@2x.png", 2}, {"a@2x", 2}, {"a.png", 1}, {"a@2x.b.png", 1}, {"@2x.png", 1},
                 {"a@3x.png", 1}};
    // The same bytes serve each name, so a difference in scale can come only from the name.
    auto bytes = fixtures::pngOf(4, 4, 0xffffffff);
    for (const auto& c : cases) {
        auto img = Image::imageWithContentsOfFile(fixtures::writeTemp(c.name, bytes));
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->scale(), c.scale) << c.name;
    }
}

// Every PNG layout comes out as premultiplied 8-bit ARGB: grey, grey with alpha, a palette with
// transparency, 16-bit samples (scaled, not cut) and Adam7 interlacing.
TEST(Image, EveryPngLayoutBecomesPremultipliedArgb) {
    using fixtures::PngLayout;
    // The expected values follow from the samples. The 2-bit byte 0b00011011 holds 0, 1, 2, 3, and
    // the last one, 3 of 3, becomes 0xff. Grey 0xff at alpha 0x80 premultiplies to 0x80. For RGBA
    // 0x40 throughout, 64 * 64 / 255 is about 16, giving 0x40101010. The palette's second entry
    // has alpha 0, so its blue vanishes.
    const struct {
        const char* name;
        PngLayout layout;
        std::vector<std::uint8_t> rows;
        std::uint32_t last;  // the pixel at the bottom right
    } cases[] = {
        {"grey", {2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}}, {0x00, 0x80}, 0xff808080u},
        {"grey 2-bit", {4, 1, PNG_COLOR_TYPE_GRAY, 2, false, {}, {}}, {0b00011011}, 0xffffffffu},
        {"grey and alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}}, {0xff, 0x80}, 0x80808080u},
        {"palette with tRNS", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{255, 0, 0}, {0, 0, 255}}, {255, 0}},
         {0, 1}, 0x00000000u},
        {"16-bit RGB", {1, 1, PNG_COLOR_TYPE_RGB, 16, false, {}, {}}, {0xff, 0xff, 0x80, 0x80, 0x00, 0x00}, 0xffff8000u},
        {"interlaced RGBA", {9, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, true, {}, {}}, std::vector<std::uint8_t>(9 * 9 * 4, 0x40),
         0x40101010u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = fixtures::pngEncoded(c.layout, c.rows);
        // What follows the image data is never read: junk there (here in place of IEND) is no
        // reason to refuse the picture.
        bytes.resize(bytes.size() - 12);
        // The 12 bytes just dropped were the whole IEND chunk: length, type and CRC of 4 bytes
        // each, with no data. The new bytes would read as a chunk named "junk" claiming 0xffffffff
        // bytes.
        bytes.insert(bytes.end(), {0xff, 0xff, 0xff, 0xff, 'j', 'u', 'n', 'k'});
        ASSERT_FALSE(bytes.empty());
        auto img = Image::imageWithData(bytes.data(), bytes.size());
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), c.layout.width);
        EXPECT_EQ(argbAt(*img, c.layout.width - 1, c.layout.height - 1), c.last);
    }
}

TEST(Image, BadFilesGiveNoneAndOneLogLine) {
    auto png = fixtures::pngOf(64, 64, 0xff00ff00);
    auto jpg = fixtures::jpegOf(64, 64, 0, 0, 255);
    // Takes the vector by value, so the original png and jpg stay whole for the other cases.
    auto cut = [](std::vector<std::uint8_t> v, std::size_t keep) {
        v.resize(keep);
        return v;
    };
    auto flipped = png;
    flipped[flipped.size() / 2] ^= 0xff;  // inside the compressed data: CRC mismatch
    // Keeping 33 bytes leaves the PNG signature (8) and the full IHDR chunk (25), so a valid size
    // with no image data behind it. The claimed sizes go wrong in separate ways: one side of
    // 40000, a product of 400 or 144 million pixels, and a zero width.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty.png", {}},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}},
        {"truncated.png", cut(png, png.size() / 2)},
        {"header_only.png", cut(png, 33)},
        {"corrupt.png", flipped},
        {"truncated.jpg", cut(jpg, jpg.size() * 2 / 3)},
        {"header_only.jpg", cut(jpg, 20)},
        {"wide.png", fixtures::pngClaiming(40000, 10)},
        {"megapixels.png", fixtures::pngClaiming(20000, 20000)},
        {"zero.png", fixtures::pngClaiming(0, 10)},
        {"wide.jpg", fixtures::jpegClaiming(40000, 10)},
        {"megapixels.jpg", fixtures::jpegClaiming(12000, 12000)},
    };
    for (const auto& c : cases) {
        auto path = fixtures::writeTemp(c.name, c.bytes);
        fnd::LogCapture log;
        EXPECT_FALSE(Image::imageWithContentsOfFile(path)) << c.name;
        EXPECT_EQ(log.lines().size(), 1u) << c.name;
        // The first capture's count has been read by now, so whatever the in-memory call logs
        // cannot disturb it.
        fnd::LogCapture log2;
        EXPECT_FALSE(Image::imageWithData(c.bytes.data(), c.bytes.size())) << c.name;
    }
    fnd::LogCapture log;
    // Here there is nothing to open, let alone decode, and the rule of one line per failed load
    // still holds.
    EXPECT_FALSE(Image::imageWithContentsOfFile("/nonexistent/dir/x.png"));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(Image, FromPixelsPremultipliesRgbaAndHonoursStride) {
    // Two pixels per row, one padding pixel: half-transparent red, opaque blue.
    std::uint8_t rgba[2][12] = {{255, 0, 0, 128, 0, 0, 255, 255, 9, 9, 9, 9},
                                {0, 255, 0, 0, 255, 255, 255, 255, 9, 9, 9, 9}};
    // A stride of 12 bytes is three pixels of 4, of which the width uses two. If the stride were
    // ignored, row 1 would start at the padding 9s.
    auto img = Image::fromPixels(rgba, 2, 2, Image::PixelFormat::RGBA, 2.0, 12);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), (ui::Size{1, 1}));
    // Red 255 at alpha 128 premultiplies to 255 * 128 / 255 = 128, which is 0x80.
    EXPECT_EQ(img->pixelAt(0, 0), 0x80800000u);
    EXPECT_EQ(img->pixelAt(1, 0), 0xff0000ffu);
    EXPECT_EQ(img->pixelAt(0, 1), 0x00000000u);  // fully transparent drops its colour
    EXPECT_EQ(img->pixelAt(1, 1), 0xffffffffu);

    // These words are already premultiplied, with no channel above its alpha, so they must come
    // back unchanged.
    std::uint32_t argb[] = {0xff010203, 0x80402010};
    auto raw = Image::fromPixels(argb, 2, 1, Image::PixelFormat::ARGB32Premultiplied);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->pixelAt(1, 0), 0x80402010u);

    EXPECT_FALSE(Image::fromPixels(argb, 0, 1, Image::PixelFormat::RGBA));
    // The array holds two pixels, so the width has to be refused before any pixel is read.
    EXPECT_FALSE(Image::fromPixels(argb, 40000, 1, Image::PixelFormat::RGBA));
    EXPECT_FALSE(Image::fromPixels(argb, 2, 1, Image::PixelFormat::RGBA, 1.0, 4));  // stride < row
    EXPECT_FALSE(Image::fromPixels(nullptr, 2, 1, Image::PixelFormat::RGBA));
}

// Left half black, right half white, 8x4 pixels at scale 2.
std::shared_ptr<Image> halves() {
    std::vector<std::uint32_t> px(8 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) px[y * 8 + x] = x < 4 ? 0xff000000u : 0xffffffffu;
    return Image::fromPixels(px.data(), 8, 4, Image::PixelFormat::ARGB32Premultiplied, 2.0);
}

TEST(Image, ScaledCopyAveragesAreasAndKeepsScale) {
    auto img = halves();
    // 8 px -> 3 px: the middle output covers 8/3 source pixels, half of them black.
    auto s = img->scaledToSize({1.5, 1});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->scale(), 2.0);
    EXPECT_EQ(s->pixelWidth(), 3);
    EXPECT_EQ(s->pixelHeight(), 2);
    // Each output pixel covers 8/3 source pixels. The first spans 0 to 2.67, all black, and the
    // last 5.33 to 8, all white. The middle one straddles the edge at 4 evenly, so its mean is
    // 127.5 and either rounding is accepted.
    EXPECT_EQ(s->pixelAt(0, 0), 0xff000000u);
    EXPECT_EQ(s->pixelAt(2, 1), 0xffffffffu);
    std::uint32_t mid = s->pixelAt(1, 0) & 0xff;
    EXPECT_NEAR(int(mid), 128, 1);

    auto one = img->scaledToSize({0.5, 0.5});  // everything into one pixel
    ASSERT_TRUE(one);
    EXPECT_NEAR(int(one->pixelAt(0, 0) & 0xff), 128, 1);
    EXPECT_EQ(one->pixelAt(0, 0) >> 24, 0xffu);

    // 8 x 4 points at scale 2 make 16 x 8 pixels. Only the far corners are checked, away from the
    // blended edge.
    auto up = img->scaledToSize({8, 4});
    ASSERT_TRUE(up);
    EXPECT_EQ(up->pixelWidth(), 16);
    EXPECT_EQ(up->pixelAt(0, 0), 0xff000000u);
    EXPECT_EQ(up->pixelAt(15, 7), 0xffffffffu);

    EXPECT_FALSE(img->scaledToSize({0, 4}));
    EXPECT_FALSE(img->scaledToSize({-1, 4}));
    // The size is in points, so this asks for 40000 pixels a side.
    EXPECT_FALSE(img->scaledToSize({20000, 20000}));
}

TEST(Image, CropTakesPointsClampsAndRefusesNothing) {
    auto img = halves();  // 4 x 2 points
    // Point 2 is pixel 4, the first white column, and 2 points of width give 4 pixels.
    auto right = img->croppedToRect({2, 0, 2, 2});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 4);
    EXPECT_EQ(right->scale(), 2.0);
    EXPECT_EQ(right->pixelAt(0, 0), 0xffffffffu);

    // Horizontally 3..13 is cut to 3..4 and vertically -5..5 to 0..2, leaving 1 x 2 points.
    auto clamped = img->croppedToRect({3, -5, 10, 10});
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->size(), (ui::Size{1, 2}));

    EXPECT_FALSE(img->croppedToRect({5, 0, 2, 2}));  // outside
    EXPECT_FALSE(img->croppedToRect({1, 1, 0, 1}));  // empty
    EXPECT_FALSE(img->croppedToRect({-3, 0, 3, 2}));  // touches the edge only
}

TEST(Image, StretchableCopySharesPixelsAndClampsCaps) {
    auto img = halves();
    auto s = img->stretchableImageWithLeftCapWidth(1, 0);
    // The same surface pointer shows that the pixels were not copied. The caps belong to the new
    // image, and img itself stays unstretchable.
    EXPECT_EQ(s->cairoSurface(), img->cairoSurface());
    EXPECT_EQ(s->leftCapWidth(), 1);
    EXPECT_EQ(s->topCapHeight(), 0);
    EXPECT_TRUE(s->isStretchable());
    EXPECT_FALSE(img->isStretchable());
    // The image is 4 points wide, so a cap of 50 becomes 4 - 1 = 3, and the negative one becomes
    // 0.
    auto big = img->stretchableImageWithLeftCapWidth(50, -2);
    EXPECT_EQ(big->leftCapWidth(), 3);  // leaves the one-point strip
    EXPECT_EQ(big->topCapHeight(), 0);
}

}  // namespace
