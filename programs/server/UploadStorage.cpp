/*
 * Stores resumable uploads as a data file plus a JSON record each, with entries_ as the working
 * copy in memory. The constructor probes the folder, takes the lock, loads the records and then
 * drops expired uploads, in that order because repairs need the lock. An upload is made by create,
 * found again by its secret through findUpload, filled by write, made durable by commit and
 * released by close. total_ is the running sum of reserved bytes and record sizes, so a change to
 * a length, a deferred offset or a record must move it by the same amount. commit and
 * declareLength put the entry back when its record cannot be saved.
 */
#include "programs/server/UploadStorage.h"

#include "platform/foundation/Log.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/upload/TusChecksum.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace server {

using namespace sdk;

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Counts keys as well as values, without JSON quoting: {"name": "a.mp4"} is 4 + 5 = 9 bytes.
// create and load share it, so both judge metadata by one measure.
std::int64_t metadataBytes(const std::map<std::string, std::string>& m) {
    std::int64_t n = 0;
    for (const auto& [k, v] : m) n += static_cast<std::int64_t>(k.size() + v.size());
    return n;
}

// Upper-case digits are refused, so an id has one spelling. Slashes and dots are refused too,
// which keeps a checked id a plain file name.
bool hexOfLength(const std::string& id, std::size_t n) {
    if (id.size() != n) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Optional fields are left out when unset, and load fills in the same defaults. A complete upload
// loses its expiry here, so it comes back with 0.
json recordOf(const UploadStorage::Entry& e) {
    json j{{"length", e.length}, {"offset", e.offset}, {"metadata", e.metadata}};
    if (!e.uploadKey.empty()) j["upload"] = e.uploadKey;
    if (!e.complete() && e.expires > 0) j["expires"] = e.expires;
    if (!e.owner.empty()) j["owner"] = e.owner;
    if (e.width > 0 && e.height > 0) {
        j["width"] = e.width;
        j["height"] = e.height;
    }
    if (e.poster) j["poster"] = true;
    return j;
}

// Metadata may hold bytes that are not UTF-8. The replace handler substitutes them, where the
// default handler would throw in the middle of a save.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string UploadStorage::randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so it is
    // called until the buffer is full.
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // No entropy source at all: no id can be made safely, and none is made.
        if (n <= 0) throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would give a negative index. For example, 0xaf
    // gives index 10 and then 15, so "af".
    for (unsigned char b : raw) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool UploadStorage::validShareId(const std::string& id) { return hexOfLength(id, 32); }
bool UploadStorage::validUploadId(const std::string& id) { return hexOfLength(id, 64); }
std::int64_t UploadStorage::nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

UploadStorage::UploadStorage(std::string dir, Limits limits, std::shared_ptr<UploadDisk> disk)
    : dir_(std::move(dir)), limits_(limits), disk_(disk ? std::move(disk) : UploadDisk::system()) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    ready_ = fs::is_directory(dir_, ec);
    if (!ready_) return;
    // A folder we cannot write to still serves what it holds.
    const std::string probe = dir_ + "/.write-probe." + randomHex(8);
    // O_EXCL with a random name means the probe cannot open or cut an existing file.
    const int fd = disk_->open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        readOnly_ = true;
        fnd::Log::write("upload server: " + dir_ + " cannot be written (" + std::strerror(errno) +
                        "); serving what it holds, refusing uploads");
    } else {
        ::close(fd);
        disk_->unlink(probe);
        lock_ = disk_->open(dir_ + "/.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // LOCK_NB makes a second server go on at once instead of waiting. With lock_ at -1, load
        // cuts, renames and deletes nothing, and removeExpired returns 0.
        if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            fnd::Log::write("upload server: another server uses " + dir_ + "; its files are left as they are");
            ::close(lock_);
            lock_ = -1;
        }
    }
    // Must come after the lock is settled, since load looks at lock_ before each repair, and
    // before removeExpired, which goes through the loaded entries.
    load();
    removeExpired(nowSeconds());
}

