#include "programs/server/UploadStorage.h"

#include "platform/foundation/Log.h"
#include "sdk/store/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sdk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string randomId() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return id;
}

std::int64_t metadataBytes(const std::map<std::string, std::string>& m) {
    std::int64_t n = 0;
    for (const auto& [k, v] : m) n += static_cast<std::int64_t>(k.size() + v.size());
    return n;
}

}  // namespace

UploadStorage::UploadStorage(std::string dir, Limits limits, std::shared_ptr<UploadDisk> disk)
    : dir_(std::move(dir)), limits_(limits), disk_(disk ? std::move(disk) : UploadDisk::system()) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    ready_ = fs::is_directory(dir_, ec);
    if (!ready_) return;
    // A folder we cannot write to still serves what it holds.
    const std::string probe = dir_ + "/.write-probe." + randomId();
    const int fd = disk_->open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        readOnly_ = true;
        fnd::Log::write("upload server: " + dir_ + " cannot be written (" + std::strerror(errno) +
                        "); serving what it holds, refusing uploads");
    } else {
        ::close(fd);
        disk_->unlink(probe);
        lock_ = disk_->open(dir_ + "/.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            fnd::Log::write("upload server: another server uses " + dir_ + "; its files are left as they are");
            ::close(lock_);
            lock_ = -1;
        }
    }
    load();
}

void UploadStorage::load() {
    std::error_code ec;
    // A record carries at most the metadata cap, each byte escaped at worst as \u00XX.
    const std::size_t recordCap = static_cast<std::size_t>(6 * std::max<std::int64_t>(0, limits_.maxMetadataBytes)) + 4096;
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
        const std::string name = f.path().filename().string();
        if (name.ends_with(".bin") && validId(name.substr(0, name.size() - 4))) {
            // Bytes whose record is gone (a removal cut short) belong to no upload.
            if (!fs::exists(infoPath(name.substr(0, name.size() - 4)), ec) && lock_ >= 0) disk_->unlink(f.path().string());
            continue;
        }
        if (!name.ends_with(".json")) continue;
        const std::string id = name.substr(0, name.size() - 5);
        if (!validId(id)) continue;
        std::string bytes, why;
        Entry e;
        e.id = id;
        bool ok = AtomicFile::read(f.path().string(), bytes, &why, recordCap);
        if (ok) {
            e.recordBytes = static_cast<std::int64_t>(bytes.size());
            const json j = json::parse(bytes, nullptr, false);
            try {
                e.length = j.at("length").get<std::int64_t>();
                e.offset = j.at("offset").get<std::int64_t>();
                e.metadata = j.at("metadata").get<std::map<std::string, std::string>>();
                ok = e.length >= 0 && e.offset >= 0 && e.offset <= e.length && e.length <= limits_.maxUploadLength &&
                     metadataBytes(e.metadata) <= limits_.maxMetadataBytes;
                if (!ok) why = "its record is out of range";
            } catch (const json::exception&) {
                ok = false;
                why = "its record is not one";
            }
        }
        if (ok) {
            const auto size = fs::file_size(dataPath(id), ec);
            if (ec) {
                ok = false;
                why = "its data file is missing";
            } else if (static_cast<std::int64_t>(size) < e.offset) {
                ok = false;
                why = "its data file holds " + std::to_string(size) + " of " + std::to_string(e.offset) + " committed bytes";
            } else if (static_cast<std::int64_t>(size) > e.offset && lock_ >= 0) {
                // Bytes past the committed offset may be half-written: cut them.
                disk_->truncate(dataPath(id), e.offset);
            }
        }
        if (!ok) {
            setAside(id, why);
            continue;
        }
        total_ += e.length + e.recordBytes;
        entries_.emplace(id, std::move(e));
    }
}

void UploadStorage::setAside(const std::string& id, const std::string& why) {
    if (lock_ < 0) {
        fnd::Log::write("upload server: " + id + " is damaged (" + why + "); not served");
        return;
    }
    fnd::Log::write("upload server: " + id + " is damaged (" + why + "); set aside as .corrupt");
    std::error_code ec;
    AtomicFile::moveAside(infoPath(id), ".corrupt");
    if (fs::exists(dataPath(id), ec)) AtomicFile::moveAside(dataPath(id), ".corrupt");
}

