#pragma once
#include <memory>
#include <vector>

namespace ui {
class Label;
class View;
}  // namespace ui

namespace demo {

// The sample game's picture: sky, sun, rolling hills, platforms, coins, a hopping hero and a
// score, moved to where they are at a given time. Plain views, drawn by the renderer.
class GameScene {
public:
    GameScene(double width, double height);
    // The sample clip's picture: the hero hops by itself and the score counts the time.
    void layoutAt(double seconds);
    // The live game's picture: the world at `seconds`, the hero `lift` points off the ground.
    void layout(double seconds, double lift, int score);
    const std::shared_ptr<ui::View>& view() const { return root_; }
    // When the hero lands (the sound track blips then).
    static constexpr double kHopSeconds = 1.5;

private:
    double w_, h_;
    std::shared_ptr<ui::View> root_, sun_, hero_, eye_, ground_, grass_, scoreBar_;
    std::vector<std::shared_ptr<ui::View>> hills_, platforms_, coins_;
    std::shared_ptr<ui::Label> score_, clock_;
};

}  // namespace demo
