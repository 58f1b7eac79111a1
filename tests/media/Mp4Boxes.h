#pragma once
// Small editors of MPEG-4 box trees, for making hostile variants of real clips in tests.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mp4 {

inline std::uint32_t be32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}
inline std::string u32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}
inline std::string u64(std::uint64_t v) { return u32(std::uint32_t(v >> 32)) + u32(std::uint32_t(v)); }
inline std::string box(const std::string& type, const std::string& payload) {
    return u32(std::uint32_t(8 + payload.size())) + type + payload;
}

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Offsets of the boxes along `path` ("moov", "trak", "mdia", "mdhd"), the first of each type
// (the `track`th for "trak"), or empty when one is missing. 32-bit box sizes only, as FFmpeg
// writes small clips.
inline std::vector<std::size_t> find(const std::string& b, const std::vector<std::string>& path, int track = 0) {
    std::vector<std::size_t> out;
    std::size_t begin = 0, end = b.size();
    for (const auto& type : path) {
        std::size_t pos = begin;
        bool found = false;
        while (pos + 8 <= end) {
            const std::uint32_t size = be32(b, pos);
            if (size < 8 || pos + size > end) return {};
            if (b.compare(pos + 4, 4, type) == 0 && (type != "trak" || track-- == 0)) {
                out.push_back(pos);
                begin = pos + 8;
                end = pos + size;
                found = true;
                break;
            }
            pos += size;
        }
        if (!found) return {};
    }
    return out;
}

// Replaces the last box on `path` with `replacement` (a whole box) and fixes its parents' sizes.
// Only for boxes after the media data, so that no chunk offset moves.
inline bool replace(std::string& b, const std::vector<std::string>& path, const std::string& replacement,
                    int track = 0) {
    const auto at = find(b, path, track);
    if (at.empty()) return false;
    const std::size_t old = be32(b, at.back());
    const long delta = long(replacement.size()) - long(old);
    b.replace(at.back(), old, replacement);
    for (std::size_t i = 0; i + 1 < at.size(); ++i) put32(b, at[i], std::uint32_t(long(be32(b, at[i])) + delta));
    return true;
}

// Constant sample size `size` for `count` samples in the first track's stsz, all in each chunk
// (stsc): FFmpeg would make an index entry for every one of them.
inline std::string declaringSamples(std::string clip, std::uint32_t size, std::uint32_t count) {
    auto sizes = find(clip, {"moov", "trak", "mdia", "minf", "stbl", "stsz"});
    auto chunks = find(clip, {"moov", "trak", "mdia", "minf", "stbl", "stsc"});
    if (sizes.empty() || chunks.empty()) return {};
    put32(clip, sizes.back() + 12, size);
    put32(clip, sizes.back() + 16, count);
    const std::uint32_t entries = be32(clip, chunks.back() + 12);
    for (std::uint32_t i = 0; i < entries; ++i) put32(clip, chunks.back() + 16 + 12 * i + 4, count);
    return clip;
}

}  // namespace mp4
