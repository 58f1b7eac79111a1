/*
 * Computes running digests with libcrypto and converts them to and from the Upload-Checksum form.
 * A caller gets an object from make, feeds it bytes in file order, and may ask for the digest or
 * header at any point without ending the run. Parsing is separate and does not check that the
 * algorithm is a known one.
 */
#include "sdk/upload/TusChecksum.h"

#include "sdk/upload/TusWire.h"

#include <openssl/evp.h>

#include <cctype>

namespace sdk {

struct TusChecksum::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

namespace {

const EVP_MD* algorithmNamed(std::string_view name) {
    if (name == "sha1") return EVP_sha1();
    if (name == "sha256") return EVP_sha256();
    return nullptr;
}

}  // namespace

std::unique_ptr<TusChecksum> TusChecksum::make(std::string_view algorithm) {
    const EVP_MD* md = algorithmNamed(algorithm);
    if (!md) return nullptr;
    std::unique_ptr<TusChecksum> c(new TusChecksum);
    c->impl_ = std::make_unique<Impl>();
    c->algorithm_ = std::string(algorithm);
    // A context that cannot be allocated or started gives null too, just as an unknown algorithm
    // does.
    if (!c->impl_->ctx || EVP_DigestInit_ex(c->impl_->ctx, md, nullptr) != 1) return nullptr;
    return c;
}

TusChecksum::~TusChecksum() = default;

void TusChecksum::add(const void* data, std::size_t size) { EVP_DigestUpdate(impl_->ctx, data, size); }

std::string TusChecksum::digest() const {
    // Finalizing ends a context, so it is done on a copy and add can go on with the original.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    const bool ok = copy && EVP_MD_CTX_copy_ex(copy, impl_->ctx) == 1 && EVP_DigestFinal_ex(copy, out, &n) == 1;
    EVP_MD_CTX_free(copy);
    return ok ? std::string(reinterpret_cast<const char*>(out), n) : std::string();
}

std::string TusChecksum::header() const { return algorithm_ + " " + TusWire::base64Encode(digest()); }

std::optional<TusChecksum::Parsed> TusChecksum::parse(std::string_view value) {
    const std::size_t space = value.find(' ');
    // A value needs a non-empty name before its first space: "SHA1 <base64>" gives "sha1", while "
    // <base64>" gives none.
    if (space == std::string_view::npos || space == 0) return std::nullopt;
    Parsed p;
    for (char ch : value.substr(0, space)) p.algorithm += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto digest = TusWire::base64Decode(value.substr(space + 1));
    if (!digest || digest->empty()) return std::nullopt;
    p.digest = std::move(*digest);
    return p;
}

std::string TusChecksum::sha256Hex(std::string_view text) {
    auto c = make("sha256");
    c->add(text.data(), text.size());
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : c->digest()) {
        // High half first: the byte 0xaf becomes "af", so 32 bytes give 64 characters.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

}  // namespace sdk
