#include "programs/demo/DemoShare.h"

#include "platform/foundation/RunLoop.h"
#include "programs/demo/DemoNetwork.h"
#include "programs/demo/DemoSession.h"
#include "programs/demo/ScriptRunner.h"
#include "programs/demo/ShareTour.h"
#include "sdk/share/ShareSession.h"
#include "sdk/store/Recording.h"

#include <algorithm>
#include <filesystem>

#if defined(HOVREX_HAS_CLOUD)
#include "cloud/HXCMainContainer.h"
#include "cloud/HovrexCloud.h"
#endif

namespace demo {

using namespace sdk;

void DemoShare::open(DemoSession& s) {
    s.shareClosed = false;
#if defined(HOVREX_HAS_CLOUD)
    HovrexCloud::shareWithTitle(kTitle, s.recording, [&s] { s.shareClosed = true; });
#else
    s.shareClosed = true;
#endif
}

bool DemoShare::walk(DemoSession& s, ScriptRunner& runner, const RunScript& run, std::string* why) {
#if defined(HOVREX_HAS_CLOUD)
    auto& container = *HXCMainContainer::sharedMainContainer();
    auto& loop = fnd::RunLoop::main();
    auto& rec = *s.recording;
    auto& share = *ShareSession::of(rec);
    for (int layout = 0; layout < 2; ++layout) {
        open(s);
        runner.wait(1.5);
        // The edited clip is being made; its size shows once it is there. A failed export ends
        // the walk at once, with its reason.
        loop.runUntil([&] { return !rec.hasTrim() || share.editedClipPath() != rec.path() || (!share.isExporting() && !share.exportFailure().empty()); }, 120);
        if (!share.exportFailure().empty()) {
            if (why) *why = "the edited clip could not be made: " + share.exportFailure();
            container.hide();
            runner.wait(0.5);
            return false;
        }
        runner.settle();
        run(s.fe.isPortrait() ? "screenshot share-portrait\n" : "screenshot share-landscape\n");
        container.hide();
        runner.wait(0.5);
        if (layout == 0) run("rotate\nwait 0.5\n");
    }
    // Then, in landscape, the upload, the profile and the share sheet. The upload is held to
    // about two seconds so that its bar shows in a picture; the cap follows the file sent, the
    // edited clip, which can be a small part of the recording.
    if (s.headless()) {
        UploadConfig config = s.network->uploadConfig();
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(share.editedClipPath(), ec);
        config.maxBytesPerSecond = std::max<std::int64_t>(64 << 10, ec ? 0 : static_cast<std::int64_t>(bytes / 2));
        share.setUploadConfig(config);
    }
    if (s.fe.isPortrait()) run("rotate\nwait 0.5\n");
    open(s);
    runner.wait(1.5);
    const bool ok = ShareTour::walk(*s.recording, *s.network->social(), run, why);
    container.hide();
    runner.wait(0.5);
    return ok;
#else
    (void)s, (void)runner, (void)run, (void)why;
    return true;
#endif
}

}  // namespace demo
