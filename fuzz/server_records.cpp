// The embedded server's stored records, as an earlier run (or anyone with the folder) left
// them: any bytes as an upload's record, beside a data file of any size, load without a crash;
// an upload taken is within the limits and its data file holds what it claims committed, one
// that is not is set aside, and a second start agrees with the first.
#include "fuzz/FuzzSupport.h"
#include "programs/server/UploadStorage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

constexpr const char* kId = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string dir = fuzz::scratchDir() + "/uploads";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    // The first two bytes: the data file's size; the rest: the record.
    const std::size_t dataBytes = std::size_t(data[0]) | std::size_t(data[1]) << 8;
    std::ofstream(dir + "/" + kId + ".bin", std::ios::binary) << std::string(dataBytes, 'd');
    std::ofstream(dir + "/" + kId + ".json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));

    server::UploadStorage::Limits limits;
    limits.maxUploadLength = 1 << 20;
    limits.maxMetadataBytes = 1024;
    bool taken = false;
    std::int64_t length = -1, offset = -1;
    {
        server::UploadStorage storage(dir, limits);
        check(storage.ready());
        if (auto* e = storage.find(kId)) {
            taken = true;
            length = e->length;
            offset = e->offset;
            check(e->length >= 0 && e->offset >= 0 && e->offset <= e->length && e->length <= limits.maxUploadLength);
            check(static_cast<std::int64_t>(fs::file_size(storage.dataPath(kId), ec)) >= e->offset);
        }
    }
    server::UploadStorage again(dir, limits);
    check(again.ready());
    auto* e = again.find(kId);
    check((e != nullptr) == taken);
    if (e) check(e->length == length && e->offset == offset);
    return 0;
}
