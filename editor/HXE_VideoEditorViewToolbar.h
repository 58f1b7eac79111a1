#pragma once
#include "editor/HXE_ToolbarButtonItem.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <memory>

// The strip of commentary and OK buttons beside the video: a column in landscape, a row otherwise.
// Lays out only what lies inside its own bounds; the screen places the bar.
class HXE_VideoEditorViewToolbar : public ui::View {
public:
    explicit HXE_VideoEditorViewToolbar(ui::Rect frame);
    static std::shared_ptr<HXE_VideoEditorViewToolbar> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_VideoEditorViewToolbar>(frame);
    }

    const std::shared_ptr<HXE_ToolbarButtonItem>& videoCommentButton() const { return _videoCommentButton; }
    const std::shared_ptr<HXE_ToolbarButtonItem>& audioCommentButton() const { return _audioCommentButton; }
    const std::shared_ptr<HXE_ToolbarButtonItem>& okButton() const { return _okButton; }

    ui::InterfaceOrientation interfaceOrientation() const { return _interfaceOrientation; }
    // Takes effect on the next layout pass.
    void setInterfaceOrientation(ui::InterfaceOrientation orientation);

    void layoutSubviews() override;

private:
    std::shared_ptr<HXE_ToolbarButtonItem> _videoCommentButton;
    std::shared_ptr<HXE_ToolbarButtonItem> _audioCommentButton;
    std::shared_ptr<HXE_ToolbarButtonItem> _okButton;
    ui::InterfaceOrientation _interfaceOrientation = 0;
};
