/*
 * Formats times as clock text and as spoken text, and keeps the two labels, the timeline and the
 * play head in step with them. The constructor builds the subviews and places them for minute
 * texts; setDuration places them again when the clip crosses the one-hour mark. Both setters first
 * reduce their input to a finite, non-negative number and store it, since the remaining time is
 * worked out from the stored pair. The static text functions keep no state.
 */
#include "editor/HXE_VideoEditorViewTopbar.h"

#include "host/DGKColor.h"
#include "host/HXEContext.h"
#include "platform/ui/Font.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kLabelLeft = 71;  // elapsed label's x
constexpr double kLabelRight = 7;  // remaining label's distance from the right edge
constexpr double kGap = 8;         // between each label and the timeline
constexpr double kTimelineHeight = 30;

// Fields of an interval as a UTC clock shows them: the hour runs 00..23.
std::string clockText(double seconds, bool minus) {
    // Must come before the casts below, which are undefined for values an int cannot hold.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const double whole = std::floor(seconds);
    // The remainders are taken on doubles, so even a huge interval is below 60 or 24 when cast.
    // 3725.9 becomes 3725, then ss = 5, mm = 62 mod 60 = 2 and hh = 1, giving "01:02:05".
    const int ss = static_cast<int>(std::fmod(whole, 60));
    const int mm = static_cast<int>(std::fmod(std::floor(whole / 60), 60));
    const int hh = static_cast<int>(std::fmod(std::floor(whole / 3600), 24));
    char text[16];
    // Tests the full interval, not the wrapped hour: 90000 seconds is 25 hours and reads
    // "01:00:00", still in the long form.
    if (seconds / 3600 >= 1)
        std::snprintf(text, sizeof text, "%s%02d:%02d:%02d", minus ? "-" : "", hh, mm, ss);
    else
        std::snprintf(text, sizeof text, "%s%02d:%02d", minus ? "-" : "", mm, ss);
    return text;
}

// Non-negative and finite, else 0.
double seconds(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

// Measures a sample text in the label's own font by setting it for a moment, then puts the shown
// text back. The font must be set before this is called.
ui::Size fittedSize(ui::Label& label, const std::string& sample) {
    std::string keep = label.text();
    label.setText(sample);
    ui::Size size = label.sizeThatFits({0, 0});
    label.setText(keep);
    return size;
}

}  // namespace

std::string HXE_VideoEditorViewTopbar::elapsedText(double s) { return clockText(s, false); }

std::string HXE_VideoEditorViewTopbar::spokenText(double s) {
    // Lengths of 1e12 seconds or more are read as 0, which keeps the cast within range.
    const long long whole = static_cast<long long>(std::floor(seconds(s) < 1e12 ? seconds(s) : 0));
    auto context = HXEContext::defaultContext();
    // The table's text names the number as "%d"; it is put in by hand, never used as a format.
    auto part = [&](long long n, const char* one, const char* many) {
        // Without a context the key itself stands in for the text.
        std::string text = context ? context->localizedStringWithName(n == 1 ? one : many) : std::string(many);
        // Replaces the first "%d" only; a text without one stays as it is.
        if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
        return text;
    };
    // 3605 gives h = 1, m = 60 % 60 = 0 and sec = 5, so the minutes are left out below.
    const long long h = whole / 3600, m = whole / 60 % 60, sec = whole % 60;
    std::string out;
    auto add = [&](std::string piece) { out += (out.empty() ? "" : " ") + piece; };
    if (h > 0) add(part(h, "ACCESSIBILITY_HOUR", "ACCESSIBILITY_HOURS"));
    if (m > 0) add(part(m, "ACCESSIBILITY_MINUTE", "ACCESSIBILITY_MINUTES"));
    // Seconds are also added when nothing else was, so a zero length still says something.
    if (sec > 0 || out.empty()) add(part(sec, "ACCESSIBILITY_SECOND", "ACCESSIBILITY_SECONDS"));
    return out;
}
std::string HXE_VideoEditorViewTopbar::remainingText(double s) { return clockText(s, true); }

