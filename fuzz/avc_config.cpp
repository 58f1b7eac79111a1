// The export cut's reading of a clip's H.264 parameter sets and pictures: any avcC record either
// gives sets whose record reads back the same, or none; picture scans never read past the data.
#include "sdk/export/AvcConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto c = sdk::AvcConfig::fromRecord(data, size)) {
        const auto record = c->record();
        auto again = sdk::AvcConfig::fromRecord(record.data(), record.size());
        if (!again || again->record() != record) std::abort();
        if (auto merged = c->mergedWith(*c); merged) std::abort();  // every id is taken twice
        (void)c->freeId();
    }
    (void)sdk::AvcConfig::fromAnnexB(data, size);
    for (int length = 1; length <= 4; ++length) {
        (void)sdk::AvcConfig::holdsIdr(data, size, length);
        (void)sdk::AvcConfig::unreferenced(data, size, length);
        (void)sdk::AvcConfig::lengthPrefixed(data, size, length);
    }
    return 0;
}
