#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace ui {

// Static text. Measured and drawn from the same TextLayout so the fitted size is what is drawn.
// Does not take touches by default. The text is drawn centred vertically in the bounds.
class Label : public View {
public:
    explicit Label(Rect frame = {});
    static std::shared_ptr<Label> initWithFrame(Rect frame) { return std::make_shared<Label>(frame); }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const std::shared_ptr<Font>& font() const { return font_; }  // never none (system 17)
    void setFont(std::shared_ptr<Font> font);
    Color textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    int numberOfLines() const { return lines_; }  // 0: as many as fit
    void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; }
    LineBreakMode lineBreakMode() const { return breakMode_; }
    void setLineBreakMode(LineBreakMode m) { breakMode_ = m; }
    Color shadowColor() const { return shadowColor_; }
    void setShadowColor(Color c) { shadowColor_ = c; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // Fitting a text that is too wide for the bounds, as the platform's labels do: the font
    // shrinks (in half points) down to minimumScaleFactor of its size; if it still does not fit
    // on one line, the text wraps onto the lines the bounds' height holds, at the largest size
    // down to that floor whose lines fit; only then is it truncated. Off by default.
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a);
    double minimumScaleFactor() const { return minimumScale_; }
    void setMinimumScaleFactor(double f);
    // The layout of this label's text fitted into `box` (with fitting off: the plain layout).
    std::shared_ptr<const TextLayout> fittedLayout(Size box) const;
    // The font size that layout is drawn at.
    double fittedPointSize(Size box) const;

    // The laid-out text for a width (0: unbounded) with this label's lines, alignment and break mode.
    std::shared_ptr<const TextLayout> layoutForWidth(double width) const;
    // Where the text box sits for `bounds` when drawn with at most `numberOfLines` lines: at the
    // bounds' left, full bounds width, its measured height (clipped to the bounds), centred
    // vertically.
    virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    // The layout and box the renderer draws with (bounds of this label).
    std::shared_ptr<const TextLayout> drawingLayout() const;
    Rect drawingRect() const;

    // The measured text size within size.width (unbounded when 0 or less).
    Size sizeThatFits(Size size) const override;

protected:
    // An element read by its text; once given a label of its own, the text is its value
    // ("Elapsed" = "00:05"). An empty label is not read.
    bool defaultIsAccessibilityElement() const override { return !text_.empty(); }
    std::string defaultAccessibilityLabel() const override { return text_; }
    std::string defaultAccessibilityValue() const override { return hasAccessibilityLabel() ? text_ : std::string(); }
    AccessibilityTraits defaultAccessibilityTraits() const override { return AccessibilityTraitStaticText; }

private:
    std::string text_;
    std::shared_ptr<Font> font_;
    Color textColor_ = Color::blackColor();
    Color shadowColor_ = Color::clearColor();
    Size shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode breakMode_ = LineBreakMode::TruncateTail;
    int lines_ = 1;
    bool enabled_ = true;
    bool adjusts_ = false;
    double minimumScale_ = 0;
    struct Fit {
        std::shared_ptr<const TextLayout> layout;
        double pointSize = 0;
    };
    Fit fit(Size box) const;
};

}  // namespace ui