HXE_VideoEditorViewTopbar::HXE_VideoEditorViewTopbar(ui::Rect frame) : ui::View(frame) {
    const double H = frame.height();
    auto context = HXEContext::defaultContext();

    setBackgroundColor(DGKColor::colorWithARGB(0xB2000000));

    // Centred by its height of 30: a bar 44 high puts it at y = 7.
    _backButton = std::make_shared<ui::Button>(ui::Rect{0, (H - 30) * 0.5, 56, 30},
                                               ui::ButtonType::Custom);
    _backButton->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    _backButton->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    if (context) {
        _backButton->setTitle(context->localizedStringWithName("BUTTON_BACK"), ui::ControlStateNormal);
        _backButton->setImage(context->imageNamed("MediaPlayer/BackIcon@2x.png"), ui::ControlStateNormal);
    }
    addSubview(_backButton);

    auto makeLabel = [](const char* text) {
        auto label = std::make_shared<ui::Label>(ui::RectZero);
        label->setTextColor(ui::Color::whiteColor());
        label->setBackgroundColor(ui::Color::clearColor());
        label->setFont(ui::Font::systemFontOfSize(12));
        label->setText(text);
        return label;
    };
    _leftLabel = makeLabel("00:00");
    addSubview(_leftLabel);
    _rightLabel = makeLabel("-00:00");
    if (context) {
        // Read as "Elapsed: 5 seconds", "Remaining: 25 seconds".
        _leftLabel->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_ELAPSED"));
        _rightLabel->setAccessibilityLabel(context->localizedStringWithName("ACCESSIBILITY_REMAINING"));
    }
    _leftLabel->setAccessibilityValue(spokenText(0));
    _rightLabel->setAccessibilityValue(spokenText(0));
    _rightLabel->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin);
    addSubview(_rightLabel);

    _editProgressView = HXE_VideoEditorViewProgressView::initWithFrame(ui::RectZero);
    _editProgressView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    // Needs both labels, with their fonts, and the timeline to exist, as it measures and moves all
    // three.
    placeLabels(false);
    addSubview(_editProgressView);
}

// Sizes come from a row of zeros, not from the current text, so the frames do not shift each time
// the digits change.
void HXE_VideoEditorViewTopbar::placeLabels(bool hours) {
    hourLabels_ = hours;
    const double W = bounds().width(), H = bounds().height();
    ui::Size left = fittedSize(*_leftLabel, hours ? "00:00:00" : "00:00");
    ui::Size right = fittedSize(*_rightLabel, hours ? "-00:00:00" : "-00:00");
    _leftLabel->setFrame({kLabelLeft, (H - left.height) * 0.5, left.width, left.height});
    _rightLabel->setFrame(
        {W - kLabelRight - right.width, (H - right.height) * 0.5, right.width, right.height});
    const double xL = _leftLabel->frame().x(), xR = _rightLabel->frame().x();
    // The width leaves one gap on each side. With W = 480 and labels 36 and 40 wide, the left
    // label ends at 107 and the right one starts at 433; the timeline starts at 115, is 417 - 107
    // = 310 wide and ends at 425.
    _editProgressView->setFrame({xL + left.width + kGap, (H - kTimelineHeight) * 0.5,
                                 (xR - 2 * kGap) - (xL + left.width), kTimelineHeight});
}

void HXE_VideoEditorViewTopbar::setDuration(double s) {
    _duration = seconds(s);
    _editProgressView->setDuration(_duration);
    const bool hours = _duration / 3600 >= 1;
    // Measuring and moving is needed only when the text form changes, such as from 3599 to 3600
    // seconds.
    if (hours != hourLabels_) placeLabels(hours);
    // A play time beyond the duration gives a negative difference, which the text functions show
    // as 0. The play head is not moved here; setPlayTime does that.
    _rightLabel->setText(remainingText(_duration - _playTime));
    _rightLabel->setAccessibilityValue(spokenText(_duration - _playTime));
}

// The trim's end is a fraction of the duration. With a duration of 100 and an end of 0.5, a play
// time of 30 puts the head at 0.3, while 60 holds it at 0.5; the labels still show the 60.
void HXE_VideoEditorViewTopbar::setPlayTime(double s) {
    _playTime = seconds(s);
    auto& timeline = *_editProgressView;
    // The play head never passes the trim's end; a zero duration fails the test (no division).
    if (timeline.endValue() * _duration > _playTime)
        timeline.setPlayedValue(_playTime / _duration);
    else
        timeline.setPlayedValue(timeline.endValue());
    _leftLabel->setText(elapsedText(_playTime));
    _rightLabel->setText(remainingText(_duration - _playTime));
    // Read with units ("5 seconds"), not as the digits on show.
    _leftLabel->setAccessibilityValue(spokenText(_playTime));
    _rightLabel->setAccessibilityValue(spokenText(_duration - _playTime));
}

void HXE_VideoEditorViewTopbar::setVideoImages(ImageArray images) {
    _editProgressView->setImages(std::move(images));
}

const HXE_VideoEditorViewTopbar::ImageArray& HXE_VideoEditorViewTopbar::videoImages() const {
    return _editProgressView->images();
}
