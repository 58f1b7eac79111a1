/*
 * Checks the commentary view in its plain, audio and video forms. audioFace and videoFace put a
 * view over a scripted recorder into the window, tests switch it with setRecording, and tick
 * advances the host by one refresh so that the display link moves the meter and the dot. An audio
 * face has its link from creation, a video face only from the start of recording, and turning
 * recording off ends either. Frames inside the square are in the square's own coordinates, 75
 * points a side.
 */
#include "editor/HXE_VideoEditorCommentView.h"
#include "platform/media/VideoGravity.h"
#include "tests/editor/CommentViewsFixture.h"
#include "tests/support/Input.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

using commentviews::expectRect;
using testhost::ScriptedAudioRecorder;
using testhost::ScriptedVideoRecorder;

// Each helper call replaces mic or camera, so these members refer to the latest face built. Both
// recorders write to the one log, where tests check the order of calls and count level reads.
class CommentViewTest : public commentviews::CommentViewsTest {
protected:
    // An audio face over a microphone the test controls, shown in the window.
    std::shared_ptr<HXE_VideoEditorCommentView> audioFace() {
        mic = std::make_shared<ScriptedAudioRecorder>("comment.caf", true, log);
        auto view = HXE_VideoEditorCommentView::initAudioCommentWithFrame({0, 0, 90, 90}, mic);
        window->addSubview(view);
        return view;
    }
    std::shared_ptr<HXE_VideoEditorCommentView> videoFace() {
        camera = std::make_shared<ScriptedVideoRecorder>("comment.mp4", log);
        auto view = HXE_VideoEditorCommentView::initVideoCommentWithFrame({0, 0, 90, 90}, camera);
        window->addSubview(view);
        return view;
    }

    std::shared_ptr<testhost::CallLog> log = std::make_shared<testhost::CallLog>();
    std::shared_ptr<ScriptedAudioRecorder> mic;
    std::shared_ptr<ScriptedVideoRecorder> camera;
};

TEST_F(CommentViewTest, EveryFaceHasARoundedSquareAHiddenDotAndAHiddenCloseButton) {
    auto plain = HXE_VideoEditorCommentView::initWithFrame({0, 0, 90, 90});
    EXPECT_EQ(plain->commentType(), HXECommentTypeNone);
    EXPECT_EQ(plain->backgroundColor(), ui::Color::clearColor());
    const auto& subs = plain->subviews();
    ASSERT_EQ(subs.size(), 3u);
    EXPECT_EQ(subs[0], plain->contentView());
    EXPECT_EQ(subs[1], plain->recordFlagView());
    EXPECT_EQ(subs[2], plain->closeButton());

    const auto& square = *plain->contentView();
    // 5 points in from the view's top left; 5 + 75 = 80 leaves 10 points free at the right and
    // bottom of the 90-point view.
    expectRect(square.frame(), {5, 5, 75, 75});
    EXPECT_EQ(square.backgroundColor(), ui::Color::blackColor());
    EXPECT_DOUBLE_EQ(square.layer()->cornerRadius(), 10);
    EXPECT_TRUE(square.clipsToBounds());
    EXPECT_EQ(square.layer()->borderColor(), ui::Color::whiteColor());
    EXPECT_DOUBLE_EQ(square.layer()->borderWidth(), 2);

    const auto& dot = *plain->recordFlagView();
    expectRect(dot.frame(), {15, 15, 14, 14});
    EXPECT_EQ(dot.backgroundColor(), ui::Color::redColor());
    EXPECT_DOUBLE_EQ(dot.layer()->cornerRadius(), 7);
    EXPECT_TRUE(dot.clipsToBounds());
    EXPECT_TRUE(dot.isHidden());
    EXPECT_DOUBLE_EQ(dot.alpha(), 1);

    const auto& close = *plain->closeButton();
    expectRect(close.frame(), {0, 0, 25, 25});
    EXPECT_EQ(close.buttonType(), ui::ButtonType::Custom);
    EXPECT_NE(close.imageForState(ui::ControlStateNormal), nullptr);
    EXPECT_TRUE(close.isHidden());
    // The view attaches no action of its own; whoever owns it adds the target for closing.
    EXPECT_EQ(close.targetCount(), 0u);

    // The plain view only stores the flag.
    plain->setRecording(true);
    EXPECT_TRUE(plain->recording());
    EXPECT_TRUE(plain->recordFlagView()->isHidden());
    EXPECT_TRUE(plain->closeButton()->isHidden());
    EXPECT_EQ(plain->displayLink(), nullptr);
    EXPECT_EQ(plain->player(), nullptr);
}

