/*
 * Renders small view trees to bitmaps and checks sampled pixels together with the renderer's own
 * counters. The fixture's at() takes points and assumes two pixels per point, which is why loops
 * over raw pixels divide by 2. Expected colours are worked out from blending over a known opaque
 * background, with sample points chosen where a wrong result would look different. Animation and
 * spinner tests move the run loop's manual clock, so the moment drawn is exact. The last test
 * leaves views aside and sends a bitmap through a PNG file and back.
 */
#include "ImageFixtures.h"
#include "RenderFixture.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

using ui::Color;
using ui::View;

namespace {

// The opaque backgrounds used here mark where a view was drawn, so one sampled pixel tells whether
// it was.
std::shared_ptr<View> box(ui::Rect f, Color c) {
    auto v = View::initWithFrame(f);
    v->setBackgroundColor(c);
    return v;
}

// argb must already be premultiplied. w and h are pixels, so the size in points is w / scale by h
// / scale.
std::shared_ptr<ui::Image> solid(int w, int h, std::uint32_t argb, double scale = 1) {
    std::vector<std::uint32_t> px(std::size_t(w) * h, argb);
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::ARGB32Premultiplied, scale);
}

TEST_F(RenderTest, SkipsHiddenTransparentAndClippedOutSubtrees) {
    auto root = box({0, 0, 100, 100}, Color::whiteColor());
    auto hidden = box({0, 0, 50, 50}, Color::redColor());
    hidden->setHidden(true);
    hidden->addSubview(box({0, 0, 10, 10}, Color::redColor()));
    auto faint = box({50, 0, 50, 50}, Color::redColor());
    // Not zero, yet low enough that the renderer skips the view as if it were.
    faint->setAlpha(0.009);
    auto clipper = box({0, 50, 50, 50}, Color::greenColor());
    clipper->setClipsToBounds(true);
    // In root coordinates this child covers 60..80 by 50..70, so the sample at (65, 55) would be
    // red if the clip failed.
    clipper->addSubview(box({60, 0, 20, 20}, Color::redColor()));  // outside its clip
    // A view that does not clip still shows subviews beyond its frame.
    auto open = box({200, 200, 10, 10}, Color::redColor());
    // The offset from (200, 200) puts the child at 70..90 both ways, inside the root and under the
    // sample at (80, 80).
    open->addSubview(box({-130, -130, 20, 20}, Color::blackColor()));
    for (auto& v : {hidden, faint, clipper, open}) root->addSubview(v);

    gfx::Renderer r;
    gfx::Bitmap b = r.renderView(*root);
    EXPECT_TRUE(near(at(b, 5, 5), Color::whiteColor()));
    EXPECT_TRUE(near(at(b, 75, 25), Color::whiteColor()));
    EXPECT_TRUE(near(at(b, 25, 75), Color::greenColor()));
    EXPECT_TRUE(near(at(b, 65, 55), Color::whiteColor()));
    EXPECT_TRUE(near(at(b, 80, 80), Color::blackColor()));
    // hidden, faint and the clipped-out child are skipped without visiting below them;
    // the frame of `open` lies outside but its child is drawn.
    EXPECT_EQ(r.lastStats().viewsSkipped, 3);
    // Of the eight views, root, clipper, open and its black child are drawn. With three skipped,
    // one remains: the child of hidden, which is neither drawn nor counted because the walk stops
    // at its parent.
    EXPECT_EQ(r.lastStats().viewsDrawn, 4);
}

