// hovrex-demo: the editor (and the share screen) on a recording, in a window or scripted.
#include "sim/frontend/Demo.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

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
                 "  --no-share        skip the share screen\n");
}

}  // namespace

int main(int argc, char** argv) {
    sim::DemoOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        else if (a == "--help" || a == "-h") { usage(stdout); return 0; }
        else {
            std::fprintf(stderr, "hovrex-demo: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    return sim::Demo::run(o);
}
