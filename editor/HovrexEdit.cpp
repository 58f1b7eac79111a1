/*
 * Checks a recording, then opens the editor for it in a window of its own and ties the orientation
 * lock to the editor's two ways out. The host can reach the same static operation through a
 * component object that only forwards to it.
 */
#include "editor/HovrexEdit.h"

#include "editor/HXEVideoEditorViewController.h"
#include "host/HXEContext.h"
#include "host/HXERecording.h"
#include "host/HXEWindow.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"

namespace {

class HovrexEditClass final : public IHovrexEdit {
public:
    void editRecording(std::shared_ptr<HXERecording> recording, std::function<void(int)> onResult) override {
        HovrexEdit::editRecording(std::move(recording), std::move(onResult));
    }
};

void warn(const std::string& text) { fnd::Log::write("#warning:" + text); }

}  // namespace

void HovrexEdit::editRecording(std::shared_ptr<HXERecording> recording, ResultHandler onResult) {
    if (!recording) {
        warn("无任何视频可以播放！请调用startRecording和stopRecording方法来录制视频后再调用此方法!");
        // A refused recording returns without calling onResult; the log line is the only sign.
        return;
    }
    if (!recording->editable()) {
        warn("该视频已经上传，无法再进行编辑!");
        return;
    }
    openEditor(std::move(recording), std::move(onResult));
}

bool HovrexEdit::openEditor(std::shared_ptr<HXERecording> recording, ResultHandler onResult) {
    // Held weakly so that the callbacks do not keep the context alive, and taken once so that the
    // context locked here is the one unlocked later.
    std::weak_ptr<HXEContext> context = HXEContext::defaultContext();
    if (auto c = context.lock()) c->setInterfaceOrientationLocked(true);

    auto window = HXEWindow::initWithFrame(ui::Screen::mainScreen().bounds());
    if (window) window->show();

    // Each reports first, then lets the interface rotate again.
    auto onOK = [onResult, context](bool) {
        if (onResult) onResult(kResultConfirmed);
        if (auto c = context.lock()) c->setInterfaceOrientationLocked(false);
    };
    auto onCancel = [onResult, context] {
        if (onResult) onResult(kResultCancelled);
        if (auto c = context.lock()) c->setInterfaceOrientationLocked(false);
    };
    auto screen = HXEVideoEditorViewController::initWithRecording(std::move(recording), onOK, onCancel);
    if (window) window->presentModalViewController(screen, true);
    return true;
}

std::shared_ptr<IHovrexEdit> HovrexEdit::classObject() {
    // Made on the first call and shared by later ones.
    static const auto object = std::make_shared<HovrexEditClass>();
    return object;
}
