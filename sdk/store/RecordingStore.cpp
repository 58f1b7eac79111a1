#include "sdk/store/RecordingStore.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/media/MediaFile.h"
#include "platform/media/SampleTableCheck.h"
#include "sdk/media/Mp4Remux.h"
#include "sdk/store/AtomicFile.h"
#include "sdk/store/ClipLock.h"
#include "sdk/store/ContainedPath.h"
#include "sdk/store/EditState.h"
#include "sdk/store/Recording.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sdk {

namespace fs = std::filesystem;

RecordingStore::RecordingStore(std::string dir) : dir_(std::move(dir)), game_(fnd::ProcessInfo::programName()) {}

std::shared_ptr<RecordingStore> RecordingStore::initWithDirectory(const std::string& dir, std::string* error) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
        if (error) *error = "cannot make the store folder " + dir + (ec ? ": " + ec.message() : "");
        return nullptr;
    }
    return std::make_shared<RecordingStore>(fs::absolute(dir, ec).lexically_normal().string());
}

std::string RecordingStore::sidecarPathForClip(const std::string& clip) const {
    std::error_code ec;
    const fs::path abs = fs::absolute(clip, ec).lexically_normal();
    std::uint32_t h = 2166136261u;
    for (unsigned char c : abs.string()) h = (h ^ c) * 16777619u;
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", h);
    std::string stem = abs.stem().string();
    if (stem.empty()) stem = "clip";
    return (fs::path(dir_) / (stem + "-" + tag + ".json")).string();
}

std::string RecordingStore::newClipFrom(const std::string& source, std::string* error) {
    std::error_code ec;
    const fs::path dir = fs::path(dir_) / "clips";
    fs::create_directories(dir, ec);
    const std::string stem = fs::path(source).stem().string();
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    for (int n = 1; n < 1000; ++n) {
        // Built piecewise: GCC 12 warns falsely on the chained form at -O3.
        std::string name = stem;
        name.append("-").append(stamp);
        if (n > 1) name.append("-").append(std::to_string(n));
        name.append(".mp4");
        const fs::path target = dir / name;
        if (fs::exists(target, ec)) continue;
        if (fs::copy_file(source, target, fs::copy_options::none, ec)) return target.string();
        // Another process took the name between the look and the copy: the next one.
        if (ec == std::errc::file_exists) continue;
        break;
    }
    if (error) *error = "cannot copy " + source + " into " + dir.string() + (ec ? ": " + ec.message() : "");
    return "";
}

std::string RecordingStore::newRecordingPath(std::string* error) {
    std::error_code ec;
    const fs::path dir = fs::path(dir_) / "clips";
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        if (error) *error = "cannot make " + dir.string();
        return "";
    }
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&now));
    for (int n = 1; n < 1000; ++n) {
        std::string name = "game-";
        name.append(stamp);
        if (n > 1) name.append("-").append(std::to_string(n));
        const fs::path clip = dir / (name + ".mp4");
        if (!fs::exists(clip, ec) && !fs::exists(partialPathFor(clip.string()), ec)) return clip.string();
    }
    if (error) *error = "no free name in " + dir.string();
    return "";
}

