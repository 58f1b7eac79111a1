#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// The tus 1.0 header values both ends read and write, as pure functions over text so that a
// fuzzer can drive them: offsets and lengths, and Upload-Metadata ("key base64,key2 base64").
class TusWire {
public:
    static constexpr const char* kVersion = "1.0.0";
    static constexpr const char* kPatchType = "application/offset+octet-stream";
    // Larger values are refused as absurd: no file of ours comes near 2^53 bytes, and staying
    // below it keeps every sum of two values inside int64.
    static constexpr std::int64_t kMaxLength = std::int64_t(1) << 53;

    // A decimal count of bytes (digits only, no sign or space, at most kMaxLength); none otherwise.
    static std::optional<std::int64_t> parseCount(std::string_view text);

    static std::string base64Encode(std::string_view bytes);
    // Standard alphabet with padding; none for anything else.
    static std::optional<std::string> base64Decode(std::string_view text);

    // Keys are ASCII without space or comma and unique; a key may stand without a value.
    static std::string encodeMetadata(const std::map<std::string, std::string>& pairs);
    static std::optional<std::map<std::string, std::string>> decodeMetadata(std::string_view text);
};

}  // namespace sdk
