// The recorder's picture conversion, RGBA (native ARGB) to yuv420p at 1136 x 640 and 1920 x 1080:
// the routine made for it against swscale with the bilinear filter the recorder used before,
// in one run, CPU time per picture (thread CPU, one thread each).
#include "sdk/capture/AvOwned.h"
#include "sdk/capture/PictureConverter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> picture(int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    std::uint32_t s = 12345;
    for (auto& b : px) b = static_cast<std::uint8_t>((s = s * 1103515245 + 12345) >> 24);
    return px;
}

void BM_Swscale(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto px = picture(w, h);
    auto yuv = sdk::makeYuvFrame(w, h);
    sdk::SwsPtr sws(sws_getContext(w, h, AV_PIX_FMT_RGB32, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr));
    const std::uint8_t* src[4] = {px.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {w * 4, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws.get(), src, stride, 0, h, yuv->data, yuv->linesize);
        benchmark::DoNotOptimize(yuv->data[0][0]);
    }
}

void BM_Converter(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const auto px = picture(w, h);
    auto yuv = sdk::makeYuvFrame(w, h);
    sdk::PictureConverter converter;
    for (auto _ : state) {
        converter.convert(px.data(), w * 4, w, h, false, yuv.get());
        benchmark::DoNotOptimize(yuv->data[0][0]);
    }
}

}  // namespace

BENCHMARK(BM_Swscale)->Args({1136, 640})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Converter)->Args({1136, 640})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
