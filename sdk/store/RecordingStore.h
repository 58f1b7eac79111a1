#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk {

class Recording;

// The reference host's recordings: each clip keeps its edit state in a JSON sidecar in the
// store's folder, named after the clip and a hash of its absolute path (two clips of one name
// in different folders do not share one). Read back on the next start; a damaged sidecar (bad
// JSON, numbers that do not fit the clip) is reported, kept beside as "<name>.corrupt" (".N"
// added when taken) for whoever wants to look, and replaced by a fresh state. One that cannot be
// read for permission is reported and left alone: the recording then stores nothing. Processes
// sharing a store take turns per clip (`ClipLock`). Main thread only.
class RecordingStore {
public:
    // Creates the folder when needed; none (with the reason) when it cannot.
    static std::shared_ptr<RecordingStore> initWithDirectory(const std::string& dir, std::string* error = nullptr);

    const std::string& directory() const { return dir_; }
    std::string sidecarPathForClip(const std::string& clip) const;

    // The recording for a clip file, with its stored edits; none (with the reason) when the
    // clip cannot be read as video. `problem` receives what was wrong with the sidecar, if
    // anything (the recording then starts fresh).
    // A copy of `source` under the store's "clips" folder with a name of its own, so that it
    // starts with no edits and no upload; empty (with the reason) when it cannot be made.
    std::string newClipFrom(const std::string& source, std::string* error = nullptr);

    // A new game recording's clip path under "clips" ("game-<UTC time>.mp4", never taken);
    // empty (with the reason) when the folder cannot be made.
    std::string newRecordingPath(std::string* error = nullptr);
    // Whether a recording can start now: the clips folder takes a new file and its disk has at
    // least minimumFreeBytes() free. False with the reason (a read-only or full store).
    bool roomForRecording(std::string* why = nullptr);
    // About ten seconds of a recording at its usual rate.
    static constexpr std::uint64_t kMinimumFreeBytes = 32ull << 20;
    std::uint64_t minimumFreeBytes() const { return minimumFree_; }
    void setMinimumFreeBytes(std::uint64_t bytes) { minimumFree_ = bytes; }
    // The fragmented file a recording writes while it runs.
    static std::string partialPathFor(const std::string& clip) { return clip + ".recording"; }
    // Finishes every recording a run left unfinished (killed mid-recording) into a playable
    // clip, one log line each; one still being written by a live process is left to it. The
    // clips made.
    std::vector<std::string> finishInterruptedRecordings();
    // Keeps the newest `keep` clips under "clips" and removes the older ones with their
    // sidecars and edited copies; how many went.
    int pruneClips(std::size_t keep);

    std::shared_ptr<Recording> recordingForClip(const std::string& clip, std::string* error = nullptr,
                                                std::string* problem = nullptr);

    // The game named in each recording's note (Recording::gameNote) from now on; at first the
    // program's file name.
    void setGameName(std::string name) { game_ = std::move(name); }
    const std::string& gameName() const { return game_; }
    explicit RecordingStore(std::string dir);

private:
    std::string dir_;
    std::string game_;
    std::uint64_t minimumFree_ = kMinimumFreeBytes;
};

}  // namespace sdk
