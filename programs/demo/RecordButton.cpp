/*
 * Builds the record button's small window and keeps its look in step with the host's recording.
 * startedAt_ is the state that matters: zero or more means recording, and refresh() redraws dot,
 * text and label from it and refused_. A tap reaches toggle(), which starts at once but stops in
 * two steps: it asks the host, and recordingEnded() returns the button to idle when the answer
 * comes.
 */
#include "programs/demo/RecordButton.h"

#include "host/Hovrex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdio>

namespace demo {


std::shared_ptr<RecordButton> RecordButton::create() {
    // The constructor is private, so make_shared cannot reach it. The shared owner must exist
    // before the target is added and before toggle() calls weak_from_this().
    std::shared_ptr<RecordButton> b(new RecordButton());
    b->window_ = ui::Window::initWithFrame({kMargin, 24, kWidth, kHeight});
    // Over the game, under the editor's and the share screen's windows.
    b->window_->setWindowLevel(ui::WindowLevelNormal + 1);
    b->window_->setRootViewController(std::make_shared<ui::ViewController>());
    auto root = b->window_->rootViewController()->view();
    b->window_->setBackgroundColor(ui::Color::clearColor());
    root->setBackgroundColor(ui::Color::clearColor());
    b->button_ = ui::Button::initWithFrame({0, 0, kWidth, kHeight});
    b->button_->setBackgroundColor(ui::Color::colorWithWhite(0, 0.45));
    b->button_->layer()->setCornerRadius(kHeight / 2);
    b->button_->setAccessibilityLabel("Record");
    b->ring_ = std::make_shared<ui::View>(ui::Rect{6, 6, 20, 20});
    // Half of 20 makes the ring a circle. The dot shares its centre: 6 + 20 / 2 and 10 + 12 / 2
    // are both 16, half the button's height.
    b->ring_->layer()->setCornerRadius(10);
    b->ring_->layer()->setBorderWidth(2);
    b->ring_->layer()->setBorderColor(ui::Color::whiteColor());
    // Ring, dot and label take no touches themselves, so a tap on them counts as one on the
    // button.
    b->ring_->setUserInteractionEnabled(false);
    b->dot_ = std::make_shared<ui::View>(ui::Rect{10, 10, 12, 12});
    b->dot_->setUserInteractionEnabled(false);
    b->time_ = ui::Label::initWithFrame({32, 0, kWidth - 38, kHeight});
    b->time_->setFont(ui::Font::boldSystemFontOfSize(14));
    b->time_->setTextColor(ui::Color::whiteColor());
    b->time_->setUserInteractionEnabled(false);
    b->button_->addSubview(b->ring_);
    b->button_->addSubview(b->dot_);
    b->button_->addSubview(b->time_);
    root->addSubview(b->button_);
    b->button_->addTarget(b, &RecordButton::buttonClickHandler, ui::ControlEventTouchUpInside);
    b->refresh();
    return b;
}

RecordButton::~RecordButton() {
    // The timer repeats until it is invalidated, so it must not outlive the button.
    if (timer_) timer_->invalidate();
}

void RecordButton::show() { window_->setHidden(false); }
void RecordButton::hide() { window_->setHidden(true); }

const std::string& RecordButton::elapsedText() const { return time_->text(); }

void RecordButton::buttonClickHandler(ui::Button*) { toggle(); }

bool RecordButton::toggle() {
    // startedAt_ stays set until the host answers, so recording() is still true here; without this
    // check a second tap would ask for another stop.
    if (stopping_) return false;
    if (!recording()) {
        refused_ = !Hovrex::startRecording();
        if (refused_) {
            // The host said why in its line; the button says that it did not start.
            refresh();
            return false;
        }
        startedAt_ = fnd::RunLoop::main().now();
        // The button owns the timer, so a strong pointer in its callback would keep both alive for
        // good.
        std::weak_ptr<RecordButton> weak = weak_from_this();
        // Four looks a second keep the whole seconds shown close to the clock.
        timer_ = fnd::Timer::scheduledTimer(0.25, true, [weak](fnd::Timer&) {
            if (auto b = weak.lock()) b->refresh();
        });
        refresh();
        return true;
    }
    stopping_ = true;
    std::weak_ptr<RecordButton> weak = weak_from_this();
    Hovrex::stopRecording([weak](std::shared_ptr<HXERecording> r, const std::string& problem) {
        if (auto b = weak.lock()) b->recordingEnded(std::move(r), problem);
    });
    return true;
}

void RecordButton::recordingEnded(std::shared_ptr<HXERecording> recording, const std::string& problem) {
    // All state is back to idle before the handler runs, so a handler that calls toggle() starts a
    // new recording.
    stopping_ = false;
    startedAt_ = -1;
    if (timer_) timer_->invalidate();
    timer_.reset();
    refresh();
    if (onRecorded_) onRecorded_(std::move(recording), problem);
}

void RecordButton::refresh() {
    const bool on = recording();
    // A square to stop, a dot to start.
    dot_->layer()->setCornerRadius(on ? 2 : 6);
    char text[16] = "";
    if (on) {
        // The cast drops the fraction: 75.8 s gives 75, shown as "01:15".
        const int s = static_cast<int>(fnd::RunLoop::main().now() - startedAt_);
        std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, refused_ ? "ERR" : "REC");
    }
    // refused_ keeps its value until the next attempt to start, so the grey dot and "ERR" stay
    // until then.
    dot_->setBackgroundColor(refused_ && !on ? ui::Color::colorWithWhite(0.6, 1) : ui::Color::rgba(0.9, 0.1, 0.12, 1));
    time_->setText(text);
    button_->setAccessibilityLabel(on ? "Stop recording" : refused_ ? "Recording refused; tap to try again" : "Record");
}

}  // namespace demo
