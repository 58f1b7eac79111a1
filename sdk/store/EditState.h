#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sdk {

// What the reference host keeps about one recording between runs: its trim, its commentary and
// its upload. Stored as a JSON sidecar next to the store's other recordings.
struct EditState {
    static constexpr int kFormat = 1;

    std::string clip;  // the clip file's absolute path
    std::optional<double> trimStart, trimEnd;
    std::int32_t commentType = 0;  // HXECommentType: 1 video, 2 audio, else none
    std::string commentPath;
    struct Upload {
        std::optional<std::string> title;
        std::int32_t state = 0;  // UploadState
        std::int64_t loadBytes = 0, totalBytes = 0;
        std::optional<std::string> videoId, videoPageURL;
        // Where a started upload lives on its server and how much it has acknowledged, so that a
        // later run resumes it.
        std::optional<std::string> uploadURL;
        std::int64_t uploadOffset = 0;
        // Which file the upload at uploadURL is sending (size, change time and inode): a file made
        // again since, even at the same length, must start a new upload rather than resume into
        // the old one's bytes.
        std::optional<std::string> uploadFile;
        bool operator==(const Upload&) const = default;
    } upload;

    bool operator==(const EditState&) const = default;

    // Never throws: bytes that are not UTF-8 are saved as U+FFFD (see storedText).
    std::string toJson() const;
    // `text` as it reads back from a saved sidecar.
    static std::string storedText(const std::string& text);
    // None, with the reason, for anything but a well-formed sidecar of this format: bad JSON,
    // wrong types, non-finite or inverted trims, unknown states or negative byte counts.
    static std::optional<EditState> fromJson(const std::string& text, std::string* error = nullptr);

    // What the sidecar's numbers must agree with: the clip as it is on disk now.
    struct ClipFacts {
        double duration = 0;  // seconds
    };
    // Empty when every stored number fits the clip, else what does not (a trim past the clip's
    // end, ...). New numeric fields add their check here.
    std::string mismatch(const ClipFacts& clip) const;
};

}  // namespace sdk