bool RecordingStore::roomForRecording(std::string* why) {
    std::error_code ec;
    const fs::path dir = fs::path(dir_) / "clips";
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        if (why) *why = "the store cannot make " + dir.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    // A probe file says more than the mode bits: a read-only mount, or root on one.
    std::string probe = (dir / ".probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        if (why) *why = "the store cannot write in " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    struct statvfs disk {};
    if (::statvfs(dir.c_str(), &disk) == 0) {
        const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
        if (free < minimumFree_) {
            if (why)
                *why = "the store's disk is full (" + std::to_string(free >> 20) + " MB free in " + dir.string() +
                       ", " + std::to_string(minimumFree_ >> 20) + " MB needed)";
            return false;
        }
    }
    return true;
}

std::vector<std::string> RecordingStore::finishInterruptedRecordings() {
    std::vector<std::string> made;
    std::error_code ec;
    const fs::path dir = fs::path(dir_) / "clips";
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string partial = e.path().string();
        if (e.path().extension() != ".recording") continue;
        // Only a file the recorder wrote here: a link planted in the folder is not followed, and
        // a FIFO or device opens without blocking and is refused below.
        const int fd = ::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            const bool link = fd < 0 && errno == ELOOP;
            if (fd >= 0) ::close(fd);
            if (link || fd >= 0)
                fnd::Log::write("recording store: " + partial + " is not a recording file (" +
                                (link ? "a symbolic link" : "not a regular file") + "); it is left alone");
            continue;
        }
        // A live recorder holds the lock: that recording is not ours to finish.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const std::string clip = partial.substr(0, partial.size() - std::string(".recording").size());
        // The sample counts are checked as the clip reader checks them before FFmpeg indexes
        // them, so a few hostile kilobytes cannot cost gigabytes: the work is bounded by the
        // file's size. A cut-off last fragment is what the remux reads past, so samples beyond
        // the end are let be.
        Mp4Remux::Result r;
        std::string refused;
        if (!av::SampleTableCheck::check(fd, static_cast<std::uint64_t>(info.st_size), &refused, /*ranges=*/false))
            r.error = "refused: " + (refused.empty() ? std::string("it cannot be read") : refused);
        else
            // The file checked is the file copied, even if the name is swapped meanwhile.
            r = Mp4Remux::toFastStart(partial, clip, "/proc/self/fd/" + std::to_string(fd));
        if (r.ok) {
            // Finished only into a clip the clip reader takes; anything else is set aside.
            std::string why;
            auto file = av::MediaFile::open(clip, &why);
            if (!file || file->videoStream() < 0) {
                fs::remove(clip, ec);
                r.ok = false;
                r.error = "what it holds cannot be read back as video" + (why.empty() ? "" : ": " + why);
            }
        }
        if (r.ok) {
            fs::remove(partial, ec);
            made.push_back(clip);
            char secs[32];
            std::snprintf(secs, sizeof secs, "%.1f", r.seconds);
            fnd::Log::write("recording store: finished an interrupted recording into " + clip + " (" + secs + " s)");
        } else if (r.outputFailed) {
            // Sound, but the clip could not be written (a full or read-only disk): it stays
            // and is tried again at the next start.
            fnd::Log::write("recording store: an interrupted recording could not be finished now (" + r.error +
                            "); it stays in " + partial + " and is tried again at the next start");
        } else {
            // No whole picture in it (killed in its first second) or tables it cannot hold: kept
            // aside, not tried again.
            const std::string kept = AtomicFile::moveAside(partial, ".unplayable", nullptr);
            fnd::Log::write("recording store: an interrupted recording could not be finished (" + r.error + "); kept as " +
                            (kept.empty() ? partial : kept));
        }
        ::close(fd);
    }
    return made;
}

int RecordingStore::pruneClips(std::size_t keep) {
    std::error_code ec;
    const fs::path dir = fs::path(dir_) / "clips";
    std::vector<std::pair<fs::file_time_type, fs::path>> clips, unplayable;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file(ec)) continue;
        if (e.path().extension() == ".mp4") clips.emplace_back(e.last_write_time(ec), e.path());
        // Recordings set aside as unplayable go the same way: at most `keep` of them, the newest.
        else if (e.path().filename().string().find(".recording.unplayable") != std::string::npos)
            unplayable.emplace_back(e.last_write_time(ec), e.path());
    }
    auto newestFirst = [](const auto& a, const auto& b) { return a.first > b.first; };
    std::sort(unplayable.begin(), unplayable.end(), newestFirst);
    for (std::size_t i = keep; i < unplayable.size(); ++i) fs::remove(unplayable[i].second, ec);
    if (clips.size() <= keep) return 0;
    std::sort(clips.begin(), clips.end(), newestFirst);
    int removed = 0;
    for (std::size_t i = keep; i < clips.size(); ++i) {
        const fs::path& clip = clips[i].second;
        // The sidecar's name and everything named after it (edited copy, lock, damaged copies).
        const std::string base = fs::path(sidecarPathForClip(clip.string())).stem().string() + ".";
        for (const auto& e : fs::directory_iterator(dir_, ec))
            if (e.is_regular_file(ec) && e.path().filename().string().starts_with(base)) fs::remove(e.path(), ec);
        if (fs::remove(clip, ec)) ++removed;
    }
    return removed;
}

