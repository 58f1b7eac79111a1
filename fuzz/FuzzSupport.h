#pragma once
// Helpers shared by the fuzz targets: a UTF-8 check for readers that promise valid text, and one
// scratch file per process for readers that only take a path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Writes the input to this process's scratch file (made once, named after `tag`) and gives its
// path. A failure to write is the harness's fault, so it aborts.
inline const std::string& writeScratchFile(const char* tag, const std::uint8_t* data, std::size_t size) {
    static const std::string path = [tag] {
        std::string tmpl = std::string("/tmp/hovrex-fuzz-") + tag + "-XXXXXX";
        const int fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        close(fd);
        return tmpl;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace fuzz
