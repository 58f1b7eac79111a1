/*
 * Draws the upload button as a title with a smaller detail line, and a progress view that covers
 * both while shown. Showing or hiding that view is the caller's job; setProgress just updates the
 * percentage and the fill. Layout depends on the detail font: its line height is the band that
 * titleRectForContentRect leaves free, so layoutSubviews sets the font before the base class
 * places the title, then puts the detail line under the result.
 */
#include "cloud/HXProgressButton.h"

#include "host/DGKColor.h"
#include "platform/ui/Font.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr std::uint32_t kButtonBlue = 0xE62581E9;
constexpr std::uint32_t kTrackGrey = 0x999999;
constexpr ui::AutoresizingMask kFlexibleSize =
    ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight;
}  // namespace

HXProgressButton::HXProgressButton(ui::Rect frame) : ui::Button(frame, ui::ButtonType::Custom) {
    const ui::Rect b{0, 0, frame.width(), frame.height()};

    layer()->setCornerRadius(4);
    setClipsToBounds(true);
    titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setMinimumScaleFactor(kMinimumTitleScale);
    setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    setBackgroundColor(DGKColor::colorWithARGB(kButtonBlue));

    _detailLabel = std::make_shared<ui::Label>();
    _detailLabel->setBackgroundColor(ui::Color::clearColor());
    _detailLabel->setTextColor(ui::Color::whiteColor());
    _detailLabel->setFont(ui::Font::systemFontOfSize(kDetailFontSize));
    _detailLabel->setTextAlignment(ui::TextAlignment::Center);
    _detailLabel->setAdjustsFontSizeToFitWidth(true);
    _detailLabel->setMinimumScaleFactor(kMinimumTitleScale);
    // Added before the progress view so that it lies beneath it.
    addSubview(_detailLabel);

    _progressView = std::make_shared<ui::View>(b);
    _progressView->setAutoresizingMask(kFlexibleSize);
    _progressView->setHidden(true);
    _progressView->setBackgroundColor(DGKColor::colorWithRGB(kTrackGrey));
    addSubview(_progressView);

    _progressTrackView = std::make_shared<ui::View>(b);
    _progressTrackView->setAutoresizingMask(kFlexibleSize);
    _progressTrackView->setBackgroundColor(DGKColor::colorWithARGB(kButtonBlue));
    // The track goes in before the percentage label, so the text stays on top of the fill.
    _progressView->addSubview(_progressTrackView);

    _progressLabel = std::make_shared<ui::Label>(b);
    _progressLabel->setBackgroundColor(ui::Color::clearColor());
    _progressLabel->setAutoresizingMask(kFlexibleSize);
    _progressLabel->setTextColor(ui::Color::whiteColor());
    _progressLabel->setFont(ui::Font::boldSystemFontOfSize(16));
    _progressLabel->setTextAlignment(ui::TextAlignment::Center);
    _progressLabel->setAdjustsFontSizeToFitWidth(true);
    _progressLabel->setMinimumScaleFactor(kMinimumTitleScale);
    _progressView->addSubview(_progressLabel);
}

// With 0.256 and a bar 300 points wide, the text is 26% and the fill 76.8 points wide; the text is
// rounded, the fill is not.
void HXProgressButton::setProgress(double progress) {
    _progress = progress;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * progress);
    _progressLabel->setText(text);
    const ui::Rect bar = _progressView->frame();
    _progressTrackView->setFrame({0, 0, progress * bar.width(), bar.height()});
}

void HXProgressButton::setDetailLabel(std::shared_ptr<ui::Label> label) {
    if (label == _detailLabel) return;
    if (_detailLabel) _detailLabel->removeFromSuperview();
    _detailLabel = std::move(label);
    // Keep it under the progress view, which must cover everything while an upload runs.
    if (_detailLabel) insertSubviewBelowSubview(_detailLabel, _progressView.get());
    setNeedsLayout();
}

void HXProgressButton::setDetailFontSize(double size) {
    if (_detailLabel && size > 0 && _detailLabel->font()->pointSize() != size)
        _detailLabel->setFont(ui::Font::systemFontOfSize(size));
}

double HXProgressButton::detailBandHeight() const {
    return _detailLabel ? _detailLabel->font()->lineHeight() : 0;
}

ui::Rect HXProgressButton::titleRectForContentRect(const ui::Rect& contentRect) const {
    // The title fits above the detail line, and the two share the middle of the button as one
    // block.
    const double band = detailBandHeight();
    ui::Rect above = contentRect;
    above.size.height = std::max(0.0, contentRect.height() - band);
    ui::Rect r = ui::Button::titleRectForContentRect(above);
    // In a content rectangle 55 high at y 0 with a 14-point band, a title 20 high starts at (55 -
    // 20 - 14) / 2 = 10.5, so the block ends at 44.5. The max keeps a block taller than the button
    // from starting above its top.
    r.origin.y = std::max(contentRect.y(), contentRect.y() + (contentRect.height() - r.height() - band) * 0.5);
    return r;
}

void HXProgressButton::layoutSubviews() {
    // The title leads: the detail line is 12 points, and two points under the title as drawn
    // when that is smaller (a small screen's bold 10, a long title shrunk to fit).
    setDetailFontSize(std::min(kDetailFontSize, titleLabel()->font()->pointSize() - 2));
    ui::Button::layoutSubviews();
    // Measured after the first pass, because that pass sets the title's bounds. A title drawn at
    // 11 points brings the detail line from 12 down to 9; this changes the band, so a second pass
    // must place the title again. The floor is 6 points.
    const double drawn = titleLabel()->fittedPointSize(titleLabel()->bounds().size);
    if (_detailLabel && !titleLabel()->text().empty() && drawn - 2 < _detailLabel->font()->pointSize()) {
        setDetailFontSize(std::max(6.0, drawn - 2));
        ui::Button::layoutSubviews();
    }
    if (!_detailLabel) return;
    const double band = detailBandHeight();
    const ui::Rect b = bounds();
    const double below = titleLabel()->frame().maxY();
    // Keeps the line inside the button when the title reaches too far down.
    _detailLabel->setFrame({0, std::min(below, b.height() - band), b.width(), band});
}

std::string HXProgressButton::defaultAccessibilityValue() const {
    if (!_progressView->isHidden()) return _progressLabel->text();
    return _detailLabel ? _detailLabel->text() : std::string();
}
