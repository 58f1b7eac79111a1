#pragma once
#include "editor/HXE_VideoEditorViewProgressView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

// The translucent bar across the top of the editor: back button, elapsed time, timeline,
// remaining time. Turns play time and duration (seconds) into the two texts and the play head.
// The labels are sized for "mm:ss"; a clip of an hour or more widens them (and narrows the
// timeline) so that "HH:mm:ss" is not cut.
class HXE_VideoEditorViewTopbar : public ui::View {
public:
    using ImageArray = HXE_VideoEditorViewProgressView::ImageArray;

    explicit HXE_VideoEditorViewTopbar(ui::Rect frame);
    static std::shared_ptr<HXE_VideoEditorViewTopbar> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_VideoEditorViewTopbar>(frame);
    }

    const std::shared_ptr<ui::Button>& backButton() const { return _backButton; }
    const std::shared_ptr<HXE_VideoEditorViewProgressView>& editProgressView() const {
        return _editProgressView;
    }

    double duration() const { return _duration; }
    void setDuration(double seconds);
    double playTime() const { return _playTime; }
    void setPlayTime(double seconds);

    // Forwarded to the timeline.
    void setVideoImages(ImageArray images);
    const ImageArray& videoImages() const;

    const std::shared_ptr<ui::Label>& leftLabel() const { return _leftLabel; }
    const std::shared_ptr<ui::Label>& rightLabel() const { return _rightLabel; }

    // "mm:ss", or "HH:mm:ss" from one hour on, from the interval alone (no time zone or
    // calendar); fractions of a second are dropped. Not-a-number, infinite and negative values
    // show as 0.
    static std::string elapsedText(double seconds);
    // The same with a leading minus sign.
    static std::string remainingText(double seconds);
    // A length as a screen reader says it, with its units in the user's language ("1 minute
    // 5 seconds"), from the host context's texts.
    static std::string spokenText(double seconds);

private:
    // Sizes both labels for minute or hour texts and puts the timeline between them.
    void placeLabels(bool hours);

    std::shared_ptr<ui::Label> _leftLabel;
    std::shared_ptr<ui::Label> _rightLabel;
    std::shared_ptr<ui::Button> _backButton;
    std::shared_ptr<HXE_VideoEditorViewProgressView> _editProgressView;
    double _duration = 0;
    double _playTime = 0;
    bool hourLabels_ = false;  // the labels are sized for "HH:mm:ss"
};
