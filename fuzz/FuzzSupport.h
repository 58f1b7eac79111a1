#pragma once
// Helpers shared by the fuzz targets: a UTF-8 check for readers that promise valid text, and one
// scratch folder per process (its files for readers that only take a path).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = cp << 6 | (cc & 0x3F);
        }
        static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// This process's scratch folder: made with mkdtemp in $TMPDIR (or /tmp) at first use and removed
// when the process exits, so a run leaves nothing behind.
inline const std::string& scratchDir() {
    // Never destroyed: the exit handler runs after the statics are gone.
    static const std::string* dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        auto* made = new std::string(std::string(tmp && *tmp ? tmp : "/tmp") + "/hovrex-fuzz-XXXXXX");
        if (!mkdtemp(made->data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
        });
        return made;
    }();
    return *dir;
}

// Writes the input to the scratch file named `tag` in the scratch folder and gives its path. A
// failure to write is the harness's fault, so it aborts.
inline std::string writeScratchFile(const char* tag, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchDir() + "/" + tag;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzz
