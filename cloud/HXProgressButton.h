#pragma once
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <memory>

// The share screens' upload button: a blue rounded button whose progress view, while shown,
// covers it with a grey bar that fills from the left with the percentage in the middle.
//
// Titles that do not fit shrink to kMinimumTitleScale of their size, then wrap; the detail line
// stays smaller than the title, so the title leads.
class HXProgressButton : public ui::Button {
public:
    static constexpr double kMinimumTitleScale = 0.6;

    explicit HXProgressButton(ui::Rect frame);
    static std::shared_ptr<HXProgressButton> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXProgressButton>(frame);
    }

    // Not clamped: callers pass a fraction between 0 and 1.
    void setProgress(double progress);
    double progress() const { return _progress; }

    // Hidden until a caller shows it for a running upload.
    const std::shared_ptr<ui::View>& progressView() const { return _progressView; }

    // A second line under the title (the share screens put the file size there).
    const std::shared_ptr<ui::Label>& detailLabel() const { return _detailLabel; }
    void setDetailLabel(std::shared_ptr<ui::Label> label);

    void layoutSubviews() override;
    ui::Rect titleRectForContentRect(const ui::Rect& contentRect) const override;

protected:
    // Read by its title, with the percentage as its value while the bar shows (the file size
    // otherwise).
    std::string defaultAccessibilityValue() const override;

private:
    static constexpr double kDetailFontSize = 12;
    void setDetailFontSize(double size);
    double detailBandHeight() const;

    std::shared_ptr<ui::View> _progressTrackView;
    std::shared_ptr<ui::Label> _progressLabel;
    std::shared_ptr<ui::View> _progressView;
    double _progress = 0;
    std::shared_ptr<ui::Label> _detailLabel;
};
