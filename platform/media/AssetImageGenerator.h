#pragma once
#include "platform/media/MediaTime.h"
#include "platform/media/URLAsset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

namespace ui {
class Image;
}

namespace av {

class MediaFile;

// Still frames of an asset's video track. The tolerance is unbounded: a request is answered
// with the keyframe at or before the asked time (the first keyframe for earlier times), which
// is decoded on its own. Requests that land on the keyframe of the previous request reuse its
// picture without decoding again. One thread at a time; the file stays open while the
// generator lives.
class AssetImageGenerator {
public:
    static std::shared_ptr<AssetImageGenerator> assetImageGeneratorWithAsset(
        std::shared_ptr<URLAsset> asset);
    static std::shared_ptr<AssetImageGenerator> initWithAsset(std::shared_ptr<URLAsset> asset) {
        return assetImageGeneratorWithAsset(std::move(asset));
    }

    ~AssetImageGenerator();
    AssetImageGenerator(const AssetImageGenerator&) = delete;
    AssetImageGenerator& operator=(const AssetImageGenerator&) = delete;

    // When set, frames come out turned as the track says they are shown (90 and 270 degrees
    // swap width and height). Off by default.
    void setAppliesPreferredTrackTransform(bool applies) { appliesTransform_ = applies; }
    bool appliesPreferredTrackTransform() const { return appliesTransform_; }

    // The frame for `time` at full size, or none (no video, unreadable, truncated or hostile
    // file, deadline passed). `actualTime` receives the frame's own time, or an invalid time.
    std::shared_ptr<ui::Image> copyCGImageAtTime(MediaTime time, MediaTime* actualTime,
                                                 std::string* error = nullptr);

    // The frames for several times in one call, each scaled by `sizeFactor` in both directions
    // (straight from the decoded picture, once) and turned as set above: one slot per time, none
    // where a frame cannot be read. The file is read once in time order on the calling thread and
    // the distinct keyframes are decoded side by side by up to kMaxDecoders decoders of their
    // own, each taking the next keyframe read as it frees up; the reading stays at most one
    // keyframe per decoder, plus one, ahead of them. `cancelled` is asked on the calling thread before each time; once it says true, the
    // remaining slots stay empty.
    std::vector<std::shared_ptr<ui::Image>> copyCGImagesAtTimes(const std::vector<MediaTime>& times,
                                                                double sizeFactor,
                                                                const std::function<bool()>& cancelled = {});
    static constexpr int kMaxDecoders = 4;
    // Full-size pixels the decoders of one call may hold at once: two decoders for 4K pictures.
    static constexpr std::int64_t kPoolPixelBudget = 2LL * 3840 * 2160;

    // How many pictures were decoded so far (each keyframe decoded counts once).
    int decodedFrameCount() const { return decoded_; }

    explicit AssetImageGenerator(std::shared_ptr<URLAsset> asset);

private:
    struct Decoder;
    bool ensureOpen(std::string* error);
    // Leaves the packet of the keyframe shown at or before `time` in the decoder's packet.
    bool readKeyframe(MediaTime time, std::string* error);
    std::int64_t keyframePlace() const;
    MediaTime shownTime(const AVFrame* frame) const;
    int poolSize(int keyframes) const;

    std::shared_ptr<URLAsset> asset_;
    bool appliesTransform_ = false;
    bool openTried_ = false;
    std::unique_ptr<MediaFile> file_;
    std::unique_ptr<Decoder> decoder_;
    // The last keyframe decoded, by its place in the file, and its picture per orientation.
    std::int64_t cachedKeyPos_ = -1;
    MediaTime cachedActual_;
    bool cachedTransformed_ = false;
    std::shared_ptr<ui::Image> cachedImage_;
    int decoded_ = 0;
};

}  // namespace av
