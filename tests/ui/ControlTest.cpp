/*
 * Exercises controls through simulated touches and directly sent events: which events a touch
 * produces, how targets are added, skipped and removed, and how a button picks its title, colour
 * and layout. The fixture places an 80 by 40 button at (100, 100) in the window, so a touch at
 * (120, 120) hits it and one at (10, 10) lands on the bare window. A shared recorder notes the
 * action calls.
 */
#include "UiFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <cstdint>
#include <vector>

using namespace ui;

namespace {

struct Recorder {
    std::vector<std::string> calls;
    void clicked(Button* sender) { calls.push_back(sender ? "clicked:" + sender->currentTitle() : "null"); }
    void plain() { calls.push_back("plain"); }
};

class Controls : public UiFixture {
protected:
    void SetUp() override {
        // This override replaces the base set-up, so it has to be called explicitly, before the
        // window is used.
        UiFixture::SetUp();
        button = Button::buttonWithType(ButtonType::Custom);
        button->setFrame({100, 100, 80, 40});
        button->setTitle("OK", ControlStateNormal);
        window->addSubview(button);
        recorder = std::make_shared<Recorder>();
    }
    std::shared_ptr<Button> button;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(Controls, TouchUpInsideOnlyWhenTheTouchEndsInside) {
    std::vector<ControlEvents> seen;
    button->addTarget(recorder, &Recorder::clicked, ControlEventTouchUpInside);
    // This form takes any callable and ties it to the life of the given object, here the recorder.
    button->addTarget(std::weak_ptr<void>(recorder), [&](Control*) { seen.push_back(ControlEventTouchUpOutside); },
                      ControlEventTouchUpOutside);

    ASSERT_TRUE(touches.down({120, 120}));
    EXPECT_TRUE(button->isHighlighted());
    touches.up({150, 130});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"clicked:OK"});

    // Within the tracking slop still counts as inside; beyond it does not.
    touches.down({120, 120});
    // The button's bottom edge is at y 140, so this is 60 points below it and still counts as
    // inside. The later move to (400, 300) is 220 points past the right edge and does not.
    touches.move({120, 200});
    touches.up({120, 200});
    EXPECT_EQ(recorder->calls.size(), 2u);
    touches.down({120, 120});
    touches.move({400, 300});
    // The highlight goes as soon as the finger leaves the slop, before the touch ends.
    EXPECT_FALSE(button->isHighlighted());
    touches.up({400, 300});
    EXPECT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Controls, DisabledControlsSendNothingAndGoneTargetsAreSkipped) {
    button->addTarget(recorder, &Recorder::plain, ControlEventTouchUpInside);
    button->setEnabled(false);
    touches.tap({120, 120});
    EXPECT_TRUE(recorder->calls.empty());
    button->setEnabled(true);
    touches.tap({120, 120});
    EXPECT_EQ(recorder->calls.size(), 1u);

    recorder.reset();  // held weakly: the action is dropped, not called on a dead object
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    // After the send, the entry of the dead target is no longer counted.
    EXPECT_EQ(button->targetCount(), 0u);
}

