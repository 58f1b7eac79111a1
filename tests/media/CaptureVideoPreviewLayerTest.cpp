/*
 * Checks that a preview layer turns gravity names into its contents gravity, and that its
 * connection accepts only orientations it knows.
 */
#include "platform/media/CaptureVideoPreviewLayer.h"
#include "platform/media/VideoGravity.h"

#include <gtest/gtest.h>

TEST(CaptureVideoPreviewLayer, GravityStringsDriveTheLayersGravity) {
    auto layer = av::CaptureVideoPreviewLayer::layer();
    EXPECT_EQ(layer->videoGravity(), av::AVLayerVideoGravityResizeAspect);
    struct Case {
        std::string_view gravity;
        ui::LayerGravity expected;
    };
    const Case cases[] = {{av::AVLayerVideoGravityResizeAspectFill, ui::LayerGravity::ResizeAspectFill},
                          {av::AVLayerVideoGravityResize, ui::LayerGravity::Resize},
                          {av::AVLayerVideoGravityResizeAspect, ui::LayerGravity::ResizeAspect}};
    for (const auto& c : cases) {
        layer->setVideoGravity(std::string(c.gravity));
        EXPECT_EQ(layer->videoGravity(), c.gravity);
        EXPECT_EQ(layer->contentsGravity(), c.expected);
    }
    // An unknown name is not stored: the layer goes on reporting ResizeAspect, which the loop's
    // last case had set.
    layer->setVideoGravity("Stretch");
    EXPECT_EQ(layer->videoGravity(), av::AVLayerVideoGravityResizeAspect);

    EXPECT_TRUE(layer->connection().isVideoOrientationSupported());
    layer->connection().setVideoOrientation(4);
    // An orientation out of range is ignored without an error, so the 4 accepted just before
    // stays.
    layer->connection().setVideoOrientation(9);
    EXPECT_EQ(layer->connection().videoOrientation(), 4);
}