void UploadStorage::load() {
    std::error_code ec;
    // A record carries at most the metadata cap, each byte escaped at worst as \u00XX.
    const std::size_t recordCap = static_cast<std::size_t>(6 * std::max<std::int64_t>(0, limits_.maxMetadataBytes)) + 4096;
    // With the error code form, a folder that cannot be listed gives an empty loop instead of an
    // exception.
    for (const auto& f : fs::directory_iterator(dir_, ec)) {
        const std::string name = f.path().filename().string();
        // Only names made of a share id and a known ending are considered, so foreign files in the
        // folder are left alone.
        if ((name.ends_with(".bin") || name.ends_with(".png")) && validShareId(name.substr(0, name.size() - 4))) {
            // Files whose record is gone (a removal cut short) belong to no upload.
            if (!fs::exists(infoPath(name.substr(0, name.size() - 4)), ec) && lock_ >= 0) disk_->unlink(f.path().string());
            continue;
        }
        if (!name.ends_with(".json")) continue;
        const std::string id = name.substr(0, name.size() - 5);
        if (!validShareId(id)) continue;
        std::string bytes, why;
        Entry e;
        e.id = id;
        bool ok = AtomicFile::read(f.path().string(), bytes, &why, recordCap);
        if (ok) {
            e.recordBytes = static_cast<std::int64_t>(bytes.size());
            // Parsing without exceptions yields a discarded value for broken JSON. The first at()
            // below then throws a json::exception, so bad syntax and missing fields end in the
            // same catch.
            const json j = json::parse(bytes, nullptr, false);
            try {
                e.length = j.at("length").get<std::int64_t>();
                e.offset = j.at("offset").get<std::int64_t>();
                e.metadata = j.at("metadata").get<std::map<std::string, std::string>>();
                e.uploadKey = j.value("upload", std::string());
                e.expires = j.value("expires", std::int64_t(0));
                e.owner = j.value("owner", std::string());
                e.width = j.value("width", 0);
                e.height = j.value("height", 0);
                e.poster = j.value("poster", false);
                // Length -1 is a deferred upload, whose offset is bounded by maxUploadLength
                // alone; otherwise the offset may not pass the length. These checks use the
                // current limits, so a record written under larger ones can fail them.
                ok = e.length >= -1 && e.offset >= 0 && (e.length < 0 || e.offset <= e.length) &&
                     e.length <= limits_.maxUploadLength && e.offset <= limits_.maxUploadLength &&
                     metadataBytes(e.metadata) <= limits_.maxMetadataBytes &&
                     (e.uploadKey.empty() || hexOfLength(e.uploadKey, 64)) && e.owner.size() <= 64 &&
                     e.width >= 0 && e.height >= 0 && e.width <= 1 << 16 && e.height <= 1 << 16;
                if (!ok) why = "its record is out of range";
            } catch (const json::exception&) {
                ok = false;
                why = "its record is not one";
            }
        }
        if (ok) {
            // The file may be longer than the offset but never shorter. With 500 committed bytes,
            // a file of 700 is cut to 500 under the lock, while one of 400 is reported as damaged.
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
        // A record from before expiry was kept (or one with a time from far ahead) runs from now.
        const std::int64_t now = nowSeconds();
        // Caps the remaining time at one full period, so a clock that once ran ahead cannot keep
        // an unfinished upload for years.
        if (!e.complete() && (e.expires <= 0 || e.expires > now + limits_.unfinishedSeconds)) e.expires = now + limits_.unfinishedSeconds;
        if (e.poster && !fs::exists(posterPath(id), ec)) e.poster = false;
        // Must match what remove subtracts later. It is read before the entry is moved into the
        // map.
        total_ += e.reserved() + e.recordBytes;
        // Entries without a key stay out of byKey_, so findUpload cannot reach them and they are
        // found by share id only.
        if (!e.uploadKey.empty()) byKey_[e.uploadKey] = id;
        entries_.emplace(id, std::move(e));
    }
}

void UploadStorage::setAside(const std::string& id, const std::string& why) {
    // Without the lock the files may belong to another running server, so the damage is only
    // logged. In both cases load skips the entry.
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
    // Cuts uncommitted bytes off data files that are still open. This comes before the lock is
    // given up, so another server cannot start on the folder in between.
    for (auto& [id, e] : entries_) close(e);
    if (lock_ >= 0) ::close(lock_);
}

std::string UploadStorage::dataPath(const std::string& id) const { return dir_ + "/" + id + ".bin"; }
std::string UploadStorage::posterPath(const std::string& id) const { return dir_ + "/" + id + ".png"; }
std::string UploadStorage::infoPath(const std::string& id) const { return dir_ + "/" + id + ".json"; }

// Replaces the record and moves total_ by the difference in size: from 300 to 320 bytes adds 20. A
// new entry starts at 0, so its whole record is added. On failure neither total_ nor recordBytes
// changes, and callers need only restore their own fields.
bool UploadStorage::saveInfo(Entry& e) {
    const std::string bytes = dump(recordOf(e));
    std::string error;
    if (!disk_->replace(infoPath(e.id), bytes, &error)) {
        fnd::Log::write("upload server: " + error);
        return false;
    }
    total_ += static_cast<std::int64_t>(bytes.size()) - e.recordBytes;
    e.recordBytes = static_cast<std::int64_t>(bytes.size());
    return true;
}

// Changes memory only; the new time reaches the disk with the caller's next saveInfo.
void UploadStorage::touch(Entry& e) {
    if (!e.complete()) e.expires = nowSeconds() + limits_.unfinishedSeconds;
}

std::int64_t UploadStorage::pendingBytes() const {
    std::int64_t n = 0;
    // Bytes already promised but not yet committed, which the disk's free space still includes.
    // Deferred uploads add nothing because their end is unknown, and complete ones add 0.
    for (const auto& [id, e] : entries_)
        if (!e.deferred()) n += e.length - e.offset;
    return n;
}

UploadStorage::Usage UploadStorage::usage(const std::string& owner) const {
    Usage u;
    for (const auto& [id, e] : entries_) {
        if (e.complete() || e.owner != owner) continue;
        ++u.uploads;
        // A declared upload weighs its full length from the start; a deferred one weighs only what
        // has been committed.
        u.bytes += e.deferred() ? e.offset : e.length;
    }
    return u;
}

UploadStorage::Entry* UploadStorage::create(std::optional<std::int64_t> length, std::map<std::string, std::string> metadata,
                                            const std::string& owner, std::string& secret, CreateError& error) {
    error = CreateError::None;
    if (readOnly_) {
        error = CreateError::ReadOnly;
        return nullptr;
    }
    if (length && (*length < 0 || *length > limits_.maxUploadLength)) {
        error = CreateError::TooLong;
        return nullptr;
    }
    if (metadataBytes(metadata) > limits_.maxMetadataBytes) {
        error = CreateError::MetadataTooLong;
        return nullptr;
    }
    Entry e;
    e.id = randomHex(16);
    const std::string upload = randomHex(32);
    e.uploadKey = TusChecksum::sha256Hex(upload);
    e.length = length ? *length : -1;
    e.metadata = std::move(metadata);
    // load refuses an owner longer than 64 bytes, so a longer one must be cut before it is saved.
    e.owner = owner.substr(0, 64);
    touch(e);
    // The record's size is known only once written; what it will take is judged first (its
    // largest form: finished, with a picture size).
    Entry largest = e;
    // 1 << 16 is the largest width and height load accepts, so the estimate covers the most digits
    // these fields can take.
    largest.width = largest.height = 1 << 16;
    largest.poster = true;
    const std::int64_t record = static_cast<std::int64_t>(dump(recordOf(largest)).size());
    // Subtracting total_ from the cap, rather than adding to it, keeps the comparison clear of
    // overflow. A deferred upload reserves 0 here, so only its record has to fit.
    if (e.reserved() + record > limits_.maxTotalBytes - total_) {
        error = CreateError::Full;
        return nullptr;
    }
    // The disk itself, less what earlier uploads will still write.
    const std::int64_t free = disk_->freeBytes(dir_);
    // With 100 MiB free, 30 MiB pending and 16 MiB spare, a new upload and its record may take at
    // most 54 MiB. A negative figure for free space skips the check.
    if (free >= 0 && e.reserved() + record + limits_.spareDiskBytes > free - pendingBytes()) {
        error = CreateError::NoDisk;
        return nullptr;
    }
    // The data file is made before the record. If the process dies in between, load finds a data
    // file without a record and removes it; the other order would leave a record that counts as
    // damaged.
    const int fd = disk_->open(dataPath(e.id), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0 || !saveInfo(e)) {
        disk_->unlink(dataPath(e.id));
        // recordBytes is still 0 when the save did not succeed, so this then takes nothing off.
        // The reserved bytes are added only after this point.
        total_ -= e.recordBytes;
        error = CreateError::Disk;
        return nullptr;
    }
    total_ += e.reserved();
    secret = upload;
    byKey_[e.uploadKey] = e.id;
    // A std::map does not move its elements, so the returned pointer holds until this upload is
    // removed.
    return &entries_.emplace(e.id, std::move(e)).first->second;
}

UploadStorage::Entry* UploadStorage::find(const std::string& id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

UploadStorage::Entry* UploadStorage::findUpload(const std::string& secret) {
    // A share id has 32 digits and fails this check, so a public name cannot be used to write.
    if (!validUploadId(secret)) return nullptr;
    // Only the hash was kept, so the given secret is hashed again to look it up.
    auto it = byKey_.find(TusChecksum::sha256Hex(secret));
    return it == byKey_.end() ? nullptr : find(it->second);
}

std::int64_t UploadStorage::roomFor(const Entry& e) const {
    if (!e.deferred()) return e.length - e.offset;
    // Lowered limits or a full store can make the difference negative; that counts as no room.
    return std::max<std::int64_t>(0, std::min(limits_.maxUploadLength - e.offset, limits_.maxTotalBytes - total_));
}

bool UploadStorage::declareLength(Entry& e, std::int64_t length) {
    if (!e.deferred() || length < e.offset || length > limits_.maxUploadLength ||
        length - e.offset > limits_.maxTotalBytes - total_)
        return false;
    const std::int64_t before = e.length;
    e.length = length;
    // The reservation grows from the offset to the whole length: 100 bytes received and 1000
    // declared add 900. It is added before saving, and taken back if the save fails.
    total_ += length - e.offset;
    if (!saveInfo(e)) {
        total_ -= length - e.offset;
        e.length = before;
        return false;
    }
    return true;
}

bool UploadStorage::write(Entry& e, std::int64_t at, const char* data, std::size_t size) {
    // Comparing with the room after `at` avoids overflow in at + size. With length 100 and at 90,
    // 10 bytes pass and 11 are refused.
    if (readOnly_ || at < 0 || static_cast<std::int64_t>(size) > (e.deferred() ? limits_.maxUploadLength : e.length) - at)
        return false;
    // Opened at the first write and kept for later ones; close releases it.
    if (e.fd < 0) e.fd = disk_->open(dataPath(e.id), O_WRONLY | O_CLOEXEC);
    if (e.fd < 0) return false;
    while (size > 0) {
        // pwrite may take only part of the buffer, so the pointer, the size and the position
        // advance together by what it took.
        const ssize_t n = disk_->pwrite(e.fd, data, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Offsets only move forward. Committing the current offset again succeeds without touching the
// record or the expiry.
bool UploadStorage::commit(Entry& e, std::int64_t offset) {
    if (offset < e.offset || (!e.deferred() && offset > e.length) || offset > limits_.maxUploadLength) return false;
    if (offset == e.offset) return true;
    // The data must be on disk before the record names the new offset. Otherwise a crash could
    // leave a record that promises bytes the file lacks, and load would set the upload aside.
    if (e.fd >= 0 && disk_->fdatasync(e.fd) != 0) return false;
    const std::int64_t before = e.offset, expires = e.expires;
    e.offset = offset;
    touch(e);
    // A deferred upload reserves its offset, so going from 100 to 300 adds 200. A declared one has
    // had its full length counted already.
    if (e.deferred()) total_ += offset - before;
    if (!saveInfo(e)) {
        if (e.deferred()) total_ -= offset - before;
        e.offset = before;
        e.expires = expires;
        return false;
    }
    return true;
}

// May be called on an entry that was never opened. Clearing writer also makes the entry open to
// removeExpired again.
void UploadStorage::close(Entry& e) {
    if (e.fd >= 0) {
        // A failed or cut write may have left bytes past the offset; they take room now.
        disk_->ftruncate(e.fd, e.offset);
        ::close(e.fd);
    }
    e.fd = -1;
    e.writer = 0;
}

bool UploadStorage::remove(const std::string& shareId) {
    const std::string id = shareId;  // a copy: the caller's may be the entry's own, erased below
    auto it = entries_.find(id);
    // An unknown id counts as removed, so a repeated removal succeeds.
    if (it == entries_.end()) return true;
    if (readOnly_) return false;
    close(it->second);
    // The record goes first: without it the upload is gone, after a restart too.
    if (disk_->unlink(infoPath(id)) != 0 && errno != ENOENT) {
        fnd::Log::write("upload server: cannot remove " + infoPath(id) + ": " + std::strerror(errno));
        return false;
    }
    // Past this point the upload is gone from memory, even if a file below cannot be deleted.
    // Leftover files have no record, and load clears them at a start that holds the lock.
    total_ -= it->second.reserved() + it->second.recordBytes;
    byKey_.erase(it->second.uploadKey);
    entries_.erase(it);
    if (disk_->unlink(posterPath(id)) != 0 && errno != ENOENT)
        fnd::Log::write("upload server: cannot remove " + posterPath(id) + ": " + std::strerror(errno));
    if (disk_->unlink(dataPath(id)) != 0 && errno != ENOENT) {
        fnd::Log::write("upload server: cannot remove " + dataPath(id) + ": " + std::strerror(errno) +
                        " (removed at the next start)");
        return false;
    }
    return true;
}

int UploadStorage::removeExpired(std::int64_t now) {
    if (readOnly_ || lock_ < 0) return 0;
    // Ids are collected first because remove erases from entries_, which would invalidate the
    // iterator of a loop over it.
    std::vector<std::string> due;
    for (const auto& [id, e] : entries_)
        if (!e.complete() && e.writer == 0 && e.expires > 0 && e.expires <= now) due.push_back(id);
    int removed = 0;
    for (const auto& id : due) {
        if (!remove(id)) continue;
        ++removed;
    }
    if (removed > 0) fnd::Log::write("upload server: removed " + std::to_string(removed) + " unfinished upload(s) past their time");
    return removed;
}

// Makes no room check: create already judged the record with these fields at their largest. If
// either side is 0, recordOf leaves both out.
void UploadStorage::setPicture(Entry& e, int width, int height, bool poster) {
    e.width = width;
    e.height = height;
    e.poster = poster;
    saveInfo(e);
}

}  // namespace server