TEST_F(Controls, RemoveTargetAndActionsThatDropTheControl) {
    int calls = 0;
    button->addTarget(recorder, &Recorder::plain, ControlEventTouchUpInside | ControlEventTouchDown);
    // Removal works per event: the same target stays registered for touch down.
    button->removeTarget(recorder.get(), ControlEventTouchUpInside);
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_TRUE(recorder->calls.empty());
    button->sendActionsForControlEvents(ControlEventTouchDown);
    EXPECT_EQ(recorder->calls.size(), 1u);

    // An action that removes the button from the window (its last owner) ends cleanly.
    auto holder = std::make_shared<int>(0);
    button->addTarget(std::weak_ptr<void>(holder), [&](Control* c) { ++calls; c->removeFromSuperview(); },
                      ControlEventTouchUpInside);
    std::weak_ptr<Button> weak = button;
    // Gives up the fixture's pointer so that the window is the last owner. The action then drops
    // that owner while the control is still sending, and the send must survive it.
    button.reset();
    touches.tap({120, 120});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(Controls, ButtonStatesFallBackToNormal) {
    auto red = Color::redColor();
    button->setTitleColor(red, ControlStateNormal);
    button->setTitle("Pause", ControlStateSelected);
    // No title is set for the highlighted state, so the normal one is used; the selected state has
    // its own.
    EXPECT_EQ(button->titleForState(ControlStateHighlighted), "OK");
    EXPECT_EQ(button->titleForState(ControlStateSelected), "Pause");
    EXPECT_EQ(button->titleColorForState(ControlStateDisabled), red);
    // With no image for the normal state either, the fallback ends in null.
    EXPECT_EQ(button->imageForState(ControlStateSelected), nullptr);

    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Pause");
    // The label shows the new state's title at once, with no layout pass or run loop turn in
    // between.
    EXPECT_EQ(button->titleLabel()->text(), "Pause");
    EXPECT_EQ(button->titleLabel()->textColor(), red);
    button->setSelected(false);
    EXPECT_EQ(button->titleLabel()->text(), "OK");
    // Unset colour of a custom button is white.
    auto plain = Button::buttonWithType();
    EXPECT_EQ(plain->currentTitleColor(), Color::whiteColor());
}

std::shared_ptr<Image> solidImage(int w, int h, double scale) {
    // Four bytes per pixel, all 255, give opaque white; 40 by 40 pixels take 6400 bytes.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4), 255);
    return Image::fromPixels(px.data(), w, h, Image::PixelFormat::RGBA, scale);
}

TEST_F(Controls, ButtonLayoutUsesTheOverridableRects) {
    struct Shifted : Button {
        // Layout must go through these virtual methods: the title's x of 20 is the content rect's
        // 0 plus the 20 added here, not a default position.
        Rect imageRectForContentRect(const Rect& c) const override { return {c.x(), c.y(), 10, 10}; }
        Rect titleRectForContentRect(const Rect& c) const override { return {c.x() + 20, c.y(), 30, 12}; }
    };
    auto b = std::make_shared<Shifted>();
    b->setFrame({0, 0, 90, 90});
    b->setImage(solidImage(40, 40, 2), ControlStateNormal);
    b->setTitle("x", ControlStateNormal);
    b->layoutIfNeeded();
    expectRect(b->imageView()->frame(), 0, 0, 10, 10);
    expectRect(b->titleLabel()->frame(), 20, 0, 30, 12);

    // The default: a @2x image of 40 pixels is 20 points, centred in the content rect.
    auto plain = Button::buttonWithType();
    plain->setFrame({0, 0, 90, 90});
    plain->setImage(solidImage(40, 40, 2), ControlStateNormal);
    plain->layoutIfNeeded();
    // The offset is (90 - 20) / 2 = 35 on both axes.
    expectRect(plain->imageView()->frame(), 35, 35, 20, 20);
    // Shrinks the button to its image while the origin stays at (0, 0).
    plain->sizeToFit();
    expectRect(plain->frame(), 0, 0, 20, 20);
}

TEST_F(Controls, ASuperviewsSingleTapYieldsToAControlButNotToPlainViews) {
    int taps = 0;
    auto holder = std::make_shared<int>(0);
    // The recognizer is given its target as a weak pointer, so holder is kept alive for the whole
    // test.
    auto tap = TapGestureRecognizer::initWithTarget(std::weak_ptr<void>(holder), [&](GestureRecognizer*) { ++taps; });
    window->addGestureRecognizer(tap);
    button->addTarget(recorder, &Recorder::plain, ControlEventTouchUpInside);
    touches.tap({120, 120});
    // The enabled button takes the tap, and the window's recognizer does not fire.
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(recorder->calls.size(), 1u);
    touches.tap({10, 10});
    EXPECT_EQ(taps, 1);
    // A disabled control no longer claims the tap, so the same touch now reaches the window's
    // recognizer and the count goes from 1 to 2.
    button->setEnabled(false);
    touches.tap({120, 120});
    EXPECT_EQ(taps, 2);
}

}  // namespace
