// String tables: any bytes parse without a crash, and every entry that loads is valid UTF-8
// (a bad entry is skipped, never passed on half-decoded).
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/StringTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto table =
        fnd::StringTable::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [key, value] : table.entries) {
        if (!fuzz::validUtf8(key) || !fuzz::validUtf8(value)) std::abort();
    }
    return 0;
}
