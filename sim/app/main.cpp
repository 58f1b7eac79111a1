// hovrex-demo: the editor (and the share screen) on a recording, in a window or scripted.
#include "platform/foundation/Version.h"
#include "sim/frontend/Demo.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>

namespace {

// The caller picks the stream: help that was asked for goes to stdout, help after a mistake to
// stderr.
void usage(FILE* to) {
    std::fprintf(to,
                 "usage: hovrex-demo [options]\n"
                 "  --clip FILE       open this clip instead of the sample game\n"
                 "  --window          a window (without a display that shows one: the script, saying why)\n"
                 "  --headless        run the built-in script without a display\n"
                 "  --script FILE     run this script headless instead (tap X Y / drag X0 Y0 X1 Y1 [S] /\n"
                 "                    wait S / type TEXT / rotate / screenshot NAME)\n"
                 "  --out DIR         where screenshots go (out/demo)\n"
                 "  --store DIR       where recordings keep their edits (out/recordings)\n"
                 "  --resources DIR   the built resources folder\n"
                 "  --no-share        skip the share screen\n"
                 "  --recording FILE  open this kept recording instead of a new one of the sample\n"
                 "  --server URL      upload to this tus server instead of the embedded one\n"
                 "  --server-dir DIR  where the embedded server stores uploads (out/server)\n"
                 "  --serve [PORT]    only run the embedded upload server (on 127.0.0.1) until stopped\n"
                 "  --accessibility-tree  print what a screen reader reads before each screenshot\n"
                 "  --mic FILE|device     the microphone: a sound file played as one (headless default: the\n"
                 "                        sample voice), or the capture device (window default when one exists)\n"
                 "  --camera FILE|pattern|/dev/videoN  the front camera: a video file, a test pattern (default),\n"
                 "                        or a V4L2 camera\n"
                 "  --no-mic, --no-camera  no microphone or no front camera\n"
                 "  --headset         say that a headset with a microphone is plugged in\n"
                 "  --version         print the version\n");
}

}  // namespace

// Fills a DemoOptions from left to right, so a later option overwrites an earlier one for the same
// field, then returns the exit code of Demo::serve or Demo::run. A bad command line returns 2
// before either starts.
int main(int argc, char** argv) {
    sim::DemoOptions o;
    // Port 0 is a legal value, so the optional itself, not the number, says whether --serve was
    // given.
    std::optional<int> serve;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option too. Whatever follows is taken, even with a leading dash: after
        // --clip, the word --window is a file name.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "hovrex-demo: %s takes a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        if (a == "--clip") { if (!value(o.clip)) return 2; }
        else if (a == "--out") { if (!value(o.outputDir)) return 2; }
        else if (a == "--store") { if (!value(o.storeDir)) return 2; }
        else if (a == "--resources") { if (!value(o.resourcesDir)) return 2; }
        else if (a == "--script") { if (!value(o.script)) return 2; o.mode = sim::DemoOptions::Mode::Headless; }
        else if (a == "--window") o.mode = sim::DemoOptions::Mode::Window;
        else if (a == "--headless") o.mode = sim::DemoOptions::Mode::Headless;
        else if (a == "--no-share") o.share = false;
        else if (a == "--recording") { if (!value(o.recording)) return 2; }
        else if (a == "--server") { if (!value(o.serverURL)) return 2; }
        else if (a == "--server-dir") { if (!value(o.serverDir)) return 2; }
        else if (a == "--serve") {
            // The port may be left out. The next argument is taken only when it does not begin
            // with a dash, so --serve --out x keeps port 0 while --serve 8080 uses 8080.
            int port = 0;
            if (i + 1 < argc && argv[i + 1][0] != '-') {
                char* end = nullptr;
                const long p = std::strtol(argv[++i], &end, 10);
                // After strtol, end points at the first character that is not part of the number,
                // so 80x is refused for its x. 70000 is refused because a port has 16 bits.
                if (*end || p < 0 || p > 65535) {
                    std::fprintf(stderr, "hovrex-demo: --serve takes a port number\n");
                    return 2;
                }
                port = static_cast<int>(p);
            }
            serve = port;
        }
        else if (a == "--accessibility-tree") { o.accessibilityTree = true; if (o.mode == sim::DemoOptions::Mode::Auto) o.mode = sim::DemoOptions::Mode::Headless; }
        else if (a == "--mic") { if (!value(o.mic)) return 2; }
        else if (a == "--camera") { if (!value(o.camera)) return 2; }
        else if (a == "--no-mic") o.mic = "none";
        else if (a == "--no-camera") o.camera = "none";
        else if (a == "--headset") o.headset = true;
        else if (a == "--help" || a == "-h") { usage(stdout); return 0; }
        else if (a == "--version") { std::printf("hovrex-demo %s\n", fnd::hovrexVersion()); return 0; }
        else {
            // An unknown word stops the program instead of being skipped, so a misspelt option
            // cannot start a run with other settings than the user meant.
            std::fprintf(stderr, "hovrex-demo: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Serving wins over a demo run, and of the other options only --server-dir reaches it. The
    // cast loses nothing, since the port was checked to lie between 0 and 65535.
    if (serve) return sim::Demo::serve(o.serverDir, static_cast<std::uint16_t>(*serve));
    return sim::Demo::run(o);
}
