// Edit-state sidecars: any bytes load without a crash; a sidecar that loads holds values inside
// their ranges and saves to text that loads back to the same state. Saving never throws either,
// whatever bytes a clip path or title holds (the input is also used as those).
#include "fuzz/FuzzSupport.h"
#include "sdk/store/EditState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkRanges(const sdk::EditState& s) {
    check(s.trimStart.has_value() == s.trimEnd.has_value());
    if (s.trimStart) {
        check(std::isfinite(*s.trimStart) && std::isfinite(*s.trimEnd));
        check(*s.trimStart >= 0 && *s.trimStart <= *s.trimEnd);
    }
    check(s.commentType >= 0 && s.commentType <= 2);
    if (s.commentType == 0) check(s.commentPath.empty());
    check(s.upload.state >= 0 && s.upload.state <= 3);
    check(s.upload.loadBytes >= 0 && s.upload.loadBytes <= s.upload.totalBytes);
}

// Saved text must load back to `s` and save to the very same text again.
void checkRoundTrip(const sdk::EditState& s, bool exact) {
    const std::string saved = s.toJson();
    std::string why;
    const auto again = sdk::EditState::fromJson(saved, &why);
    check(again.has_value());
    checkRanges(*again);
    if (exact) check(*again == s);
    check(again->toJson() == saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    std::string why;
    if (const auto loaded = sdk::EditState::fromJson(bytes, &why)) {
        checkRanges(*loaded);
        checkRoundTrip(*loaded, true);
    } else {
        check(!why.empty());
    }

    // The clip path comes from the file system and the title from the user: neither need be UTF-8.
    sdk::EditState made;
    made.clip = bytes;
    made.upload.title = bytes;
    made.commentType = 1;
    made.commentPath = bytes;
    checkRoundTrip(made, fuzz::validUtf8(bytes));
    return 0;
}