// Icon 20 x 30 at the bottom left, empty meter 10 x 40 at the top right of the 75-point square,
// an empty bar on the meter's bottom edge holding the full meter image.
TEST_F(CommentViewTest, AudioFacePlacesIconAndMeterAndMetersFromTheStart) {
    auto view = audioFace();
    EXPECT_EQ(view->commentType(), HXECommentTypeAudio);
    EXPECT_EQ(view->audioRecorder(), mic);
    EXPECT_TRUE(mic->isMetering());
    EXPECT_EQ(view->player(), nullptr);
    // Margins are 10 points in the 75-point square: the icon's y is 75 - 10 - 30 = 35 and the
    // meter's x is 75 - 10 - 10 = 55. The bar starts at the meter's foot, y = 10 + 40 = 50, with
    // no height.
    expectRect(view->audioIconView()->frame(), {10, 35, 20, 30});
    expectRect(view->audioMeteringBgView()->frame(), {55, 10, 10, 40});
    expectRect(view->audioMeteringView()->frame(), {55, 50, 10, 0});
    EXPECT_TRUE(view->audioMeteringView()->clipsToBounds());
    expectRect(view->audioMeteringImageView()->frame(), {0, -40, 10, 40});
    EXPECT_EQ(view->audioMeteringImageView()->superview(), view->audioMeteringView().get());
    const auto& inSquare = view->contentView()->subviews();
    ASSERT_EQ(inSquare.size(), 3u);
    EXPECT_EQ(inSquare[0], view->audioIconView());
    EXPECT_EQ(inSquare[1], view->audioMeteringBgView());
    EXPECT_EQ(inSquare[2], view->audioMeteringView());
    ASSERT_NE(view->displayLink(), nullptr);
    EXPECT_TRUE(view->displayLink()->isValid());
    EXPECT_TRUE(view->recordFlagView()->isHidden());
    EXPECT_TRUE(view->closeButton()->isHidden());
}

// The bar is the level's share of the 40-point meter, standing on its bottom edge; the full
// image stays bottom-aligned in it. Levels outside 0..1 stay inside the meter.
TEST_F(CommentViewTest, MeterFollowsTheLevelBeforeAndDuringRecording) {
    auto view = audioFace();
    // A level of 0.25 gives a bar of 0.25 * 40 = 10, so its y is 50 - 10 = 40 and the image's y
    // inside it is 10 - 40 = -30. 1.5 is held to 40 and -0.2 to 0. NaN, which has no order against
    // 0 or 1, must also end at 0.
    struct Case {
        float level;
        double bar;
    } cases[] = {{0.5f, 20},
                 {0, 0},
                 {1, 40},
                 {0.25f, 10},
                 {1.5f, 40},
                 {-0.2f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (bool recording : {false, true}) {
        if (recording) view->setRecording(true);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "level " << c.level << (recording ? " recording" : ""));
            mic->setInputLevel(c.level);
            tick();
            expectRect(view->audioMeteringView()->frame(), {55, 50 - c.bar, 10, c.bar});
            expectRect(view->audioMeteringImageView()->frame(), {0, c.bar - 40, 10, 40});
        }
    }
}