UploadStorage::~UploadStorage() {
    for (auto& [id, e] : entries_) close(e);
    if (lock_ >= 0) ::close(lock_);
}

bool UploadStorage::validId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string UploadStorage::dataPath(const std::string& id) const { return dir_ + "/" + id + ".bin"; }
std::string UploadStorage::infoPath(const std::string& id) const { return dir_ + "/" + id + ".json"; }

bool UploadStorage::saveInfo(Entry& e) {
    const json j{{"length", e.length}, {"offset", e.offset}, {"metadata", e.metadata}};
    const std::string bytes = j.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string error;
    if (!disk_->replace(infoPath(e.id), bytes, &error)) {
        fnd::Log::write("upload server: " + error);
        return false;
    }
    total_ += static_cast<std::int64_t>(bytes.size()) - e.recordBytes;
    e.recordBytes = static_cast<std::int64_t>(bytes.size());
    return true;
}

UploadStorage::Entry* UploadStorage::create(std::int64_t length, std::map<std::string, std::string> metadata,
                                            CreateError& error) {
    error = CreateError::None;
    if (readOnly_) {
        error = CreateError::ReadOnly;
        return nullptr;
    }
    if (length < 0 || length > limits_.maxUploadLength) {
        error = CreateError::TooLong;
        return nullptr;
    }
    if (metadataBytes(metadata) > limits_.maxMetadataBytes) {
        error = CreateError::MetadataTooLong;
        return nullptr;
    }
    Entry e;
    e.id = randomId();
    e.length = length;
    e.metadata = std::move(metadata);
    // The record's size is known only once written; what it will take is judged first.
    const std::int64_t record = static_cast<std::int64_t>(
        json{{"length", e.length}, {"offset", e.length}, {"metadata", e.metadata}}.dump(-1, ' ', false, json::error_handler_t::replace).size());
    if (length + record > limits_.maxTotalBytes - total_) {
        error = CreateError::Full;
        return nullptr;
    }
    const int fd = disk_->open(dataPath(e.id), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0 || !saveInfo(e)) {
        disk_->unlink(dataPath(e.id));
        total_ -= e.recordBytes;
        error = CreateError::Disk;
        return nullptr;
    }
    total_ += length;
    return &entries_.emplace(e.id, std::move(e)).first->second;
}

UploadStorage::Entry* UploadStorage::find(const std::string& id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

bool UploadStorage::write(Entry& e, std::int64_t at, const char* data, std::size_t size) {
    if (readOnly_ || at < 0 || static_cast<std::int64_t>(size) > e.length - at) return false;
    if (e.fd < 0) e.fd = disk_->open(dataPath(e.id), O_WRONLY | O_CLOEXEC);
    if (e.fd < 0) return false;
    while (size > 0) {
        const ssize_t n = disk_->pwrite(e.fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

bool UploadStorage::commit(Entry& e, std::int64_t offset) {
    if (offset < e.offset || offset > e.length) return false;
    if (offset == e.offset) return true;
    if (e.fd >= 0 && disk_->fdatasync(e.fd) != 0) return false;
    const std::int64_t before = e.offset;
    e.offset = offset;
    if (!saveInfo(e)) {
        e.offset = before;
        return false;
    }
    return true;
}

void UploadStorage::close(Entry& e) {
    if (e.fd >= 0) {
        // A failed or cut write may have left bytes past the offset; they take room now.
        disk_->ftruncate(e.fd, e.offset);
        ::close(e.fd);
    }
    e.fd = -1;
    e.writer = 0;
}

bool UploadStorage::remove(const std::string& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return true;
    if (readOnly_) return false;
    close(it->second);
    // The record goes first: without it the upload is gone, after a restart too.
    if (disk_->unlink(infoPath(id)) != 0 && errno != ENOENT) {
        fnd::Log::write("upload server: cannot remove " + infoPath(id) + ": " + std::strerror(errno));
        return false;
    }
    total_ -= it->second.length + it->second.recordBytes;
    entries_.erase(it);
    if (disk_->unlink(dataPath(id)) != 0 && errno != ENOENT) {
        fnd::Log::write("upload server: cannot remove " + dataPath(id) + ": " + std::strerror(errno) +
                        " (removed at the next start)");
        return false;
    }
    return true;
}

}  // namespace sdk
