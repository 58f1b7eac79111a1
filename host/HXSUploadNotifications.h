#pragma once

// Posted by the host on the main thread with the recording's HXEUploadInfo as object.
// The file is being prepared for upload.
inline constexpr char HXSPrepareUploadFileNotif[] = "HXSPrepareUploadFileNotif";
// The upload's state or byte counts changed.
inline constexpr char HXSUpdateUploadFileStateNotif[] = "HXSUpdateUploadFileStateNotif";
