// hovrex-demo: the sample game recorded by the reference host, then the editor and the share
// screen on the recording, in a window or scripted.
#include "platform/foundation/Version.h"
#include "programs/demo/Demo.h"

#include <CLI/CLI.hpp>

#include <string>

int main(int argc, char** argv) {
    demo::DemoOptions o;
    CLI::App app("hovrex-demo: play the sample game, record it, then edit, commentate and share the recording",
                 "hovrex-demo");
    // These flags are kept apart from the options because they turn into values of o only after
    // parsing, where their precedence over other options is settled.
    bool window = false, headless = false, noMic = false, noCamera = false, noShare = false;
    app.add_option("--clip", o.clip, "open this clip in the editor instead of recording the game");
    app.add_flag("--window", window, "a window (without a display that shows one: the script, saying why)");
    app.add_flag("--headless", headless, "run the built-in script without a display");
    app.add_option("--script", o.script,
                   "run this script headless instead (tap X Y / drag X0 Y0 X1 Y1 [S] / wait S / type TEXT / "
                   "rotate / screenshot NAME)");
    app.add_option("--play-seconds", o.playSeconds, "headless: how long the built-in script plays and records (30)")
        ->check(CLI::Range(3.0, 3600.0));
    app.add_option("--out", o.outputDir, "where screenshots go (out/demo)");
    app.add_option("--store", o.storeDir, "where recordings and their edits are kept (out/recordings)");
    app.add_option("--resources", o.resourcesDir, "the built resources folder");
    app.add_flag("--no-share", noShare, "skip the share screen");
    app.add_option("--recording", o.recording, "open this kept recording instead of recording the game");
    app.add_option("--server", o.serverURL, "upload to this tus server instead of the embedded one");
    app.add_option("--server-dir", o.serverDir, "where the embedded server stores uploads (out/server)");
    app.add_flag("--accessibility-tree", o.accessibilityTree, "print what a screen reader reads before each screenshot");
    app.add_option("--mic", o.mic,
                   "the microphone: a sound file played as one (headless default: the sample voice), or 'device' "
                   "(the capture device; window default when one exists)");
    app.add_option("--camera", o.camera,
                   "the front camera: a video file, 'pattern' (default), or a V4L2 camera (/dev/videoN)");
    app.add_flag("--no-mic", noMic, "no microphone");
    app.add_flag("--no-camera", noCamera, "no front camera");
    app.add_flag("--headset", o.headset, "say that a headset with a microphone is plugged in");
    app.set_version_flag("--version", std::string("hovrex-demo ") + fnd::hovrexVersion(), "print the version");
    try {
        // Writes straight into the fields of o bound above; fields whose option isn't given keep
        // the defaults from DemoOptions.
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help and --version: 0
        // Success derives from ParseError in CLI11, so this handler has to come first, or --help
        // and --version would end with 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Usage errors are 2, as before.
        app.exit(e);
        // app.exit() prints the message; the code it returns is dropped in favour of 2.
        return 2;
    }
    // A script or --headless wins over --window when both are given. With neither, the mode stays
    // as DemoOptions set it.
    if (!o.script.empty() || headless) o.mode = demo::DemoOptions::Mode::Headless;
    else if (window) o.mode = demo::DemoOptions::Mode::Window;
    // Applies only while the mode is still open, so --window together with --accessibility-tree
    // stays a window.
    if (o.accessibilityTree && o.mode == demo::DemoOptions::Mode::Auto) o.mode = demo::DemoOptions::Mode::Headless;
    if (noShare) o.share = false;
    // Set after parsing, so --no-mic beats a --mic given on the same command line, in either
    // order. The same holds for --no-camera and --camera.
    if (noMic) o.mic = "none";
    if (noCamera) o.camera = "none";
    return demo::Demo::run(o);
}