TEST_F(RenderTest, TranslucentViewIsCompositedAsOneGroup) {
    auto root = box({0, 0, 100, 100}, Color::whiteColor());
    auto parent = View::initWithFrame({0, 0, 100, 100});
    parent->setAlpha(0.5);
    // Red covers 0..60 and blue 40..100, so they overlap between 40 and 60. Fading each child
    // separately would give (0.5, 0.25, 0.75) there, as red would show through blue. Drawing both
    // at full strength and fading the result once gives (0.5, 0.5, 1).
    parent->addSubview(box({0, 0, 60, 60}, Color::redColor()));
    parent->addSubview(box({40, 40, 60, 60}, Color::rgba(0, 0, 1, 1)));
    root->addSubview(parent);
    gfx::Renderer r;
    gfx::Bitmap b = r.renderView(*root);
    // Where the two overlap only the upper one shows, at half strength over white.
    EXPECT_TRUE(near(at(b, 50, 50), Color::rgba(0.5, 0.5, 1, 1)));
    EXPECT_TRUE(near(at(b, 20, 20), Color::rgba(1, 0.5, 0.5, 1)));
    EXPECT_EQ(r.lastStats().groups, 1);

    // A translucent bordered leaf needs no group and still shows no background through its border.
    auto leaf = box({10, 10, 40, 40}, Color::redColor());
    // The border takes 10..15 of the root, so x = 12 samples it and x = 30 the background. Red
    // painted beneath the half-transparent black would turn the expected 0.5 grey into (0.5, 0.25,
    // 0.25).
    leaf->layer()->setBorderWidth(5);
    leaf->layer()->setBorderColor(Color::blackColor());
    leaf->setAlpha(0.5);
    auto root2 = box({0, 0, 60, 60}, Color::whiteColor());
    root2->addSubview(leaf);
    gfx::Bitmap c = r.renderView(*root2);
    // The same renderer reported one group before, so the counters cover just the latest render.
    EXPECT_EQ(r.lastStats().groups, 0);
    EXPECT_TRUE(near(at(c, 12, 30), Color::colorWithWhite(0.5, 1)));
    EXPECT_TRUE(near(at(c, 30, 30), Color::rgba(1, 0.5, 0.5, 1)));
}

TEST_F(RenderTest, DrawsPresentationValuesMidAnimation) {
    auto root = box({0, 0, 200, 100}, Color::whiteColor());
    auto mover = box({0, 0, 20, 20}, Color::blackColor());
    root->addSubview(mover);
    // Changes made between begin and commit are animated. The model takes the final frame and
    // alpha at once, while the renderer must draw the values in between.
    View::beginAnimations("move");
    View::setAnimationDuration(1.0);
    View::setAnimationCurve(ui::AnimationCurve::Linear);
    mover->setFrame({100, 0, 20, 20});
    mover->setAlpha(0.0);
    View::commitAnimations();
    // With a linear curve over 1 second, half a second gives x = 50 and alpha 0.5. An easing curve
    // would not make the midpoint so plain to compute elsewhere.
    fnd::RunLoop::main().advance(0.5);

    gfx::Renderer r;
    gfx::Bitmap b = r.renderView(*root);
    // Halfway: at x 50..70, half transparent; the model frame is still empty.
    EXPECT_TRUE(near(at(b, 60, 10), Color::colorWithWhite(0.5, 1), 0.04));
    EXPECT_TRUE(near(at(b, 110, 10), Color::whiteColor()));
    EXPECT_TRUE(near(at(b, 10, 10), Color::whiteColor()));

    // The total is now 1.1 seconds, past the end of the animation.
    fnd::RunLoop::main().advance(0.6);
    gfx::Bitmap end = r.renderView(*root);
    EXPECT_TRUE(near(at(end, 110, 10), Color::whiteColor()));  // alpha 0 at rest: skipped
}

TEST_F(RenderTest, LayerContentsFollowGravity) {
    // A 4:1 frame in a 2:1 layer.
    auto frame = solid(80, 20, 0xff00ff00u);
    // ResizeAspect scales by the smaller of 100/80 and 50/20, giving 100 x 25 from y = 12.5 to
    // 37.5, so y = 2 stays black. ResizeAspectFill takes the larger, 2.5, giving 200 x 50, which
    // covers both samples. Resize stretches each axis on its own.
    struct Case {
        ui::LayerGravity gravity;
        Color top, middle;  // at (50, 2) and (50, 25)
    } cases[] = {
        {ui::LayerGravity::Resize, Color::greenColor(), Color::greenColor()},
        {ui::LayerGravity::ResizeAspect, Color::blackColor(), Color::greenColor()},  // letterboxed
        {ui::LayerGravity::ResizeAspectFill, Color::greenColor(), Color::greenColor()},
    };
    for (const auto& c : cases) {
        auto root = box({0, 0, 100, 50}, Color::blackColor());
        root->setClipsToBounds(true);
        auto video = ui::Layer::layer();
        video->setFrame({0, 0, 100, 50});
        video->setContents(frame);
        video->setContentsGravity(c.gravity);
        // The layer is added directly, with no view of its own, so this covers contents on plain
        // sublayers.
        root->layer()->addSublayer(video);
        gfx::Renderer r;
        gfx::Bitmap b = r.renderView(*root);
        EXPECT_TRUE(near(at(b, 50, 2), c.top)) << int(c.gravity);
        EXPECT_TRUE(near(at(b, 50, 25), c.middle)) << int(c.gravity);
    }
}

