// A game that draws with OpenGL 3.3 and records itself through the SDK:
//
//   gl-game [--script] [--store DIR] [--server URL] [--size WxH] [--resources DIR]
//
// Balls bounce and score; F9 starts a recording and F9 again stops it and opens the editor on
// it; OK in the editor opens the share screen (its upload goes to --server, a tus endpoint, when
// given). E opens the editor on the last recording, S shares it, Escape quits. While the editor
// or the share screen is up the game stands still with its sound, and its mouse, touches and
// keys go to them. --script plays all of that by itself (pushed SDL events) and quits.
// Headless: SDL_VIDEODRIVER=offscreen (EGL, no display), SDL_AUDIODRIVER=dummy.
#include "GameScript.h"
#include "GameSound.h"
#include "GameView.h"
#include "GlGame.h"

#include "cloud/HovrexCloud.h"
#include "editor/HovrexEdit.h"
#include "host/HXERecording.h"
#include "host/Hovrex.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Orientation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/gl/GlCapture.h"
#include "sdk/gl/GlOverlay.h"
#include "sdk/gl/SdlInput.h"
#include "sdk/kit/DefaultHost.h"
#include "sdk/kit/Kit.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using Phase = GameScript::Phase;

struct Options {
    bool script = false;
    std::string store, server, resources;
    int width = 1136, height = 640;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--script") {
            o.script = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--store") o.store = v;
        else if (a == "--server") o.server = v;
        else if (a == "--resources") o.resources = v;
        else if (a == "--size") {
            if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64 ||
                o.width > 8192 || o.height > 8192)
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::string defaultResources() {
#if defined(HOVREX_RESOURCE_DIR)
    return HOVREX_RESOURCE_DIR;
#elif defined(HOVREX_BUILD_RESOURCES)
    return HOVREX_BUILD_RESOURCES;
#else
    return "resources";
#endif
}

// The main screen is the drawable at scale 2, in points.
void setScreen(int width, int height) {
    auto& screen = ui::Screen::mainScreen();
    screen.setScale(2);
    screen.setBounds({0, 0, width / 2.0, height / 2.0});
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: gl-game [--script] [--store DIR] [--server URL] [--size WxH] [--resources DIR]\n");
        return 2;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "gl-game: no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("gl-game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        std::fprintf(stderr, "gl-game: no GL 3.3 context: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    std::printf("gl-game: %s on %s\n", glGetString(GL_VERSION), glGetString(GL_RENDERER));

    // The host: the SDK's default one, recordings kept in --store, uploads to --server.
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Bundle::setMainBundlePath(o.resources.empty() ? defaultResources() : o.resources);
    int dw = o.width, dh = o.height;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    setScreen(dw, dh);
    ui::Application::sharedApplication().setStatusBarOrientation(ui::InterfaceOrientationLandscapeRight);
    sdk::KitSettings settings;
    settings.storeFolder = o.store.empty() ? (std::filesystem::temp_directory_path() / "gl-game").string() : o.store;
    settings.upload.endpoint = o.server;
    // The game hands in its pictures (the GL capture) and its sound (GameSound).
    std::string error;
    auto host = sdk::Kit::install(settings, &error);
    if (!host) {
        std::fprintf(stderr, "gl-game: the host cannot start: %s\n", error.c_str());
        return 1;
    }

    GlGame game(static_cast<float>(dw), static_cast<float>(dh));
    GameSound sound;
    host->setSoundPauseHandler([&](bool paused) {
        game.setPaused(paused);
        sound.setPaused(paused);
    });
    auto view = GameView::create(&error);
    auto capture = sdk::GlCapture::create(3, &error);
    auto overlay = capture ? sdk::GlOverlay::create(&error) : nullptr;
    if (!view || !capture || !overlay) {
        std::fprintf(stderr, "gl-game: %s\n", error.c_str());
        return 1;
    }
    sdk::SdlInput input([window] {
        int w = 1, h = 1;
        SDL_GetWindowSize(window, &w, &h);
        return ui::Size{static_cast<double>(w), static_cast<double>(h)};
    });
    SDL_StartTextInput();

    Phase phase = Phase::Playing;
    bool quit = false;
    int exitCode = 0;
    std::shared_ptr<HXERecording> last;
    auto share = [&](std::shared_ptr<HXERecording> r) {
        phase = Phase::Sharing;
        HovrexCloud::shareWithTitle("My GL run", r, [&] {
            std::printf("gl-game: share screen closed\n");
            phase = o.script ? Phase::Done : Phase::Playing;
        });
    };
    auto edit = [&](std::shared_ptr<HXERecording> r) {
        if (!r) return;
        phase = Phase::Editing;
        HovrexEdit::editRecording(r, [&, r](int result) {
            std::printf("gl-game: editor result %d\n", result);
            if (result == 0) share(r);
            else phase = Phase::Playing;
        });
    };
    auto toggleRecording = [&] {
        if (phase == Phase::Playing) {
            if (Hovrex::startRecording()) phase = Phase::Recording;
            return;
        }
        if (phase != Phase::Recording) return;
        // The frames still in flight go in before the end.
        capture->finish();
        phase = Phase::Editing;
        Hovrex::stopRecording([&](std::shared_ptr<HXERecording> r, const std::string& problem) {
            const auto s = capture->stats();
            std::printf("gl-game: recorded %lld frames (%lld skipped, %lld refused, %lld fences waited for at the stop)%s%s\n",
                        static_cast<long long>(s.handedIn), static_cast<long long>(s.skippedBusy),
                        static_cast<long long>(s.refused), static_cast<long long>(s.waits), r ? " into " : "; ",
                        r ? r->path().c_str() : problem.c_str());
            std::fflush(stdout);
            last = r;
            if (r) edit(r);
            else phase = Phase::Playing, exitCode = 1;
        });
    };

    GameScript script(window, "Boss level", !o.server.empty());
    auto& loop = fnd::RunLoop::main();
    double previous = loop.now();
    const double started = previous;
    auto pace = std::chrono::steady_clock::now();
    while (!quit) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) quit = true;
            else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_GL_GetDrawableSize(window, &dw, &dh);
                setScreen(dw, dh);
                game.resize(static_cast<float>(dw), static_cast<float>(dh));
            } else if (sdk::GlOverlay::isShowing()) {
                input.handle(e);  // the components have the user's attention
            } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
                switch (e.key.keysym.sym) {
                    case SDLK_F9: toggleRecording(); break;
                    case SDLK_e: if (phase == Phase::Playing) edit(last); break;
                    case SDLK_s: if (phase == Phase::Playing && last) share(last); break;
                    case SDLK_ESCAPE: quit = true; break;
                    default: break;
                }
            }
        }
        loop.runPending();
        const double now = loop.now();
        if (game.update(now - previous) > 0) sound.blip();
        sound.mix(now - previous);
        previous = now;

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        view->draw(game, dw, dh, now - started);
        // The frame as the game drew it is recorded; the components go over it afterwards.
        capture->captureFrame(dw, dh, now);
        overlay->draw(dw, dh);
        SDL_GL_SwapWindow(window);
        // At most 60 frames a second: a swap that waits for the display has already waited,
        // and a driver that does not (offscreen, some virtual displays) is paced here.
        pace += std::chrono::microseconds(16667);
        const auto late = std::chrono::steady_clock::now();
        if (pace > late) std::this_thread::sleep_until(pace);
        else pace = late;

        if (o.script) {
            script.step(phase, now);
            if (phase == Phase::Done) quit = true;
            if (now - started > 60) {
                std::fprintf(stderr, "gl-game: the script did not finish in a minute\n");
                quit = true;
                exitCode = 1;
            }
        }
    }
    if (Hovrex::isRecording()) {
        capture->finish();
        bool stopped = false;
        Hovrex::stopRecording([&](std::shared_ptr<HXERecording>, const std::string&) { stopped = true; });
        loop.runUntil([&] { return stopped; }, 10);
    }
    // What is on screen and the host's recording go before the host does.
    last.reset();
    for (const auto& w : ui::Application::sharedApplication().windows()) w->setHidden(true);
    loop.runPending();
    capture.reset();
    overlay.reset();
    view.reset();
    sdk::Kit::uninstall();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return exitCode;
}
