#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdk {

// An H.264 stream's parameter sets as an MP4 track stores them (the avcC record): profile,
// level, NAL length size, and each sequence and picture parameter set with its id. Two
// configurations whose ids differ merge into one record, so pictures encoded apart can share
// one track. Reads outside data: every length is checked.
class AvcConfig {
public:
    struct Set {
        std::vector<std::uint8_t> nal;
        int id = -1;
    };

    // From an avcC record (a track's extradata); none when it is not one.
    static std::optional<AvcConfig> fromRecord(const std::uint8_t* data, std::size_t size);
    // From the start-code form an encoder leaves in its extradata; none without both sets.
    static std::optional<AvcConfig> fromAnnexB(const std::uint8_t* data, std::size_t size);

    int profile() const { return profile_; }
    int level() const { return level_; }
    int lengthSize() const { return lengthSize_; }
    const std::vector<Set>& sequenceSets() const { return sps_; }
    const std::vector<Set>& pictureSets() const { return pps_; }
    // The smallest id (0..31) that none of the sequence or picture sets uses; -1 when none is free.
    int freeId() const;

    // This record with `other`'s sets added (its profile and NAL length size kept, the higher
    // level of the two); none when an id is used by both.
    std::optional<AvcConfig> mergedWith(const AvcConfig& other) const;
    std::vector<std::uint8_t> record() const;

    // The NAL units of a start-code stream (as an encoder writes pictures), each with a length
    // prefix of `lengthSize` bytes; parameter sets are left out (they live in the record). Empty
    // when a unit is too long for the prefix.
    static std::vector<std::uint8_t> lengthPrefixed(const std::uint8_t* data, std::size_t size, int lengthSize);
    // Whether a length-prefixed picture holds an IDR slice: where a decoder may start afresh.
    static bool holdsIdr(const std::uint8_t* data, std::size_t size, int lengthSize);
    // Whether no other picture refers to this one (all its slices have nal_ref_idc 0): one
    // that is not shown need not be decoded.
    static bool unreferenced(const std::uint8_t* data, std::size_t size, int lengthSize);

private:
    int profile_ = 0, compatibility_ = 0, level_ = 0, lengthSize_ = 4;
    std::vector<Set> sps_, pps_;
    std::vector<std::uint8_t> tail_;  // the High profiles' extension bytes, kept as they were
};

}  // namespace sdk