TEST_F(RenderTest, ImageViewContentModesAndStretchCaps) {
    auto img = solid(20, 10, 0xffff0000u);  // 20 x 10 points
    // red is a point the image must cover and white one it must leave bare; a negative x means
    // there is no bare point to check. Fit doubles 20 x 10 to 40 x 20, filling y 10 to 30, while
    // fill scales by 4 to 80 x 40 and leaves nothing bare.
    struct Case {
        ui::ContentMode mode;
        ui::Point red, white;
    } cases[] = {
        {ui::ContentMode::ScaleToFill, {1, 1}, {-1, -1}},
        {ui::ContentMode::ScaleAspectFit, {20, 20}, {20, 3}},     // 40 x 20 band in the middle
        {ui::ContentMode::ScaleAspectFill, {1, 1}, {-1, -1}},    // clipped to the view
        {ui::ContentMode::Center, {20, 20}, {5, 20}},            // 20 x 10 at (10, 15)
    };
    for (const auto& c : cases) {
        auto root = box({0, 0, 40, 40}, Color::whiteColor());
        auto iv = ui::ImageView::initWithFrame({0, 0, 40, 40});
        iv->setImage(img);
        iv->setContentMode(c.mode);
        iv->setClipsToBounds(true);
        root->addSubview(iv);
        gfx::Renderer r;
        gfx::Bitmap b = r.renderView(*root);
        EXPECT_TRUE(near(at(b, c.red.x, c.red.y), Color::redColor())) << int(c.mode);
        if (c.white.x >= 0) {
            EXPECT_TRUE(near(at(b, c.white.x, c.white.y), Color::whiteColor())) << int(c.mode);
        }
    }

    // Three columns red | green | blue, caps of 2 points: the ends keep their width.
    std::vector<std::uint32_t> px(5 * 2);
    // Columns 0 and 1 are red, 2 is green, 3 and 4 are blue. A left cap of 2 leaves a one-point
    // strip to stretch, and the right cap is the remaining 5 - 2 - 1 = 2.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) px[y * 5 + x] = x < 2 ? 0xffff0000u : x == 2 ? 0xff00ff00u : 0xff0000ffu;
    auto caps = ui::Image::fromPixels(px.data(), 5, 2, ui::Image::PixelFormat::ARGB32Premultiplied, 1)
                    ->stretchableImageWithLeftCapWidth(2, 0);
    auto iv = ui::ImageView::initWithFrame({0, 0, 100, 10});
    iv->setImage(caps);
    gfx::Renderer r;
    gfx::Bitmap b = r.renderView(*iv);
    // Over 100 points the caps keep 0..2 and 98..100, and green fills the 96 between. The samples
    // at 3 and 97 lie just inside the green and would catch caps that had been stretched too;
    // plain scaling would leave red up to 40.
    EXPECT_TRUE(near(at(b, 1, 5), Color::redColor()));
    EXPECT_TRUE(near(at(b, 50, 5), Color::greenColor()));
    EXPECT_TRUE(near(at(b, 99, 5), Color::rgba(0, 0, 1, 1)));
    EXPECT_TRUE(near(at(b, 97, 5), Color::greenColor()));
    EXPECT_TRUE(near(at(b, 3, 5), Color::greenColor(), 0.05));
}

TEST_F(RenderTest, ShrunkenImagesAreResampledOnceAndAveraged) {
    // Fine black-and-white stripes drawn at a quarter size come out mid grey, not aliased.
    std::vector<std::uint32_t> px(400 * 400);
    // The stripes are one pixel wide and the reduction is 4 to 1. Taking every fourth pixel would
    // hit the same colour each time and give solid black or white, while a mean over each block
    // gives half.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) px[y * 400 + x] = (x % 2) ? 0xffffffffu : 0xff000000u;
    auto img = ui::Image::fromPixels(px.data(), 400, 400, ui::Image::PixelFormat::ARGB32Premultiplied, 2);
    auto iv = ui::ImageView::initWithFrame({0, 0, 50, 50});  // 100 px for 400 px
    iv->setImage(img);
    gfx::Renderer r;
    gfx::Bitmap first = r.renderView(*iv);
    EXPECT_EQ(r.lastStats().imagesResampled, 1);
    EXPECT_TRUE(near(at(first, 25, 25), Color::colorWithWhite(0.5, 1), 0.01));
    // Drawing the same image at the same size again must reuse the reduced copy, so nothing is
    // resampled and the cache still holds one entry.
    r.renderView(*iv);
    EXPECT_EQ(r.lastStats().imagesResampled, 0);
    EXPECT_EQ(r.imageCacheCount(), 1u);
    // A new image at the same address is not mistaken for the old one.
    iv->setImage(nullptr);
    // The view and img must both let go before the next image is allocated, or its address could
    // not be reused. The new one has the same dimensions and scale, so a stale cache entry would
    // show grey instead of red.
    img.reset();
    iv->setImage(solid(400, 400, 0xffff0000u, 2));
    gfx::Bitmap red = r.renderView(*iv);
    EXPECT_TRUE(near(at(red, 25, 25), Color::redColor()));
}