TEST_F(CommentViewTest, RecordingDotFadesOutAndBackByTwoHundredthsPerRefresh) {
    auto view = audioFace();
    tick(5);
    EXPECT_DOUBLE_EQ(view->recordFlagView()->alpha(), 1);  // no blinking before recording
    view->setRecording(true);
    EXPECT_DOUBLE_EQ(view->recordFlagAlphaStep(), -0.02);
    EXPECT_FALSE(view->recordFlagView()->isHidden());
    EXPECT_TRUE(view->closeButton()->isHidden());
    const auto& dot = *view->recordFlagView();
    tick();
    EXPECT_NEAR(dot.alpha(), 0.98, 1e-9);
    tick();
    EXPECT_NEAR(dot.alpha(), 0.96, 1e-9);
    // 2 + 48 = 50 steps of 0.02 take the dot from 1 to 0. The step changes sign in the refresh
    // that reaches the end, so the next one already brightens the dot. The tolerance covers
    // rounding, since 0.02 has no exact binary form and the errors add up.
    tick(48);
    EXPECT_NEAR(dot.alpha(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(view->recordFlagAlphaStep(), 0.02);
    tick();
    EXPECT_NEAR(dot.alpha(), 0.02, 1e-9);
    tick(49);
    EXPECT_NEAR(dot.alpha(), 1, 1e-9);
    EXPECT_DOUBLE_EQ(view->recordFlagAlphaStep(), -0.02);
    tick();
    EXPECT_NEAR(dot.alpha(), 0.98, 1e-9);
}

TEST_F(CommentViewTest, AudioRecordingOffStopsTheMeterCentresTheIconAndShowsClose) {
    auto view = audioFace();
    view->setRecording(true);
    mic->setInputLevel(0.5f);
    tick();
    // Kept here because the view drops its own pointer when recording goes off, and the link's
    // validity is checked after that.
    auto link = view->displayLink();
    view->setRecording(false);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(view->displayLink(), nullptr);
    EXPECT_FALSE(mic->isMetering());
    EXPECT_TRUE(log->inOrder({"audioRecorder.setMeteringEnabled(true)", "audioRecorder.setMeteringEnabled(false)"}));
    EXPECT_FALSE(view->closeButton()->isHidden());
    EXPECT_TRUE(view->recordFlagView()->isHidden());
    EXPECT_TRUE(view->audioMeteringBgView()->isHidden());
    EXPECT_TRUE(view->audioMeteringView()->isHidden());
    // Centred in the square: (75 - 20) / 2 = 27.5 and (75 - 30) / 2 = 22.5.
    expectRect(view->audioIconView()->frame(), {27.5, 22.5, 20, 30});
    // An unchanged count after ten refreshes shows that nothing asks the microphone for its level
    // once the link has stopped.
    const int reads = log->queries("audioRecorder.level");
    tick(10);
    EXPECT_EQ(log->queries("audioRecorder.level"), reads);

    // On again: dot, meter and icon come back, the bar empty, but nothing moves any more.
    view->setRecording(true);
    EXPECT_TRUE(view->closeButton()->isHidden());
    EXPECT_FALSE(view->recordFlagView()->isHidden());
    EXPECT_FALSE(view->audioMeteringView()->isHidden());
    expectRect(view->audioIconView()->frame(), {10, 35, 20, 30});
    // The level of 0.5 had raised the bar to 20 points before the stop; it comes back at 0, with
    // the image at -40 again.
    expectRect(view->audioMeteringView()->frame(), {55, 50, 10, 0});
    expectRect(view->audioMeteringImageView()->frame(), {0, -40, 10, 40});
    EXPECT_EQ(view->displayLink(), nullptr);
}

TEST_F(CommentViewTest, AnAudioFaceWithoutRecorderShowsAnEmptyMeter) {
    auto view = HXE_VideoEditorCommentView::initAudioCommentWithFrame({0, 0, 90, 90}, nullptr);
    // These refreshes run with a null recorder, so the meter update has to cope with it and leave
    // the bar empty; turning recording off has to cope with it too.
    tick(3);
    expectRect(view->audioMeteringView()->frame(), {55, 50, 10, 0});
    view->setRecording(false);
    EXPECT_FALSE(view->closeButton()->isHidden());
}

TEST_F(CommentViewTest, VideoFaceShowsTheCameraThenTheHostPlayerAfterRecording) {
    auto view = videoFace();
    EXPECT_EQ(view->commentType(), HXECommentTypeVideo);
    EXPECT_EQ(view->videoRecorder(), camera);
    EXPECT_EQ(view->displayLink(), nullptr);
    // Held for the whole test: the view gives up its preview layer after recording, and the
    // layer's detachment is checked through this pointer.
    const auto preview = view->previewLayer();
    ASSERT_NE(preview, nullptr);
    expectRect(preview->frame(), {0, 0, 75, 75});
    EXPECT_EQ(preview->videoGravity(), av::AVLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(preview->superlayer(), view->contentView()->layer().get());

    // The player is the host's, filling the square above the camera picture, hidden for now.
    const auto player = host->lastPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(view->player(), player);
    expectRect(player->frame(), {0, 0, 75, 75});
    EXPECT_EQ(player->gravity(), av::AVLayerVideoGravityResizeAspectFill);
    EXPECT_EQ(player->delegate(), std::static_pointer_cast<QMVVideoPlayerDelegate>(view));
    EXPECT_TRUE(player->isHidden());
    EXPECT_EQ(player->superview(), view->contentView().get());

    view->setRecording(true);
    EXPECT_TRUE(player->calls().has("player.pause"));
    EXPECT_TRUE(player->isHidden());
    EXPECT_TRUE(view->closeButton()->isHidden());
    EXPECT_FALSE(view->recordFlagView()->isHidden());
    ASSERT_NE(view->displayLink(), nullptr);
    tick(2);
    EXPECT_NEAR(view->recordFlagView()->alpha(), 0.96, 1e-9);

    auto link = view->displayLink();
    // Turning recording off swaps the pictures: the preview layer leaves the square and the
    // player, hidden until now, is shown in its place.
    view->setRecording(false);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(view->displayLink(), nullptr);
    EXPECT_FALSE(player->isHidden());
    EXPECT_FALSE(view->closeButton()->isHidden());
    EXPECT_TRUE(view->recordFlagView()->isHidden());
    EXPECT_EQ(view->previewLayer(), nullptr);
    EXPECT_TRUE(view->contentView()->layer()->sublayers().empty());
    EXPECT_EQ(preview->superlayer(), nullptr);
}

TEST_F(CommentViewTest, RecordingAgainRestartsTheBlinkingOfAVideoFace) {
    auto view = videoFace();
    view->setRecording(true);
    auto first = view->displayLink();
    tick(3);
    view->setRecording(true);
    EXPECT_FALSE(first->isValid());
    ASSERT_NE(view->displayLink(), nullptr);
    EXPECT_DOUBLE_EQ(view->recordFlagAlphaStep(), -0.02);
    tick();
    // A restart keeps the dot's alpha: 3 steps gave 0.94 and one more gives 0.92. A reset to 1
    // would give 0.98, and a second live link 0.90.
    EXPECT_NEAR(view->recordFlagView()->alpha(), 0.92, 1e-9);
}

TEST_F(CommentViewTest, CameraOrientationIsLandscapeLeftOrRightOrElsePortrait) {
    auto view = videoFace();
    auto preview = view->previewLayer();
    // The view keeps the value as set, even 7, but the camera gets 3, 4 or else 1. The landscape
    // values alternate with 2 and 1, so a stale camera value would show there.
    struct Case {
        ui::InterfaceOrientation set;
        int camera;
    } cases[] = {{4, 4}, {2, 1}, {3, 3}, {1, 1}, {0, 1}, {7, 1}};
    for (const auto& c : cases) {
        view->setInterfaceOrientation(c.set);
        EXPECT_EQ(view->interfaceOrientation(), c.set);
        EXPECT_EQ(preview->connection().videoOrientation(), c.camera) << c.set;
    }
    // Without a camera picture only the value is kept.
    view->setRecording(false);
    view->setInterfaceOrientation(4);
    EXPECT_EQ(view->interfaceOrientation(), 4);
    // The last case left the layer at 1; setting 4 does not reach it now that the view has dropped
    // it.
    EXPECT_EQ(preview->connection().videoOrientation(), 1);
}

TEST_F(CommentViewTest, TheOwnersCloseActionRunsOnATapOnceTheButtonShows) {
    auto view = videoFace();
    int closes = 0;
    // The target is handed over weakly; owner stays in scope so that it is still there when the
    // taps arrive.
    auto owner = std::make_shared<int>(0);
    view->closeButton()->addTarget(std::weak_ptr<void>(owner), [&](ui::Control*) { ++closes; },
                                   ui::ControlEventTouchUpInside);
    testhost::Input::tapView(*view->closeButton());
    EXPECT_EQ(closes, 0);  // hidden while recording or before
    // Recording was never started here; turning it off is enough to show the button and let the
    // tap through.
    view->setRecording(false);
    testhost::Input::tapView(*view->closeButton());
    EXPECT_EQ(closes, 1);
}

// The link holds the view weakly: a view let go mid-recording is destroyed at once, its link
// stops, and no refresh reaches it.
TEST_F(CommentViewTest, AViewLetGoWhileRecordingIsDestroyedAndItsLinkStops) {
    for (bool video : {false, true}) {
        SCOPED_TRACE(video ? "video" : "audio");
        auto view = video ? videoFace() : audioFace();
        view->setRecording(true);
        tick();
        // Holding the link here must not keep the view alive, and it lets the test see the link
        // stop after the view is gone.
        auto link = view->displayLink();
        std::weak_ptr<HXE_VideoEditorCommentView> gone = view;
        // The window holds the view as a subview, so both that reference and the local one have to
        // go before it can be destroyed.
        view->removeFromSuperview();
        view.reset();
        EXPECT_TRUE(gone.expired());
        EXPECT_FALSE(link->isValid());
        tick(5);
    }
}

}  // namespace
