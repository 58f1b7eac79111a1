#pragma once
#include "programs/server/UploadDisk.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace server {

// The embedded server's uploads on disk: "<share>.bin" holds the bytes received so far and
// "<share>.json" the length, the committed offset, the metadata and the hash of the upload's
// secret, replaced atomically. An upload has two names: its share id (public, read-only: the
// page and the finished video) and its upload secret (writes and removal), of which only a hash
// is kept, so the folder's files give no write access away. A record from before the split has
// no secret: it is served read-only under its old id, which became its share id.
//
// Bytes beyond the committed offset are not trusted: they are flushed first and only then is the
// new offset written; a writer's end and a restart cut the data file back to the offset. A data
// file shorter than its record is damaged and set aside, never padded. An unfinished upload
// expires when nothing has been written to it for a while. A folder that cannot be written is
// served read-only. The repairs at start (cutting, setting aside, removing) are made only by the
// storage that holds the folder's lock: another server may be writing there. One thread only
// (the server's).
class UploadStorage {
public:
    struct Limits {
        std::int64_t maxUploadLength = std::int64_t(4) << 30;
        // Sum of all stored lengths and records (metadata counts).
        std::int64_t maxTotalBytes = std::int64_t(16) << 30;
        // Keys and values of one upload's metadata, decoded; its record is read back with the
        // same room.
        std::int64_t maxMetadataBytes = 8 << 10;
        // An unfinished upload nothing was written to for this long is removed.
        std::int64_t unfinishedSeconds = 24 * 3600;
        // Room kept free on the folder's disk beyond what the uploads reserve.
        std::int64_t spareDiskBytes = 16 << 20;
    };
    struct Entry {
        std::string id;         // the share id; names the files
        std::string uploadKey;  // SHA-256 (hex) of the upload secret; empty: read-only
        std::int64_t length = 0, offset = 0;  // length -1: not declared yet (deferred)
        std::int64_t recordBytes = 0;  // the size of its record, counted against the total
        std::int64_t expires = 0;      // unix seconds, for an unfinished upload
        std::string owner;             // the address that made it (for the per-address caps)
        int width = 0, height = 0;     // the finished video's picture, when known
        bool poster = false;           // "<share>.png" holds its first picture
        std::map<std::string, std::string> metadata;
        int fd = -1;                   // open while a PATCH writes
        std::uint64_t writer = 0;      // the request that holds it (one PATCH at a time); 0: none
        bool deferred() const { return length < 0; }
        bool complete() const { return length >= 0 && offset == length; }
        // What it takes of the total: its length, or what came while that is unknown.
        std::int64_t reserved() const { return deferred() ? offset : length; }
    };
    enum class CreateError { None, TooLong, MetadataTooLong, Full, NoDisk, ReadOnly, Disk };

    // Loads what an earlier run stored; uploads whose files are damaged are set aside, expired
    // ones removed.
    UploadStorage(std::string dir, Limits limits, std::shared_ptr<UploadDisk> disk = UploadDisk::system());
    ~UploadStorage();
    UploadStorage(const UploadStorage&) = delete;
    UploadStorage& operator=(const UploadStorage&) = delete;

    bool ready() const { return ready_; }
    bool readOnly() const { return readOnly_; }
    const std::string& directory() const { return dir_; }
    const Limits& limits() const { return limits_; }

    // A new upload of `length` bytes (none: declared later). `secret` receives the upload's
    // secret, which is not kept.
    Entry* create(std::optional<std::int64_t> length, std::map<std::string, std::string> metadata, const std::string& owner,
                  std::string& secret, CreateError& error);
    // By share id (reads only).
    Entry* find(const std::string& shareId);
    // By upload secret (writes); none for a share id.
    Entry* findUpload(const std::string& secret);
    // Declares a deferred upload's length; false when it is out of range or does not fit.
    bool declareLength(Entry& e, std::int64_t length);
    // Bytes a write may still add to the upload (its length, or the room left while deferred).
    std::int64_t roomFor(const Entry& e) const;
    // Writes bytes at `at` (not beyond the length); false on a disk error.
    bool write(Entry& e, std::int64_t at, const char* data, std::size_t size);
    // Flushes the data and records `offset` as committed; false on a disk error.
    bool commit(Entry& e, std::int64_t offset);
    // Ends a writer: the data file is cut back to the committed offset and the entry is free.
    void close(Entry& e);
    // False (the upload kept, or its bytes left behind) when the files could not be removed.
    bool remove(const std::string& shareId);
    // Removes unfinished uploads past their time that no request holds; how many went.
    int removeExpired(std::int64_t now);
    // The finished video's picture size and whether its poster was written.
    void setPicture(Entry& e, int width, int height, bool poster);

    // What one address has made and not finished: how many, and their reserved bytes.
    struct Usage {
        int uploads = 0;
        std::int64_t bytes = 0;
    };
    Usage usage(const std::string& owner) const;

    std::string dataPath(const std::string& shareId) const;
    std::string posterPath(const std::string& shareId) const;

    // `bytes` from the system's CSPRNG, as lower-case hex.
    static std::string randomHex(std::size_t bytes);
    // Share ids are 32 lower-case hex digits (128 bits), upload secrets 64 (256 bits).
    static bool validShareId(const std::string& id);
    static bool validUploadId(const std::string& id);
    static std::int64_t nowSeconds();

private:
    void load();
    bool saveInfo(Entry& e);
    std::string infoPath(const std::string& id) const;
    void setAside(const std::string& id, const std::string& why);
    void touch(Entry& e);
    std::int64_t pendingBytes() const;

    std::string dir_;
    Limits limits_;
    std::shared_ptr<UploadDisk> disk_;
    bool ready_ = false, readOnly_ = false;
    int lock_ = -1;  // "<dir>/.lock", flocked while this storage repairs and writes the folder
    std::int64_t total_ = 0;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::string> byKey_;  // upload key -> share id
};

}  // namespace server
