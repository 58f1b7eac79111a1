/*
 * Checks fonts and text layout by their numbers first and by drawn pixels last. The early tests
 * measure single lines, wrapped text, line limits and fallback glyphs, mostly with tolerances,
 * since exact widths depend on the font. The cache test compares layout pointers, so it shows
 * which arguments make two requests the same one. The last test draws onto a bitmap and compares
 * the ink found by inkSpan with the measured width, which ties measuring to drawing.
 */
#include "platform/render/Bitmap.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using ui::Font;
using ui::TextLayout;

namespace {

TEST(Font, SystemFontsCarrySizeWeightAndMetrics) {
    auto f = Font::systemFontOfSize(14);
    auto b = Font::boldSystemFontOfSize(14);
    EXPECT_EQ(f->pointSize(), 14);
    EXPECT_FALSE(f->isBold());
    EXPECT_TRUE(b->isBold());
    EXPECT_EQ(f->familyName(), "DejaVu Sans");
    EXPECT_NE(f->cacheKey(), b->cacheKey());
    // DejaVu Sans: ascent about 0.93 em, descent about 0.24 em.
    EXPECT_NEAR(f->ascender(), 14 * 0.93, 1.0);
    EXPECT_NEAR(f->descender(), 14 * 0.24, 1.0);
    // Doubling the size should double the line height; 1.9 leaves room for rounding.
    EXPECT_GT(Font::systemFontOfSize(28)->lineHeight(), 1.9 * f->lineHeight());
}

TEST(TextLayout, MeasuresSingleLinesWrappingAndLineLimits) {
    auto font = Font::systemFontOfSize(16);
    auto line = TextLayout::layout("Hello world", *font);
    EXPECT_EQ(line->lineCount(), 1);
    EXPECT_GT(line->size().width, 60);
    EXPECT_LT(line->size().width, 120);
    double lineH = line->size().height;
    EXPECT_NEAR(lineH, font->lineHeight(), 2);
    // Sizes are whole points, as fitted sizes are.
    EXPECT_EQ(line->size().width, std::ceil(line->size().width));

    auto bold = TextLayout::layout("Hello world", *Font::boldSystemFontOfSize(16));
    EXPECT_GT(bold->size().width, line->size().width);

    const std::string text = "one two three four five six seven eight nine ten";
    // A limit of 0 means no limit: at 100 points wide the text runs to four lines or more.
    auto wrapped = TextLayout::layout(text, *font, 100, 0);
    EXPECT_GE(wrapped->lineCount(), 4);
    EXPECT_LE(wrapped->size().width, 100);
    // The tolerance is one point per line, so it grows with the line count.
    EXPECT_NEAR(wrapped->size().height, wrapped->lineCount() * lineH, wrapped->lineCount());

    auto two = TextLayout::layout(text, *font, 100, 2);
    EXPECT_EQ(two->lineCount(), 2);
    EXPECT_NEAR(two->size().height, 2 * lineH, 2);

    // Hard line breaks count against the limit as well.
    auto paragraphs = TextLayout::layout("a\nb\nc", *font, 0, 2);
    EXPECT_EQ(paragraphs->lineCount(), 2);
    EXPECT_EQ(TextLayout::layout("a\nb\nc", *font, 0, 0)->lineCount(), 3);

    auto empty = TextLayout::layout("", *font);
    EXPECT_EQ(empty->lineCount(), 0);
    EXPECT_EQ(empty->size().width, 0);
}

TEST(TextLayout, CjkTextGetsAFallbackFace) {
    auto font = Font::systemFontOfSize(16);
    // With no face for the glyphs Pango draws hex boxes, far wider than a CJK em each.
    auto s = TextLayout::measure("分享视频", *font);
    // Four glyphs of about one em at 16 points come to some 64 points; the bounds allow 48 to 80.
    EXPECT_GT(s.width, 4 * 12);
    EXPECT_LT(s.width, 4 * 20);
}

TEST(TextLayout, RepeatedLayoutsComeFromTheCache) {
    // The cache outlives a single test, so the exact count below needs it emptied first.
    TextLayout::clearCache();
    auto font = Font::systemFontOfSize(12);
    auto a = TextLayout::layout("cached", *font, 80, 1);
    // The font is requested anew, so a hit must not depend on the caller passing the same pointer.
    auto b = TextLayout::layout("cached", *Font::systemFontOfSize(12), 80, 1);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), TextLayout::layout("cached", *font, 81, 1).get());
    EXPECT_NE(a.get(), TextLayout::layout("cached", *Font::boldSystemFontOfSize(12), 80, 1).get());
    // The three entries are regular at width 80, regular at 81 and bold at 80; the repeated
    // request added none.
    EXPECT_EQ(TextLayout::cacheCount(), 3u);
    for (int i = 0; i < 3000; ++i) TextLayout::layout(std::to_string(i), *font);
    EXPECT_LE(TextLayout::cacheCount(), 1024u);  // bounded
    EXPECT_EQ(a->lineCount(), 1);  // a held layout outlives its eviction
}

TEST(TextLayout, InvalidUtf8IsDrawnAsFarAsItIsValid) {
    auto font = Font::systemFontOfSize(12);
    // The bytes ff and fe never occur in UTF-8, so only "ok" can give the width.
    auto s = TextLayout::measure(std::string("ok\xff\xfe"), *font);
    EXPECT_GT(s.width, 0);
}

// Horizontal extent of dark pixels in a row band of a white bitmap.
std::pair<int, int> inkSpan(const gfx::Bitmap& b) {
    // Without dark pixels the result stays {width, -1}, so hi < lo tells the caller that nothing
    // was drawn.
    int lo = b.width(), hi = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if ((b.pixel(x, y) & 0xff) < 128) lo = std::min(lo, x), hi = std::max(hi, x);
    return {lo, hi};
}

TEST(TextLayout, DrawsWhereItMeasuresWithAlignment) {
    auto font = Font::systemFontOfSize(20);
    for (auto align : {ui::TextAlignment::Left, ui::TextAlignment::Center, ui::TextAlignment::Right}) {
        ui::TextLayout::Options o;
        o.width = 200;
        o.alignment = align;
        auto l = TextLayout::layout("Mi", *font, o);
        // The 200-point box starts at x = 10 and ends at 210, which leaves 10 pixels on each side
        // where misplaced ink would still show.
        gfx::Bitmap b(220, 40);
        cairo_t* cr = cairo_create(b.cairoSurface());
        // inkSpan counts dark pixels, so the ground must be white before the text is drawn.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        l->draw(cr, {10, 5}, ui::Color::blackColor());
        cairo_destroy(cr);
        auto [lo, hi] = inkSpan(b);
        ASSERT_GE(hi, lo);
        double w = l->size().width;
        // With w = 30, the text should start at 10, 95 or 180 for left, centre and right.
        double start = align == ui::TextAlignment::Left     ? 10
                       : align == ui::TextAlignment::Center ? 10 + (200 - w) / 2
                                                            : 10 + 200 - w;
        EXPECT_GE(lo, start - 1) << int(align);
        EXPECT_LE(hi, start + w + 1) << int(align);
        EXPECT_LT(hi - lo, w + 2);
    }
}

}  // namespace
