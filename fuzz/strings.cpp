// String tables: any bytes parse without a crash, and every entry that loads is valid UTF-8
// (a bad entry is skipped, never passed on half-decoded). The same bytes as a bundle's table
// then answer lookups exactly as the parse says: the bundle's loading path, caps and cache
// included. Inputs run to a megabyte, where a parser that is not linear shows as a time-out.
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/StringTable.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Fixture {
    std::string root, table;
    Fixture() {
        root = fuzz::scratchDir();
        mkdir((root + "/en.lproj").c_str(), 0755);
        table = root + "/en.lproj/T.strings";
        fnd::setPreferredLanguages({"en"});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = fnd::StringTable::parse(bytes);
    for (const auto& [key, value] : table.entries) {
        if (!fuzz::validUtf8(key) || !fuzz::validUtf8(value)) std::abort();
    }

    FILE* out = std::fopen(f.table.c_str(), "wb");
    if (!out) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
    // A fresh bundle each time: the cache keys on time and size, which two runs may share.
    auto bundle = fnd::Bundle::initWithPath(f.root);
    if (!bundle) std::abort();
    int asked = 0;
    for (const auto& [key, value] : table.entries) {
        if (bundle->localizedStringForKey(key, "", "T") != value) std::abort();
        if (++asked == 8) break;
    }
    const std::string missing = "\x01 not a key";
    if (!table.entries.count(missing) && bundle->localizedStringForKey(missing, "", "T") != missing) std::abort();
    return 0;
}
