#include "ImageFixtures.h"
#include "RenderFixture.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <set>

using ui::Color;

namespace {

const Color kWindow = Color::colorWithWhite(0.85, 1);
const Color kSwatch = Color::rgba(0, 128 / 255.0, 1, 1);
const Color kOrange = Color::rgba(1, 0.5, 0, 1);
const Color kDark = Color::rgba(0.2, 0.1, 0, 1);

// 9x9: a one-pixel dark frame around orange; caps of 4 keep the frame thin when stretched.
std::shared_ptr<ui::Image> framedOrange() {
    std::vector<std::uint32_t> px(81);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            px[y * 9 + x] = (x == 0 || y == 0 || x == 8 || y == 8) ? 0xff331a00u : 0xffff8000u;
    auto img = ui::Image::fromPixels(px.data(), 9, 9, ui::Image::PixelFormat::ARGB32Premultiplied, 1);
    return img->stretchableImageWithLeftCapWidth(4, 4);
}

// Distinct colours in a rectangle of points: text leaves many, a flat fill one.
std::size_t colours(const gfx::Bitmap& b, ui::Rect r) {
    std::set<std::uint32_t> seen;
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x) seen.insert(b.pixel(x, y));
    return seen.size();
}

// Mean x (points) of pixels darker than `level` in a rectangle.
double inkCentre(const gfx::Bitmap& b, ui::Rect r, double level) {
    double sum = 0;
    int n = 0;
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x)
            if (b.color(x, y).red < level) sum += x / 2.0, ++n;
    return n ? sum / n : -1;
}

TEST_F(RenderTest, SampleScreenDrawsEachKindOfViewWhereItBelongs) {
    auto window = ui::Window::initWithFrame({0, 0, 568, 320});
    window->setBackgroundColor(kWindow);

    auto card = ui::View::initWithFrame({20, 20, 160, 100});
    card->setBackgroundColor(Color::redColor());
    card->layer()->setCornerRadius(24);
    card->layer()->setBorderWidth(4);
    card->layer()->setBorderColor(Color::rgba(0, 0, 1, 1));
    card->setClipsToBounds(true);
    auto inner = ui::View::initWithFrame({-10, -10, 60, 60});
    inner->setBackgroundColor(Color::greenColor());
    card->addSubview(inner);
    window->addSubview(card);

    auto label = ui::Label::initWithFrame({200, 20, 200, 30});
    label->setText("Hovrex");
    label->setFont(ui::Font::boldSystemFontOfSize(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(Color::whiteColor());
    window->addSubview(label);

    auto png = fixtures::writeTemp("swatch@2x.png", fixtures::pngOf(40, 40, kSwatch.argb()));
    auto image = ui::Image::imageWithContentsOfFile(png);
    ASSERT_TRUE(image);
    auto imageView = ui::ImageView::initWithFrame({420, 20, 60, 40});
    imageView->setImage(image);
    imageView->setContentMode(ui::ContentMode::Center);
    window->addSubview(imageView);

    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({20, 150, 200, 44});
    button->setBackgroundImage(framedOrange(), ui::ControlStateNormal);
    button->setTitle("Upload", ui::ControlStateNormal);
    button->setTitleColor(Color::whiteColor(), ui::ControlStateNormal);
    window->addSubview(button);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();

    gfx::Renderer renderer;
    auto& app = ui::Application::sharedApplication();
    gfx::Bitmap plain = renderer.renderApplication(app);
    snapshot(plain, "sample_screen.png");
    ASSERT_EQ(plain.width(), 1136);
    ASSERT_EQ(plain.height(), 640);

    // Rounded, bordered, clipping card.
    EXPECT_TRUE(near(at(plain, 120, 90), Color::redColor()));
    EXPECT_TRUE(near(at(plain, 21.5, 70), Color::rgba(0, 0, 1, 1)));  // left border
    EXPECT_TRUE(near(at(plain, 120, 118.5), Color::rgba(0, 0, 1, 1)));  // bottom border
    EXPECT_TRUE(near(at(plain, 50, 50), Color::greenColor()));          // child inside
    EXPECT_TRUE(near(at(plain, 21, 21), kWindow));   // cut-off corner: neither green nor red
    EXPECT_TRUE(near(at(plain, 15, 50), kWindow));   // child clipped at the card's edge
    EXPECT_TRUE(near(at(plain, 22, 22), kWindow));

    // Label: white box, dark text centred in it.
    EXPECT_TRUE(near(at(plain, 202, 22), Color::whiteColor()));
    EXPECT_GT(colours(plain, label->frame()), 8u);
    EXPECT_NEAR(inkCentre(plain, label->frame(), 0.5), 300, 3);

    // A 20 x 20 point @2x image centred in its 60 x 40 view.
    EXPECT_TRUE(near(at(plain, 450, 40), kSwatch));
    EXPECT_TRUE(near(at(plain, 440.25, 30.25), kSwatch));
    EXPECT_TRUE(near(at(plain, 439.75, 40), kWindow));
    EXPECT_TRUE(near(at(plain, 425, 25), kWindow));

    // Button: the frame of the stretched background stays one pixel, the middle is orange, and
    // the white title sits in the middle.
    EXPECT_TRUE(near(at(plain, 20.25, 172), kDark, 0.05));
    EXPECT_TRUE(near(at(plain, 22, 172), kOrange, 0.05));
    EXPECT_TRUE(near(at(plain, 40, 160), kOrange, 0.05));
    EXPECT_GT(colours(plain, {90, 160, 60, 24}), 8u);
    EXPECT_TRUE(near(at(plain, 120, 150.25), kDark, 0.05));
    EXPECT_TRUE(near(at(plain, 120, 152), kOrange, 0.05));

    // The alert dims what lies below it and draws its box with its texts over the centre.
    auto alert = ui::AlertView::initWithTitle("Delete clip?", "It cannot be undone.", {}, "Cancel", {"OK"});
    alert->show();
    ASSERT_TRUE(alert->alertWindow());
    alert->alertWindow()->layoutIfNeeded();
    gfx::Bitmap withAlert = renderer.renderApplication(app);
    snapshot(withAlert, "sample_screen_alert.png");
    Color before = at(plain, 500, 300), after = at(withAlert, 500, 300);
    EXPECT_LT(after.red, before.red - 0.1);
    EXPECT_NEAR(after.red, after.green, 0.02);  // dimmed, not tinted
    ui::Rect title = alert->titleLabel()->convertRectToView(alert->titleLabel()->bounds(), nullptr);
    EXPECT_GT(colours(withAlert, title), 4u) << "alert title not drawn";
    ui::Rect box = alert->convertRectToView(alert->bounds(), nullptr);
    EXPECT_TRUE(box.contains({284, 160}));
    Color centre = at(withAlert, box.x() + 4, box.midY());
    EXPECT_GT(centre.red + centre.green + centre.blue, after.red + after.green + after.blue);

    // The window alone is the screen without the alert.
    gfx::Bitmap alone = renderer.renderWindow(*window);
    EXPECT_EQ(alone.pixel(240, 180), plain.pixel(240, 180));
    EXPECT_EQ(alone.pixel(1000, 600), plain.pixel(1000, 600));
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
}

}  // namespace
