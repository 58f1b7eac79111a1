/*
 * Converts a decoded frame to an upright 32-bit image with one swscale pass, plus a pixel turn
 * when a rotation is asked for. Sizes are worked out backwards: the upright output size is settled
 * first, then swapped back to the size the scaler must write before the turn. An unrotated picture
 * is scaled straight into the image's rows; a rotated one is scaled into turned_ and copied across
 * by rotate. Both sws_ and turned_ outlive a call and are rewritten by the next, so calls on one
 * object must not overlap.
 */
#include "platform/media/FrameConverter.h"

#include "platform/media/MediaFile.h"
#include "platform/ui/Image.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace av {

namespace {

void fail(std::string* error, const char* text) {
    if (error) *error = text;
}

int swsColorspace(const AVFrame* f) {
    switch (f->colorspace) {
        case AVCOL_SPC_BT709: return SWS_CS_ITU709;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
        case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
        case AVCOL_SPC_FCC: return SWS_CS_FCC;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
        // A frame with no usable tag is judged by its stored height: 1280x720 is read as BT.709,
        // 640x480 as BT.601.
        default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    }
}

// Turns a packed 32-bit picture clockwise by a quarter-turn multiple; dst is sized by the caller.
void rotate(const std::uint8_t* src, std::size_t srcStride, int w, int h, int degrees, std::uint8_t* dst,
            std::size_t dstStride) {
    // A source row becomes a destination column on a quarter-turn, so walking whole rows would
    // touch a new destination row at each pixel. Small tiles keep both sides within a few cache
    // lines.
    constexpr int kTile = 32;
    for (int ty = 0; ty < h; ty += kTile) {
        for (int tx = 0; tx < w; tx += kTile) {
            const int ey = std::min(h, ty + kTile), ex = std::min(w, tx + kTile);
            for (int y = ty; y < ey; ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(src + y * srcStride);
                for (int x = tx; x < ex; ++x) {
                    int dx, dy;
                    if (degrees == 90) {
                        // With w = 4 and h = 2, the top left pixel (0,0) goes to (1,0), the top
                        // right of a picture 2 wide and 4 high.
                        dx = h - 1 - y;
                        dy = x;
                    } else if (degrees == 180) {
                        dx = w - 1 - x;
                        dy = h - 1 - y;
                    } else {
                        // This is the 270 case: with w = 4 the top right pixel (3,0) goes to
                        // (0,0).
                        dx = y;
                        dy = w - 1 - x;
                    }
                    reinterpret_cast<std::uint32_t*>(dst + static_cast<std::size_t>(dy) * dstStride)[dx] = row[x];
                }
            }
        }
    }
}

}  // namespace

FrameConverter::~FrameConverter() { sws_freeContext(sws_); }

void FrameConverter::uprightSize(int width, int height, int rotation, int* outWidth, int* outHeight) {
    const bool quarter = rotation == 90 || rotation == 270;
    *outWidth = quarter ? height : width;
    *outHeight = quarter ? width : height;
}

std::shared_ptr<ui::Image> FrameConverter::convert(const AVFrame* f, int rotation, int outWidth, int outHeight,
                                                   double scale, std::string* error) {
    const int w = f->width, h = f->height;
    // Both sides can pass and the area still fail: 8192 x 8192 is 67,108,864 pixels, over the
    // limit of 37,748,736.
    if (w <= 0 || h <= 0 || w > MediaFile::kMaxSide || h > MediaFile::kMaxSide ||
        static_cast<std::int64_t>(w) * h > MediaFile::kMaxPixels) {
        fail(error, "picture size out of range");
        return nullptr;
    }
    // From here on the rotation is one of four values, which is what lets rotate treat its last
    // branch as 270.
    if (rotation != 90 && rotation != 180 && rotation != 270) rotation = 0;
    int uw = 0, uh = 0;
    uprightSize(w, h, rotation, &uw, &uh);
    // One missing side drops the other too: 640 x 0 gives the full upright size, not a
    // proportional height.
    if (outWidth <= 0 || outHeight <= 0) outWidth = uw, outHeight = uh;
    if (outWidth > MediaFile::kMaxSide || outHeight > MediaFile::kMaxSide) {
        fail(error, "picture size out of range");
        return nullptr;
    }
    // The size the converter writes: before the turn.
    int sw = 0, sh = 0;
    // The swap undoes itself, so a 1080x1920 result at 90 degrees needs 1920x1080 from the scaler.
    uprightSize(outWidth, outHeight, rotation, &sw, &sh);
    // Area averaging when shrinking a lot keeps thin lines; bilinear is enough otherwise.
    const int flags = (sw * 2 <= w && sh * 2 <= h) ? SWS_AREA : SWS_BILINEAR;
    // This returns the same context when sizes, formats and flags match, and otherwise frees it
    // and makes another, so the old pointer must be replaced even by null.
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(f->format), sw, sh, AV_PIX_FMT_RGB32,
                                flags, nullptr, nullptr, nullptr);
    if (!sws_) {
        fail(error, "unsupported pixel format");
        return nullptr;
    }
    int* inv = nullptr;
    int* table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The matrix is no part of the cache match, so it is set again for each frame. A negative
    // result means the conversion has no such settings, and it runs without them.
    if (sws_getColorspaceDetails(sws_, &inv, &srcRange, &table, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
        const int* coeffs = sws_getCoefficients(swsColorspace(f));
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : srcRange;
        sws_setColorspaceDetails(sws_, coeffs, fullRange, coeffs, 1, brightness, contrast, saturation);
    }
    // AV_PIX_FMT_RGB32 is native-endian 0xAARRGGBB with opaque alpha: already premultiplied.
    if (rotation == 0) {
        // Straight into the image's own rows (64-byte aligned, so the converter stays on its
        // vector path): no copy of the picture.
        auto image = ui::Image::filledBy(
            sw, sh,
            [&](std::uint8_t* pixels, std::size_t stride) {
                std::uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
                int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
                // The scaler returns the rows it wrote; fewer than sh means an incomplete picture.
                return sws_scale(sws_, f->data, f->linesize, 0, h, dst, dstStride) == sh;
            },
            scale);
        if (!image) fail(error, "colour conversion failed");
        return image;
    }
    // Rows are padded to a multiple of 64 bytes: a width of 100 takes 400 bytes and gets 448.
    const std::size_t stride = (static_cast<std::size_t>(sw) * 4 + 63) & ~std::size_t{63};
    turned_.resize(stride * sh);
    std::uint8_t* dst[4] = {turned_.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
    if (sws_scale(sws_, f->data, f->linesize, 0, h, dst, dstStride) != sh) {
        fail(error, "colour conversion failed");
        return nullptr;
    }
    return ui::Image::filledBy(
        outWidth, outHeight,
        [&](std::uint8_t* pixels, std::size_t outStride) {
            rotate(turned_.data(), stride, sw, sh, rotation, pixels, outStride);
            return true;
        },
        scale);
}

}  // namespace av
