/*
 * Ties FFmpeg packets, frames, codec contexts and codec parameters to unique_ptr types, so that
 * each is freed when its owner goes.
 */
#pragma once
// Owners of FFmpeg's objects: each frees its object with FFmpeg's own call, on every path.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace sdk {

struct AvPacketFree {
    // FFmpeg takes the pointer's address in order to null it; here that touches only the by-value
    // parameter.
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AvFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AvCodecParametersFree {
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

using PacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using FramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, AvCodecParametersFree>;

// The allocation gives null when memory runs out, so callers must test the result before using it.
inline PacketPtr newPacket() { return PacketPtr(av_packet_alloc()); }
inline FramePtr newFrame() { return FramePtr(av_frame_alloc()); }

}  // namespace sdk
