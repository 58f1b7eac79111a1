#pragma once
// The commentary views run on the bars' fixture (a visible window, marked texts) with their own
// images at known sizes, so the worked numbers of the audio face hold.
#include "tests/editor/ProgressBarsFixture.h"

namespace commentviews {

using bars::expectRect;

class CommentViewsTest : public bars::BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        auto& context = host->context();
        context.setImage("Editor/CloseIcon@2x.png", bars::plainImage({24, 24}));
        context.setImage("Editor/RecordAudioIcon@2x.png", bars::plainImage({20, 30}));
        context.setImage("Editor/RecordAudioMeteringBG@2x.png", bars::plainImage({10, 40}));
        context.setImage("Editor/RecordAudioMetering@2x.png", bars::plainImage({10, 40}, 0xFF00FF00));
    }

    // One display-link refresh.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) host->advance(1.0 / 60);
    }
};

}  // namespace commentviews
