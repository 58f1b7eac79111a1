#pragma once

// Names the share component posts for code outside it.

// Posted with no object when the share window closes, after the caller's result callback.
inline constexpr char HXSWindowWillCloseNotif[] = "SocialWindowWillClose";
// Posted by the portrait share screen when it sees a completed upload; the object is the clip's
// page URL text (or none).
inline constexpr char HXCDidCompleteUploadRecordNotification[] = "HovrexVideoUploadeCompleted";
