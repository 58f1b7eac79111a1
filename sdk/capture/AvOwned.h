#pragma once
// Owners of the FFmpeg objects capture keeps: each frees its object with FFmpeg's own call, so a
// failure on any path leaks nothing.
#include "sdk/media/AvPointers.h"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace sdk {

// AvFrameFree comes with the media layer's owners (AvPointers.h).
struct SwsFree {
    void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct SwrFree {
    void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};

using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;

// A yuv420p frame of w x h with its planes; none when out of memory.
inline AvFramePtr makeYuvFrame(int w, int h) {
    AvFramePtr f(av_frame_alloc());
    if (!f) return f;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f.get(), 0) < 0) f.reset();
    return f;
}

}  // namespace sdk
