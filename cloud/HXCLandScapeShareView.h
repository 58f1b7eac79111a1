#pragma once
#include "platform/ui/View.h"

#include <memory>

// A view for the landscape screen's content; the screen builds its layout itself, so nothing
// creates one yet and configureUI adds nothing.
class HXCLandScapeShareView : public ui::View {
public:
    explicit HXCLandScapeShareView(ui::Rect frame) : ui::View(frame) { configureUI(); }
    static std::shared_ptr<HXCLandScapeShareView> initWithFrame(ui::Rect frame) {
        return std::make_shared<HXCLandScapeShareView>(frame);
    }
    void configureUI() {}
};
