/*
 * Draws the game as plain views whose places depend only on the time, the hero's lift, the score
 * and the view's size. The constructor makes the views once, with empty frames, and `layout` gives
 * them their places, so one `layout` or `layoutAt` must come before the first drawing. `layoutAt`
 * works out lift and score from the time and passes them to `layout`. Nothing carries over from
 * one call to the next, so times may come in any order.
 */
#include "programs/demo/game/GameScene.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <cmath>
#include <cstdio>

namespace demo {


namespace {

// Later subviews are drawn over earlier ones, so the order of the calls in the constructor is the
// order from back to front.
std::shared_ptr<ui::View> box(ui::View& parent, ui::Color c, double radius = 0) {
    auto v = std::make_shared<ui::View>(ui::Rect{});
    v->setBackgroundColor(c);
    v->layer()->setCornerRadius(radius);
    parent.addSubview(v);
    return v;
}

// Blends from a at t = 0 to b at t = 1; the result is opaque whatever the alpha of the two.
ui::Color mix(ui::Color a, ui::Color b, double t) {
    return ui::Color::rgba(a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
                           a.blue + (b.blue - a.blue) * t, 1);
}

}  // namespace

GameScene::GameScene(double width, double height) : w_(width), h_(height) {
    root_ = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    root_->setClipsToBounds(true);
    sun_ = box(*root_, ui::Color::rgba(1, 0.85, 0.3, 1), 30);
    // A radius of 140 on the 280-point squares set in `layout` makes each hill a circle, of which
    // the top shows above the ground.
    for (int i = 0; i < 4; ++i) hills_.push_back(box(*root_, ui::Color::rgba(0.2, 0.55, 0.3, 1), 140));
    ground_ = box(*root_, ui::Color::rgba(0.36, 0.25, 0.15, 1));
    grass_ = box(*root_, ui::Color::rgba(0.3, 0.75, 0.25, 1));
    for (int i = 0; i < 5; ++i) platforms_.push_back(box(*root_, ui::Color::rgba(0.6, 0.38, 0.2, 1), 4));
    for (int i = 0; i < 8; ++i) {
        auto c = box(*root_, ui::Color::rgba(1, 0.82, 0.1, 1), 7);
        c->layer()->setBorderWidth(2);
        c->layer()->setBorderColor(ui::Color::rgba(0.75, 0.5, 0.05, 1));
        coins_.push_back(c);
    }
    hero_ = box(*root_, ui::Color::rgba(0.9, 0.2, 0.25, 1), 8);
    hero_->layer()->setBorderWidth(2);
    hero_->layer()->setBorderColor(ui::Color::rgba(0.45, 0.05, 0.1, 1));
    // The eye is the hero's subview, so its frame is in the hero's coordinates and it moves along
    // with each hop.
    eye_ = box(*hero_, ui::Color::whiteColor(), 4);
    scoreBar_ = box(*root_, ui::Color::colorWithWhite(0, 0.35), 6);
    score_ = std::make_shared<ui::Label>(ui::Rect{});
    score_->setFont(ui::Font::boldSystemFontOfSize(16));
    score_->setTextColor(ui::Color::whiteColor());
    root_->addSubview(score_);
    clock_ = std::make_shared<ui::Label>(ui::Rect{});
    clock_->setFont(ui::Font::boldSystemFontOfSize(18));
    clock_->setTextColor(ui::Color::whiteColor());
    root_->addSubview(clock_);
}

void GameScene::layoutAt(double t) {
    // The hero hops on the spot while the world scrolls by.
    const double phase = std::fmod(t, kHopSeconds) / kHopSeconds;
    // 4p(1 - p) is a parabola, 0 at both ends of a hop and 1 in the middle. At t = 0.375 the phase
    // is 0.25, so the lift is 0.75 * 120 = 90 points. The score gains 10 each half second.
    layout(t, 4 * phase * (1 - phase) * 120, static_cast<int>(t * 2.0) * 10);
}

void GameScene::layout(double t, double lift, int score) {
    // The size the view has now: a turned phone gives the game a portrait screen.
    w_ = root_->bounds().width();
    h_ = root_->bounds().height();
    ground_->setFrame({0, h_ - 40, w_, 40});
    // The grass reaches two points down over the ground's top edge, so no gap can show between
    // them.
    grass_->setFrame({0, h_ - 46, w_, 8});
    scoreBar_->setFrame({w_ - 170, 60, 160, 28});
    score_->setFrame({w_ - 164, 60, 150, 28});
    clock_->setFrame({12, h_ - 36, 200, 30});
    // The day turns to dusk over half a minute, so every part of the clip looks its own.
    const double dusk = std::fmod(t, 30.0) / 30.0;
    root_->setBackgroundColor(mix(ui::Color::rgba(0.45, 0.72, 0.95, 1), ui::Color::rgba(0.85, 0.45, 0.35, 1), dusk));
    sun_->setFrame({w_ * 0.15 + dusk * w_ * 0.5, 30 + dusk * (h_ * 0.45), 60, 60});

    const double speed = 90;  // points a second the world scrolls
    const double scroll = t * speed;
    // Hills move at 0.4 of the world's speed, which makes them look far away. fmod keeps the sign
    // of its first operand, so x can fall below -280, fully off the left edge, and is then moved
    // one span to the right. With w_ = 568 the span is 848: at t = 10 the first hill has x = -360,
    // which becomes 488.
    for (std::size_t i = 0; i < hills_.size(); ++i) {
        const double span = w_ + 280;
        double x = std::fmod(i * 260 - scroll * 0.4, span);
        if (x < -280) x += span;
        hills_[i]->setFrame({x, h_ - 150 - (i % 2) * 30, 280, 280});
    }
    for (std::size_t i = 0; i < platforms_.size(); ++i) {
        const double span = w_ + 120;
        double x = std::fmod(i * 170 + 200 - scroll, span);
        if (x < -120) x += span;
        platforms_[i]->setFrame({x, h_ - 110 - (i % 3) * 45, 110, 14});
    }
    for (std::size_t i = 0; i < coins_.size(); ++i) {
        const double span = w_ + 40;
        double x = std::fmod(i * 95 + 320 - scroll, span);
        if (x < -40) x += span;
        // Adding i shifts each coin's swing by one radian, so neighbours do not bob in step.
        const double bob = std::sin(t * 4 + i) * 4;
        coins_[i]->setFrame({x, h_ - 150 - (i % 3) * 40 + bob, 14, 14});
    }
    // 46 is the top of the grass and 36 the hero's own height, so a lift of 0 stands it on the
    // grass.
    hero_->setFrame({w_ * 0.28, h_ - 46 - 36 - lift, 36, 36});
    eye_->setFrame({22, 8, 8, 8});
    char text[64];
    std::snprintf(text, sizeof text, "SCORE %05d", score);
    score_->setText(text);
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
    clock_->setText(text);
}

}  // namespace demo