std::shared_ptr<Recording> RecordingStore::recordingForClip(const std::string& clip, std::string* error,
                                                            std::string* problem) {
    std::error_code ec;
    constexpr std::size_t kMaxSidecarBytes = 1 << 20;
    const std::string abs = fs::absolute(clip, ec).lexically_normal().string();
    std::string why;
    auto file = av::MediaFile::open(abs, &why);
    if (!file || file->videoStream() < 0) {
        // A sound-only file (an .m4a) opens fine and still has nothing to edit: say which it is.
        if (file) why = "it has no video track, only sound";
        if (error) *error = "the clip " + abs + " cannot be read as video" + (why.empty() ? "" : ": " + why);
        return nullptr;
    }
    const double duration = file->duration().seconds();
    file.reset();

    const std::string sidecar = sidecarPathForClip(abs);
    EditState state;
    state.clip = abs;
    std::string trouble, keepReason;
    {
        // Another process may be saving this clip's edits right now: wait for it.
        ClipLock lock(sidecar);
        if (!lock.locked()) {
            trouble = keepReason = lock.error();
        } else {
            // Temporary files left by a run that ended mid-write: the sidecar itself is still whole.
            AtomicFile::removeLeftovers(sidecar);
            if (fs::exists(fs::symlink_status(sidecar, ec))) {
                std::string bytes, readError, parseError;
                bool denied = false;
                if (!AtomicFile::read(sidecar, bytes, &readError, kMaxSidecarBytes, &denied)) {
                    trouble = readError;
                    // Not ours to read is not damaged: it stays, and is not overwritten either.
                    if (denied) keepReason = readError;
                } else if (auto loaded = EditState::fromJson(bytes, &parseError)) {
                    // A path that is not UTF-8 was saved with U+FFFD in place of its bad bytes.
                    if (loaded->clip != abs && loaded->clip != EditState::storedText(abs)) {
                        trouble = "it belongs to another clip (" + loaded->clip + ")";
                    } else if (std::string off = loaded->mismatch({duration}); !off.empty()) {
                        trouble = off;
                    } else {
                        state = *loaded;
                        state.clip = abs;
                    }
                } else {
                    trouble = parseError;
                }
                if (!trouble.empty() && keepReason.empty()) {
                    std::string moveError;
                    const std::string kept = AtomicFile::moveAside(sidecar, ".corrupt", &moveError);
                    if (kept.empty()) {
                        keepReason = moveError;
                        fnd::Log::write("recording store: " + sidecar + " is damaged (" + trouble + ") and " +
                                        moveError + "; it is left as it is");
                    } else {
                        fnd::Log::write("recording store: " + sidecar + " is damaged (" + trouble + "); kept as " +
                                        kept + ", starting from a fresh state");
                    }
                } else if (!keepReason.empty()) {
                    fnd::Log::write("recording store: " + sidecar + " cannot be read (" + trouble +
                                    "); it is left as it is and edits are not stored");
                }
            }
        }
    }
    if (problem) *problem = trouble;
    auto rec = Recording::create(abs, duration, sidecar, state, game_);
    if (!keepReason.empty()) rec->refuseSaves("the stored edits were not overwritten (" + keepReason + ")");
    rec->refreshThumbnail();
    if (rec->commentType() != HXECommentTypeNone && keepReason.empty()) {
        // The sidecar's commentary, resolved: it must be a file in the store or in this
        // process's temporary folder (where the recorders write); it is then kept beside the
        // sidecar (setComment saves). One that is gone or lies elsewhere is dropped, said once.
        const std::string given = rec->commentPath();
        if (!ContainedPath::resolveWithin(given, {dir_, fnd::temporaryDirectory()}).empty()) {
            rec->setComment(rec->commentType(), given);
        } else {
            const bool exists = fnd::FileManager::defaultManager().fileExistsAtPath(given);
            fnd::Log::write("recording store: " + sidecar + " names a commentary " +
                            (exists ? "outside the store (" + given + "); it is not used"
                                    : "that is gone (" + given + "); it is dropped"));
            rec->removeComment();
        }
    } else {
        rec->save();
    }
    return rec;
}

}  // namespace sdk
