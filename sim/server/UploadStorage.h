#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

// The embedded server's uploads on disk: "<id>.bin" holds the bytes received so far and
// "<id>.json" the length, the committed offset and the metadata, replaced atomically. Bytes
// beyond the committed offset are not trusted: they are flushed first and only then is the new
// offset written, and a restart cuts the data file back to the offset. One thread only (the
// server's).
class UploadStorage {
public:
    struct Limits {
        std::int64_t maxUploadLength = std::int64_t(4) << 30;
        std::int64_t maxTotalBytes = std::int64_t(16) << 30;  // sum of all stored lengths
    };
    struct Entry {
        std::string id;
        std::int64_t length = 0, offset = 0;
        std::map<std::string, std::string> metadata;
        int fd = -1;          // open while a PATCH writes
        bool busy = false;    // one PATCH at a time
        bool complete() const { return offset == length; }
    };
    enum class CreateError { None, TooLong, Full, Disk };

    // Loads what an earlier run stored; uploads whose files are damaged are set aside.
    UploadStorage(std::string dir, Limits limits);
    ~UploadStorage();
    UploadStorage(const UploadStorage&) = delete;
    UploadStorage& operator=(const UploadStorage&) = delete;

    bool ready() const { return ready_; }
    const std::string& directory() const { return dir_; }
    const Limits& limits() const { return limits_; }

    Entry* create(std::int64_t length, std::map<std::string, std::string> metadata, CreateError& error);
    Entry* find(const std::string& id);
    // Writes bytes at `at` (not beyond the length); false on a disk error.
    bool write(Entry& e, std::int64_t at, const char* data, std::size_t size);
    // Flushes the data and records `offset` as committed; false on a disk error.
    bool commit(Entry& e, std::int64_t offset);
    void close(Entry& e);
    void remove(const std::string& id);
    std::string dataPath(const std::string& id) const;

    // Ids are what create() makes: 32 lower-case hex digits.
    static bool validId(const std::string& id);

private:
    bool saveInfo(const Entry& e);
    std::string infoPath(const std::string& id) const;

    std::string dir_;
    Limits limits_;
    bool ready_ = false;
    std::int64_t total_ = 0;
    std::map<std::string, Entry> entries_;
};

}  // namespace sim
