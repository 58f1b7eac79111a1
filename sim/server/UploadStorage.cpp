/*
 * Keeps each upload as a data file and an info file, mirrored by one Entry in a map. The
 * constructor rebuilds that map from the info files, and create adds to it. A caller then passes
 * the Entry through write, which places bytes in the data file, and commit, which moves the
 * recorded offset forward, before close gives up the descriptor. The running total counts declared
 * lengths, so create, remove and the constructor must all keep it in step with the map.
 */
#include "sim/server/UploadStorage.h"

#include "platform/foundation/Log.h"
#include "sim/store/AtomicFile.h"
#include "sim/upload/TusWire.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace fs = std::filesystem;
using nlohmann::json;

UploadStorage::UploadStorage(std::string dir, Limits limits) : dir_(std::move(dir)), limits_(limits) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    ready_ = fs::is_directory(dir_, ec);
    if (!ready_) return;
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
        const std::string name = f.path().filename().string();
        if (!name.ends_with(".json")) continue;
        const std::string id = name.substr(0, name.size() - 5);
        if (!validId(id)) continue;
        std::string bytes;
        Entry e;
        e.id = id;
        bool ok = AtomicFile::read(f.path().string(), bytes, nullptr, 1 << 16);
        if (ok) {
            // With exceptions turned off, bad JSON yields a discarded value instead of a throw.
            // Calling at() on that value then throws a json::exception, so broken syntax, a
            // missing field and a wrong type all end in the one handler below.
            const json j = json::parse(bytes, nullptr, false);
            try {
                e.length = j.at("length").get<std::int64_t>();
                e.offset = j.at("offset").get<std::int64_t>();
                e.metadata = j.at("metadata").get<std::map<std::string, std::string>>();
                ok = e.length >= 0 && e.offset >= 0 && e.offset <= e.length && e.length <= limits_.maxUploadLength;
            } catch (const json::exception&) {
                ok = false;
            }
        }
        // Bytes past the committed offset may be half-written: cut them.
        ok = ok && fs::exists(dataPath(id), ec) && ::truncate(dataPath(id).c_str(), e.offset) == 0;
        // Only the info file is renamed. Its new name ends in .json.corrupt, so the next start
        // skips it, and its length is not counted in the total.
        if (!ok) {
            fnd::Log::write("upload server: " + name + " is damaged; set aside as .corrupt");
            fs::rename(f.path(), f.path().string() + ".corrupt", ec);
            continue;
        }
        // The full declared length is counted, not the bytes received, so an unfinished upload
        // keeps its space reserved.
        total_ += e.length;
        entries_.emplace(id, std::move(e));
    }
}

UploadStorage::~UploadStorage() {
    for (auto& [id, e] : entries_) close(e);
}

bool UploadStorage::validId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string UploadStorage::dataPath(const std::string& id) const { return dir_ + "/" + id + ".bin"; }
std::string UploadStorage::infoPath(const std::string& id) const { return dir_ + "/" + id + ".json"; }

bool UploadStorage::saveInfo(const Entry& e) {
    json j{{"length", e.length}, {"offset", e.offset}, {"metadata", e.metadata}};
    std::string error;
    // Metadata can hold arbitrary bytes, and dump() throws on invalid UTF-8 by default. The
    // replace handler substitutes such bytes, so the info file can differ there from the metadata
    // in memory.
    if (AtomicFile::write(infoPath(e.id), j.dump(-1, ' ', false, json::error_handler_t::replace), &error)) return true;
    fnd::Log::write("upload server: " + error);
    return false;
}

UploadStorage::Entry* UploadStorage::create(std::int64_t length, std::map<std::string, std::string> metadata,
                                            CreateError& error) {
    error = CreateError::None;
    if (length < 0 || length > limits_.maxUploadLength) {
        error = CreateError::TooLong;
        return nullptr;
    }
    // Subtracting avoids the overflow that total_ + length could cause. With a 16 GiB limit and 14
    // GiB reserved, a 3 GiB request exceeds the 2 GiB left and is refused as Full.
    if (length > limits_.maxTotalBytes - total_) {
        error = CreateError::Full;
        return nullptr;
    }
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char id[33];
    // Two 64-bit numbers, each zero-padded to 16 hex digits, give the 32 characters validId
    // requires; the 33rd byte holds the terminator.
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    Entry e;
    e.id = id;
    e.length = length;
    e.metadata = std::move(metadata);
    const int fd = ::open(dataPath(e.id).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // The data file comes before the info file. A stop between the two leaves only a .bin, which
    // the constructor ignores.
    if (fd < 0 || ::close(fd) != 0 || !saveInfo(e)) {
        ::unlink(dataPath(e.id).c_str());
        error = CreateError::Disk;
        return nullptr;
    }
    total_ += length;
    // The pointer refers into a std::map, so it stays valid while other uploads come and go, until
    // remove erases this entry.
    return &entries_.emplace(e.id, std::move(e)).first->second;
}

UploadStorage::Entry* UploadStorage::find(const std::string& id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool UploadStorage::write(Entry& e, std::int64_t at, const char* data, std::size_t size) {
    // Compares with the room left: at 90 of a length of 100, ten bytes fit and eleven are refused
    // before anything is written.
    if (at < 0 || static_cast<std::int64_t>(size) > e.length - at) return false;
    // Opened on the first write and reused by later ones until close().
    if (e.fd < 0) e.fd = ::open(dataPath(e.id).c_str(), O_WRONLY | O_CLOEXEC);
    if (e.fd < 0) return false;
    while (size > 0) {
        // pwrite may take fewer bytes than asked, so the loop advances data, size and at together.
        const ssize_t n = ::pwrite(e.fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

bool UploadStorage::commit(Entry& e, std::int64_t offset) {
    // The committed offset never moves backwards or past the length. An unchanged offset succeeds
    // below without a flush or a rewrite.
    if (offset < e.offset || offset > e.length) return false;
    if (offset == e.offset) return true;
    if (e.fd >= 0 && ::fdatasync(e.fd) != 0) return false;
    const std::int64_t before = e.offset;
    e.offset = offset;
    if (!saveInfo(e)) {
        // A failed save leaves the old info file in place, so the old offset is restored to keep
        // memory and disk in agreement.
        e.offset = before;
        return false;
    }
    return true;
}

void UploadStorage::close(Entry& e) {
    if (e.fd >= 0) ::close(e.fd);
    e.fd = -1;
    e.busy = false;
}

// Ends the life of the Entry, so pointers from create or find must not be used afterwards. The
// info file goes first: a stop in between leaves a stray .bin, not an info file without data. An
// unknown id is ignored.
void UploadStorage::remove(const std::string& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    close(it->second);
    total_ -= it->second.length;
    ::unlink(infoPath(id).c_str());
    ::unlink(dataPath(id).c_str());
    entries_.erase(it);
}

}  // namespace sim
