// Whether converting a GL frame to the encoder's picture format on the GPU pays: at 1920 x 1080,
// a shader pass from the frame's texture to NV12 (a luma plane and a half-size chroma plane)
// and the read of its 3 MB, against the read of the RGBA frame's 8 MB and the CPU conversion the
// recorder makes of it (its own RGBA to I420 routine; swscale's bilinear beside it). One
// process pinned to the first cores it may use, with as many GL rasteriser threads; medians of
// 60 frames after 6 to warm up.
//   bench_gl_convert
#include "bench/BenchProcess.h"
#include "sdk/capture/PictureConverter.h"
#include "sdk/gl/GlProgram.h"
#include "sdk/gl/HeadlessGl.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU seconds of every thread of the process (the rasteriser's included).
double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

constexpr const char* kVertex = R"(#version 330 core
out vec2 uv;
void main() {
    vec2 p = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
// BT.601 video range, as the encoder's conversion.
constexpr const char* kLuma = R"(#version 330 core
in vec2 uv;
out vec4 c;
uniform sampler2D frame;
void main() { c = vec4(dot(texture(frame, uv).rgb, vec3(0.257, 0.504, 0.098)) + 0.0625, 0.0, 0.0, 1.0); }
)";
constexpr const char* kChroma = R"(#version 330 core
in vec2 uv;
out vec4 c;
uniform sampler2D frame;
void main() {
    vec3 r = texture(frame, uv).rgb;
    c = vec4(dot(r, vec3(-0.148, -0.291, 0.439)) + 0.5, dot(r, vec3(0.439, -0.368, -0.071)) + 0.5, 0.0, 1.0);
}
)";

GLuint target(GLenum format, GLenum layout, int w, int h, GLuint* texture) {
    GLuint fbo = 0;
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
    return fbo;
}

}  // namespace

int main() {
    constexpr int W = 1920, H = 1080;
    int count = 0;
    const std::string cores = bench::pinnedCores(&count);
    // Pinned before GL starts its rasteriser threads, which inherit the set.
    cpu_set_t mine, set;
    sched_getaffinity(0, sizeof mine, &mine);
    CPU_ZERO(&set);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < count; ++c)
        if (CPU_ISSET(c, &mine)) CPU_SET(c, &set), ++n;
    sched_setaffinity(0, sizeof set, &set);
    setenv("LP_NUM_THREADS", std::to_string(count).c_str(), 1);
    std::string error;
    auto gl = sdk::HeadlessGl::create({.width = 16, .height = 16}, &error);
    if (!gl) {
        std::printf("no headless GL: %s\n", error.c_str());
        return 1;
    }
    GLuint frame = 0, luma = 0, chroma = 0;
    const GLuint frameFbo = target(GL_RGBA8, GL_RGBA, W, H, &frame);
    glClearColor(0.3f, 0.5f, 0.7f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint lumaFbo = target(GL_R8, GL_RED, W, H, &luma);
    const GLuint chromaFbo = target(GL_RG8, GL_RG, W / 2, H / 2, &chroma);
    const GLuint toLuma = sdk::GlProgram::build(kVertex, kLuma, &error);
    const GLuint toChroma = toLuma ? sdk::GlProgram::build(kVertex, kChroma, &error) : 0;
    if (!toChroma) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    std::vector<std::uint8_t> y(W * H), uv(W * H / 2), rgba(W * H * 4), i420(W * H * 3 / 2);
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_RGBA, W, H, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<double> shader, readNv12, readRgba, swscale, shaderCpu, swscaleCpu, own, ownCpu;
    for (int k = 0; k < 66; ++k) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, frame);
        const double ca = processCpu();
        const auto a = Clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, lumaFbo);
        glViewport(0, 0, W, H);
        glUseProgram(toLuma);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, chromaFbo);
        glViewport(0, 0, W / 2, H / 2);
        glUseProgram(toChroma);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
        const auto b = Clock::now();
        const double cb = processCpu();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, lumaFbo);
        glReadPixels(0, 0, W, H, GL_RED, GL_UNSIGNED_BYTE, y.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, chromaFbo);
        glReadPixels(0, 0, W / 2, H / 2, GL_RG, GL_UNSIGNED_BYTE, uv.data());
        const auto c = Clock::now();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const auto d = Clock::now();
        const double cd = processCpu();
        const std::uint8_t* src[1] = {rgba.data()};
        const int srcStride[1] = {W * 4};
        std::uint8_t* dst[3] = {i420.data(), i420.data() + W * H, i420.data() + W * H * 5 / 4};
        const int dstStride[3] = {W, W / 2, W / 2};
        sws_scale(sws, src, srcStride, 0, H, dst, dstStride);
        const auto e = Clock::now();
        const double ce = processCpu();
        sdk::PictureConverter::toI420(rgba.data(), W * 4, W, H, true, dst[0], dstStride[0], dst[1], dstStride[1], dst[2],
                                      dstStride[2]);
        const auto f = Clock::now();
        const double cf = processCpu();
        if (k < 6) continue;
        shaderCpu.push_back((cb - ca) * 1000);
        swscaleCpu.push_back((ce - cd) * 1000);
        own.push_back(ms(e, f));
        ownCpu.push_back((cf - ce) * 1000);
        shader.push_back(ms(a, b));
        readNv12.push_back(ms(b, c));
        readRgba.push_back(ms(c, d));
        swscale.push_back(ms(d, e));
    }
    sws_freeContext(sws);
    const double gpu = median(shader) + median(readNv12), cpu = median(readRgba) + median(own);
    std::printf("1920x1080 on %s, cores %s (%d rasteriser threads), medians in ms a frame:\n", gl->renderer().c_str(),
                cores.c_str(), count);
    std::printf("  GPU:  shader to NV12 %.3f (wall; %.3f of CPU on the rasteriser threads) + read 3 MB %.3f = %.3f\n",
                median(shader), median(shaderCpu), median(readNv12), gpu);
    std::printf("  CPU:  read RGBA 8 MB %.3f + the recorder's RGBA to I420 %.3f (wall; %.3f of CPU, one thread) = %.3f\n",
                median(readRgba), median(own), median(ownCpu), cpu);
    std::printf("        (swscale's bilinear instead: %.3f, %.3f of CPU)\n", median(swscale), median(swscaleCpu));
    // Both the time and the CPU it takes must be less for the GPU's conversion to pay.
    const bool pays = gpu < cpu && median(shaderCpu) < median(ownCpu);
    std::printf("  converting on the GPU %s here (%.2fx the CPU path's time, %.2fx its CPU)\n",
                pays ? "pays" : "does NOT pay", cpu > 0 ? gpu / cpu : 0.0,
                median(ownCpu) > 0 ? median(shaderCpu) / median(ownCpu) : 0.0);
    return 0;
}
