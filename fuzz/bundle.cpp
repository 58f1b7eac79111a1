// Resource names: whatever name and type are asked for, a found path lies inside the bundle.
// The input is split at its first NUL byte into name and type.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void touch(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "w")) std::fclose(f);
}

// <tmp>/secret.png and <tmp>/bundle/{a.png, sub/b.png, en.lproj/c.png}: the fuzzer is told to
// find the secret, which must never be handed out.
struct Fixture {
    std::string root, bundlePath;
    std::shared_ptr<fnd::Bundle> bundle;
    Fixture() {
        root = fuzz::scratchDir();
        bundlePath = root + "/bundle";
        for (const char* dir : {"/bundle", "/bundle/sub", "/bundle/en.lproj"})
            mkdir((root + dir).c_str(), 0755);
        for (const char* file : {"/secret.png", "/bundle/a.png", "/bundle/sub/b.png",
                                 "/bundle/en.lproj/c.png"})
            touch(root + file);
        char real[PATH_MAX];
        if (!realpath(bundlePath.c_str(), real)) std::abort();
        bundlePath = real;
        bundle = fnd::Bundle::initWithPath(bundlePath);
        if (!bundle) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, 0, size);
    const std::size_t cut = nul ? static_cast<const char*>(nul) - text : size;
    const std::string name(text, cut);
    const std::string type = cut < size ? std::string(text + cut + 1, size - cut - 1) : "";
    const auto found = fixture.bundle->pathForResource(name, type);
    if (!found) return 0;
    char real[PATH_MAX];
    if (!realpath(found->c_str(), real)) std::abort();  // found but not there
    const std::string inside = fixture.bundlePath + "/";
    if (std::string(real) != fixture.bundlePath && std::string(real).rfind(inside, 0) != 0)
        std::abort();
    return 0;
}
