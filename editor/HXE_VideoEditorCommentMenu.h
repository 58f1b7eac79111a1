#pragma once
#include "editor/HXE_ToolbarButtonItem.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/View.h"

#include <memory>

// A pop-up panel of the two commentary kinds: a column of two buttons in portrait, a row in
// landscape. It slides in from the right (landscape) or up from the bottom (otherwise) and back
// out, and leaves its superview when it is out. Sized to sit against the tool bar: 81 x 132
// above its audio button in portrait, 132 x 81 beside it in landscape. The owner sets the frame
// and attaches its own actions to the buttons. Main thread only.
class HXE_VideoEditorCommentMenu : public ui::View {
public:
    explicit HXE_VideoEditorCommentMenu(ui::Rect frame);
    static std::shared_ptr<HXE_VideoEditorCommentMenu> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXE_VideoEditorCommentMenu>(frame);
    }

    const std::shared_ptr<HXE_ToolbarButtonItem>& audioButton() const { return _audioButton; }
    const std::shared_ptr<HXE_ToolbarButtonItem>& videoButton() const { return _videoButton; }

    ui::InterfaceOrientation interfaceOrientation() const { return _interfaceOrientation; }
    // Takes effect on the next layout pass; the slide direction is read at show and hide.
    void setInterfaceOrientation(ui::InterfaceOrientation orientation);

    void layoutSubviews() override;

    // Adds the menu to `view` and slides the panel in ("show": 0.25 s in landscape, 0.35 s
    // otherwise); none: nothing.
    void showInView(const std::shared_ptr<ui::View>& view);
    // Slides the panel out ("show", 0.35 s); hideHandler runs when the animation stops, unless
    // the menu was shown again in the meantime.
    void hide();
    // Leaves the superview.
    void hideHandler();

    const std::shared_ptr<ui::View>& contentView() const { return _contentView; }

private:
    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<HXE_ToolbarButtonItem> _audioButton;
    std::shared_ptr<HXE_ToolbarButtonItem> _videoButton;
    ui::InterfaceOrientation _interfaceOrientation = 0;
    unsigned _shows = 0;  // showInView calls so far
};
