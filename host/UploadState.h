#pragma once
#include <cstdint>

// The state of a recording's upload, owned and moved by the host: 0 -> 1 -> 2 or 3, and 3 -> 1
// on a retry. Values outside the four are possible and mean "in progress" to the screens.
enum class UploadState : std::int32_t {
    NotUploaded = 0,
    Uploading = 1,
    Uploaded = 2,
    Failed = 3,
};
