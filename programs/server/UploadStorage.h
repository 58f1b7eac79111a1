#pragma once
#include "programs/server/UploadDisk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace sdk {

// The embedded server's uploads on disk: "<id>.bin" holds the bytes received so far and
// "<id>.json" the length, the committed offset and the metadata, replaced atomically. Bytes
// beyond the committed offset are not trusted: they are flushed first and only then is the new
// offset written; a writer's end and a restart cut the data file back to the offset. A data
// file shorter than its record is damaged and set aside, never padded. A folder that cannot be
// written is served read-only. The repairs at start (cutting, setting aside, removing) are made
// only by the storage that holds the folder's lock: another server may be writing there. One
// thread only (the server's).
class UploadStorage {
public:
    struct Limits {
        std::int64_t maxUploadLength = std::int64_t(4) << 30;
        // Sum of all stored lengths and records (metadata counts).
        std::int64_t maxTotalBytes = std::int64_t(16) << 30;
        // Keys and values of one upload's metadata, decoded; its record is read back with the
        // same room.
        std::int64_t maxMetadataBytes = 8 << 10;
    };
    struct Entry {
        std::string id;
        std::int64_t length = 0, offset = 0;
        std::int64_t recordBytes = 0;  // the size of its record, counted against the total
        std::map<std::string, std::string> metadata;
        int fd = -1;                   // open while a PATCH writes
        std::uint64_t writer = 0;      // the request that holds it (one PATCH at a time); 0: none
        bool complete() const { return offset == length; }
    };
    enum class CreateError { None, TooLong, MetadataTooLong, Full, ReadOnly, Disk };

    // Loads what an earlier run stored; uploads whose files are damaged are set aside.
    UploadStorage(std::string dir, Limits limits, std::shared_ptr<UploadDisk> disk = UploadDisk::system());
    ~UploadStorage();
    UploadStorage(const UploadStorage&) = delete;
    UploadStorage& operator=(const UploadStorage&) = delete;

    bool ready() const { return ready_; }
    bool readOnly() const { return readOnly_; }
    const std::string& directory() const { return dir_; }
    const Limits& limits() const { return limits_; }

    Entry* create(std::int64_t length, std::map<std::string, std::string> metadata, CreateError& error);
    Entry* find(const std::string& id);
    // Writes bytes at `at` (not beyond the length); false on a disk error.
    bool write(Entry& e, std::int64_t at, const char* data, std::size_t size);
    // Flushes the data and records `offset` as committed; false on a disk error.
    bool commit(Entry& e, std::int64_t offset);
    // Ends a writer: the data file is cut back to the committed offset and the entry is free.
    void close(Entry& e);
    // False (the upload kept, or its bytes left behind) when the files could not be removed.
    bool remove(const std::string& id);
    std::string dataPath(const std::string& id) const;

    // Ids are what create() makes: 32 lower-case hex digits.
    static bool validId(const std::string& id);

private:
    void load();
    bool saveInfo(Entry& e);
    std::string infoPath(const std::string& id) const;
    void setAside(const std::string& id, const std::string& why);

    std::string dir_;
    Limits limits_;
    std::shared_ptr<UploadDisk> disk_;
    bool ready_ = false, readOnly_ = false;
    int lock_ = -1;  // "<dir>/.lock", flocked while this storage repairs and writes the folder
    std::int64_t total_ = 0;
    std::map<std::string, Entry> entries_;
};

}  // namespace sdk
