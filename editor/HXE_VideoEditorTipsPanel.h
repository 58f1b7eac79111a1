#pragma once
#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The half-transparent cover of the editor while a commentary is being prepared: a message over
// a spinner (loading), or over a count of seconds that runs down once a second and then hides
// the panel and calls the completion (countdown). Lays its labels out only when a text or a
// count is set. The running countdown timer holds the panel, so the countdown ends and its
// completion runs even when the panel was hidden and nobody else keeps it; a cancelled or
// finished countdown lets the panel go. Main thread only.
class HXE_VideoEditorTipsPanel : public ui::View {
public:
    explicit HXE_VideoEditorTipsPanel(ui::Rect frame);
    static std::shared_ptr<HXE_VideoEditorTipsPanel> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_VideoEditorTipsPanel>(frame);
    }
    ~HXE_VideoEditorTipsPanel() override;

    // Covers `view` (its bounds, resizing with it) as its topmost subview; none: nothing.
    void showInView(const std::shared_ptr<ui::View>& view);
    // Leaves the covered view; a running countdown goes on.
    void hide();

    // The loading mode; cancels a countdown without calling (or dropping) its completion.
    void setLoadingText(const std::string& text);
    // The countdown mode from `seconds`, replacing a running countdown and its completion.
    void hideInSecond(std::int64_t seconds, const std::string& tips, std::function<void()> completion);
    // Stops a running countdown; its completion is dropped without being called (an owner that
    // goes away mid-countdown calls it so that nothing runs after it).
    void cancelCountdown();
    // One tick of the countdown; only the panel's own timer calls it.
    void timerHandler(fnd::Timer& timer);

    const std::shared_ptr<ui::Label>& textLabel() const { return _textLabel; }
    const std::shared_ptr<ui::Label>& countDownLabel() const { return _countDownLabel; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingView() const { return _loadingView; }
    std::int64_t second() const { return _second; }
    // Whether a countdown runs.
    bool isCounting() const;

protected:
    // Read as one element: the message, and the seconds left with their unit while counting.
    bool defaultIsAccessibilityElement() const override { return true; }
    std::string defaultAccessibilityLabel() const override;
    std::string defaultAccessibilityValue() const override;
    ui::AccessibilityTraits defaultAccessibilityTraits() const override;

private:
    void stopTimer();
    // The message and the label under it as one block, centred.
    void layoutBlock(ui::View& below);
    void placeBelowMessage(ui::View& below);

    std::shared_ptr<ui::Label> _textLabel;
    std::shared_ptr<ui::Label> _countDownLabel;
    std::shared_ptr<ui::ActivityIndicatorView> _loadingView;
    std::weak_ptr<fnd::Timer> _timer;  // the run loop keeps it while it runs
    std::int64_t _second = 0;
    std::function<void()> _completionHandler;
};
