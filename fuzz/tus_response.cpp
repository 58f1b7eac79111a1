// The upload client's reading of a tus server's answers: any header lines give counts inside
// their range or none, and a Location resolves to a plain http(s) address or to none. Metadata
// and base64 round-trip exactly.
#include "sim/upload/TusResponse.h"
#include "sim/upload/TusWire.h"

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
    sim::TusResponse r;
    std::size_t from = 0;
    while (from < in.size()) {
        const std::size_t end = in.find('\n', from);
        r.readHeaderLine(in.substr(from, end == std::string_view::npos ? in.npos : end + 1 - from));
        if (end == std::string_view::npos) break;
        from = end + 1;
    }
    check(r.status >= 0 && r.status <= 999);
    for (const auto& n : {r.offset, r.length})
        if (n) check(*n >= 0 && *n <= sim::TusWire::kMaxLength);
    if (r.location) {
        checkURL(sim::TusResponse::resolve("http://127.0.0.1:1/files/", *r.location));
        checkURL(sim::TusResponse::resolve(std::string(in), *r.location));
    }

    const std::string bytes(in);
    const auto b = sim::TusWire::base64Decode(sim::TusWire::base64Encode(bytes));
    check(b && *b == bytes);
    if (auto md = sim::TusWire::decodeMetadata(in)) {
        auto again = sim::TusWire::decodeMetadata(sim::TusWire::encodeMetadata(*md));
        check(again && *again == *md);
    }
    return 0;
}
