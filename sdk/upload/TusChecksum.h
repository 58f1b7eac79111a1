#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// A running digest of the bytes of one tus request (Upload-Checksum: "<algorithm> <base64>"),
// over libcrypto so that hashing keeps up with a loopback upload. Both ends use it.
class TusChecksum {
public:
    // The algorithms both ends know, as Tus-Checksum-Algorithm lists them.
    static constexpr const char* kAlgorithms = "sha1,sha256";

    // None for an algorithm we do not know.
    static std::unique_ptr<TusChecksum> make(std::string_view algorithm);
    ~TusChecksum();
    TusChecksum(const TusChecksum&) = delete;
    TusChecksum& operator=(const TusChecksum&) = delete;

    void add(const void* data, std::size_t size);
    // The digest so far (raw bytes); the digest keeps running.
    std::string digest() const;
    const std::string& algorithm() const { return algorithm_; }
    // "sha1 <base64 of the digest>", the header's value.
    std::string header() const;

    // An Upload-Checksum value split: the algorithm (lower case) and the raw digest; none when
    // malformed.
    struct Parsed {
        std::string algorithm, digest;
    };
    static std::optional<Parsed> parse(std::string_view value);
    // The hex SHA-256 of a short text (the server's record of a secret).
    static std::string sha256Hex(std::string_view text);

private:
    TusChecksum() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string algorithm_;
};

}  // namespace sdk
