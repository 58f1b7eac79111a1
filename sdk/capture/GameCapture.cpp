#include "sdk/capture/GameCapture.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/player/SoundDevice.h"

#include <time.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace sdk {

namespace {

// The calling thread's CPU time: what capture costs the game's thread, not the time it waited.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

std::unique_ptr<GameCapture> GameCapture::start(GameRecorder::Settings settings, std::shared_ptr<ui::Window> window,
                                                std::shared_ptr<SoundDevice> sound, std::string* error,
                                                bool ownTicks) {
    settings.sound = settings.sound || sound != nullptr;
    settings.waitWhenFull = settings.waitWhenFull || dynamic_cast<const fnd::ManualClock*>(&fnd::RunLoop::main().clock());
    auto recorder = GameRecorder::start(std::move(settings), fnd::RunLoop::main().now(), error);
    if (!recorder) return nullptr;
    std::unique_ptr<GameCapture> c(new GameCapture());
    c->recorder_ = std::move(recorder);
    c->window_ = std::move(window);
    c->sound_ = std::move(sound);
    if (c->sound_) {
        std::weak_ptr<GameRecorder> weak = c->recorder_;
        const bool onRunLoop = c->sound_->onRunLoop();
        c->sound_->setTap([weak, onRunLoop](const std::int16_t* frames, int count) {
            auto r = weak.lock();
            if (!r) return;
            std::vector<float> block(static_cast<std::size_t>(count) * 2);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = frames[i] / 32768.0f;
            // Stamped with when it was mixed: a device that starts late starts the sound late. A
            // run-loop device mixes what fell due since its last block, which starts that long
            // ago; a speaker mixes a block ahead of playing it, each sound started since its last
            // call at the block's start, so the middle of its period is the least wrong stamp.
            const double span = static_cast<double>(count) / SoundDevice::kRate;
            const double at = fnd::RunLoop::main().now() - (onRunLoop ? span : span / 2);
            r->addSound(block.data(), count, SoundDevice::kRate, 2, at);
        });
    }
    if (c->window_) {
        c->renderer_ = std::make_unique<gfx::Renderer>(ui::Screen::mainScreen().scale());
        GameCapture* self = c.get();
        if (ownTicks) {
            c->link_ = fnd::DisplayLink::create([self](fnd::DisplayLink& l) { self->captureWindow(l.timestamp()); });
            c->link_->addToRunLoop();
        }
        // The first picture is the one on screen at the start.
        c->captureWindow(fnd::RunLoop::main().now());
    }
    return c;
}

GameCapture::~GameCapture() { detach(); }

void GameCapture::detach() {
    if (link_) link_->invalidate();
    link_.reset();
    // After this the device no longer calls into the recorder.
    if (sound_) sound_->setTap({});
    sound_.reset();
}

double GameCapture::elapsed() const { return fnd::RunLoop::main().now() - recorder_->startTime(); }

void GameCapture::captureWindow(double at) {
    if (!window_ || recorder_->stopped()) return;
    const double begin = threadCpuSeconds();
    auto bitmap = std::make_shared<gfx::Bitmap>(renderer_->renderWindow(*window_));
    captureSeconds_ += threadCpuSeconds() - begin;
    takePicture(std::move(bitmap), at);
}

void GameCapture::takePicture(std::shared_ptr<const gfx::Bitmap> bitmap, double at) {
    if (!window_ || recorder_->stopped() || !bitmap) return;
    const double begin = threadCpuSeconds();
    if (!bitmap->isEmpty()) {
        GameRecorder::Picture p;
        p.pixels = bitmap->data();
        p.stride = bitmap->stride();
        p.width = bitmap->width();
        p.height = bitmap->height();
        p.time = at;
        p.owner = bitmap;
        recorder_->addPicture(std::move(p));
        ++windowPictures_;
    }
    captureSeconds_ += threadCpuSeconds() - begin;
}

bool GameCapture::refuse(const std::string& kind, const std::string& why) {
    refusals_.refuse(kind, why);
    return false;
}

bool GameCapture::handPicture(const std::uint8_t* rgba, int stride, int width, int height, double time) {
    return handPicture(nullptr, rgba, stride, width, height, time);
}

bool GameCapture::handPicture(std::shared_ptr<const void> owner, const std::uint8_t* rgba, int stride, int width,
                              int height, double time) {
    if (window_) return refuse("window", "a picture, while the host draws the game window itself");
    if (recorder_->stopped()) return false;
    const double now = fnd::RunLoop::main().now();
    if (std::isfinite(time) && time > now + kMostAhead)
        return refuse("ahead", "a picture timed " + std::to_string(time - now) + " s ahead of the clock");
    GameRecorder::Picture p;
    p.pixels = rgba;
    p.width = width;
    p.height = height;
    p.stride = stride;
    p.rgba = true;
    p.time = time;
    GameRecorder::Refusal why;
    // Checked before the copy, which would otherwise be sized by what is wrong.
    if (!recorder_->check(p, &why)) return refuse(why.kind, why.why);
    if (owner) {
        p.owner = std::move(owner);
    } else {
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        auto copy = std::make_shared<std::vector<std::uint8_t>>(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(copy->data() + static_cast<std::size_t>(y) * row, rgba + static_cast<std::size_t>(y) * stride, row);
        p.pixels = copy->data();
        p.stride = static_cast<int>(row);
        p.owner = copy;
    }
    if (recorder_->addPicture(std::move(p), &why)) return true;
    return why.kind.empty() ? false : refuse(why.kind, why.why);
}

bool GameCapture::handSound(const float* samples, int frames, int rate, int channels) {
    if (sound_) return refuse("device", "sound, while the host records the sound device itself");
    if (recorder_->stopped()) return false;
    GameRecorder::Refusal why;
    // The first block starts where the clock is; the game hands the rest in as it plays them.
    const double at = soundHanded_ ? -1 : fnd::RunLoop::main().now();
    const bool taken = recorder_->addSound(samples, frames, rate, channels, at, &why);
    if (taken || why.kind == "finite") soundHanded_ = true;
    return taken || refuse(why.kind, why.why);
}

void GameCapture::stop(std::function<void(GameRecorder::Result)> done) {
    detach();
    recorder_->stop(std::move(done), fnd::RunLoop::main().now());
}

}  // namespace sdk
