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
// count is set. The countdown timer holds the panel weakly and is stopped when the panel goes,
// so no tick or completion reaches a destroyed panel. Main thread only.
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
    // One tick of the countdown; only the panel's own timer calls it.
    void timerHandler(fnd::Timer& timer);

    const std::shared_ptr<ui::Label>& textLabel() const { return _textLabel; }
    const std::shared_ptr<ui::Label>& countDownLabel() const { return _countDownLabel; }
    const std::shared_ptr<ui::ActivityIndicatorView>& loadingView() const { return _loadingView; }
    std::int64_t second() const { return _second; }
    // Whether a countdown runs.
    bool isCounting() const { return _timer != nullptr; }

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
    std::shared_ptr<fnd::Timer> _timer;
    std::int64_t _second = 0;
    std::function<void()> _completionHandler;
};