TEST_F(RenderTest, SpinnerDrawsSpokesOnlyWhileShown) {
    auto spinner = ui::ActivityIndicatorView::initWithActivityIndicatorStyle(
        ui::ActivityIndicatorViewStyle::WhiteLarge);
    auto root = box({0, 0, 60, 60}, Color::blackColor());
    spinner->setCenter({30, 30});
    root->addSubview(spinner);
    // Counts bitmap pixels, four to a square point, that are clearly brighter than the black root.
    auto lit = [&](const gfx::Bitmap& b) {
        int n = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) n += b.color(x, y).red > 0.2;
        return n;
    };
    gfx::Renderer r;
    // The spinner is in the tree but has not been started, so it must leave no trace.
    EXPECT_EQ(lit(r.renderView(*root)), 0);
    spinner->startAnimating();
    gfx::Bitmap on = r.renderView(*root);
    EXPECT_GT(lit(on), 200);
    EXPECT_TRUE(near(at(on, 30, 30), Color::blackColor()));  // hollow centre
    // The brightest spoke moves as time passes.
    fnd::RunLoop::main().advance(0.25);
    gfx::Bitmap later = r.renderView(*root);
    // Compares raw pixels of two renders a quarter of a second apart. A spinner that ignored the
    // clock would give 0.
    int diff = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x) diff += on.pixel(x, y) != later.pixel(x, y);
    EXPECT_GT(diff, 50);
}

TEST_F(RenderTest, LabelTextIsDrawnInsideItsMeasuredBox) {
    auto label = ui::Label::initWithFrame({0, 0, 300, 40});
    label->setText("Measured");
    label->setFont(ui::Font::systemFontOfSize(18));
    label->setBackgroundColor(Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Right);
    gfx::Renderer r;
    gfx::Bitmap b = r.renderView(*label);
    // The measured size is independent of the 300 x 40 frame and sets the box that the drawn text
    // must keep to.
    ui::Size s = label->sizeThatFits({0, 0});
    // The bounds start inside out, so if no dark pixel is found hi stays below lo and the
    // assertion after the loop stops the test.
    int lo = b.width(), hi = -1, top = b.height(), bottom = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.color(x, y).red < 0.5) lo = std::min(lo, x), hi = std::max(hi, x), top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(hi, lo);
    // Right alignment puts the text between 300 - s.width and 300, and vertically it is centred: a
    // height of 22 would span 9 to 31. The extra point allows for glyph edges that spill slightly
    // over.
    EXPECT_GE(lo / 2.0, 300 - s.width - 1);
    EXPECT_LE(hi / 2.0, 300);
    EXPECT_GE(top / 2.0, (40 - s.height) / 2 - 1);
    EXPECT_LE(bottom / 2.0, (40 + s.height) / 2 + 1);
}

TEST_F(RenderTest, PngRoundTripAndWriteErrors) {
    gfx::Bitmap b(4, 2);
    cairo_t* cr = cairo_create(b.cairoSurface());
    // Both rows get the translucent red first; the opaque rectangle below then replaces row 0
    // alone.
    cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
    cairo_paint(cr);
    // An opaque first row of distinct channels (written by the fast path), a translucent second.
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_rectangle(cr, 0, 0, 4, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string path = snapshot(b, "roundtrip.png");
    auto back = ui::Image::imageWithContentsOfFile(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 4);
    // PNG stores unpremultiplied colour, so the translucent row is divided by alpha on writing and
    // multiplied again on loading. Pure red comes back exactly, as its premultiplied value equals
    // its alpha.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(back->pixelAt(x, y), b.pixel(x, y)) << x << "," << y;
    // Confirms that the rows really differ, so the comparison above covered an opaque and a
    // translucent row.
    EXPECT_NE(b.pixel(0, 0), b.pixel(0, 1));

    std::string error;
    EXPECT_FALSE(b.writePng("/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
    // The path was writable a moment ago, so this failure comes from the bitmap having no pixels.
    EXPECT_FALSE(gfx::Bitmap().writePng(path, &error));
    EXPECT_TRUE(gfx::Bitmap(0, 5).isEmpty());
}

}  // namespace
