// The upload client's reading of a tus server's answers: any header lines give counts inside
// their range or none, and a Location resolves to a plain http(s) address or to none. Metadata
// and base64 round-trip exactly.
#include "sdk/upload/TusResponse.h"
#include "sdk/upload/TusWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkURL(const std::optional<std::string>& u) {
    if (!u) return;
    check(u->starts_with("http://") || u->starts_with("https://"));
    for (unsigned char c : *u) check(c > 0x20 && c < 0x7f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    sdk::TusResponse r;
    std::size_t from = 0;
    while (from < in.size()) {
        const std::size_t end = in.find('\n', from);
        r.readHeaderLine(in.substr(from, end == std::string_view::npos ? in.npos : end + 1 - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    check(r.status >= 0 && r.status <= 999);
    for (const auto& n : {r.offset, r.length})
        if (n) check(*n >= 0 && *n <= sdk::TusWire::kMaxLength);
    if (r.location) {
        checkURL(sdk::TusResponse::resolve("http://127.0.0.1:1/files/", *r.location));
        checkURL(sdk::TusResponse::resolve(std::string(in), *r.location));
    }

    const std::string bytes(in);
    const auto b = sdk::TusWire::base64Decode(sdk::TusWire::base64Encode(bytes));
    check(b && *b == bytes);
    if (auto md = sdk::TusWire::decodeMetadata(in)) {
        auto again = sdk::TusWire::decodeMetadata(sdk::TusWire::encodeMetadata(*md));
        check(again && *again == *md);
    }
    return 0;
}
