#pragma once
#include <array>

namespace restest {

// Which component names a resource. The editor's views get images and texts from the host
// context, which the reference host serves from HovrexEdit.bundle and the HovrexEdit table; the
// share screens use HovrexCloud.bundle and the HovrexCloud table; the SDK's own screens (the
// social ones) take texts from the HovrexSDK table and images from the host context.
enum Uses : unsigned { kEdit = 1, kCloud = 2, kBoth = kEdit | kCloud, kSdk = 4 };

struct ImageSpec {
    const char* name;
    unsigned uses;
    // The place the image is shown in, in points: its size must fit. Zero: the image is
    // stretched to its place and the test checks it separately.
    double fitWidth, fitHeight;
};

// Every image the components name, with the frame each one appears in.
inline constexpr std::array kImages = {
    ImageSpec{"MediaPlayer/PlayIcon@2x.png", kEdit, 90, 90},        // 90 x 90 play button
    ImageSpec{"MediaPlayer/PauseIcon@2x.png", kEdit, 90, 90},
    ImageSpec{"MediaPlayer/SliderIcon@2x.png", kEdit, 6, 30},       // play head on a 30-point strip
    ImageSpec{"MediaPlayer/BackIcon@2x.png", kEdit, 20, 30},        // beside "Back" in a 56 x 30 button
    ImageSpec{"Editor/TrimBar@2x.png", kEdit, 0, 0},                // stretched over the strip
    ImageSpec{"Editor/GreenTrimBar@2x.png", kEdit, 0, 0},
    ImageSpec{"Editor/VideoCommentIcon@2x.png", kEdit, 80, 49},     // over a 10-point title in 80 x 66
    ImageSpec{"Editor/AudioCommentIcon@2x.png", kEdit, 80, 49},
    ImageSpec{"Editor/CloseIcon@2x.png", kEdit, 25, 25},            // 25 x 25 close button
    ImageSpec{"Editor/RecordAudioIcon@2x.png", kEdit, 30, 41},      // below the dot in a 75-point square
    ImageSpec{"Editor/RecordAudioMeteringBG@2x.png", kEdit, 20, 55},
    ImageSpec{"Editor/RecordAudioMetering@2x.png", kEdit, 20, 55},
    ImageSpec{"Common/default_user_icon@2x.jpg", kBoth, 40, 40},    // 40 x 40 round avatar
    ImageSpec{"User/LandscapeBackButtonIcon@2x.png", kCloud, 30, 28},  // beside a bold 23-point title
    ImageSpec{"Common/NavigationBarBG@2x.png", kCloud, 0, 0},       // stretched over the bar
    ImageSpec{"VideoList/play_button_icon_2@2x.png", kCloud, 80, 80},  // centred on the thumbnail
};

struct KeySpec {
    const char* key;
    unsigned uses;
};

// Every localisation key the components look up, spelt as the code spells them.
inline constexpr std::array kKeys = {
    KeySpec{"BUTTON_BACK", kBoth},
    KeySpec{"BUTTON_OK", kBoth},
    KeySpec{"BUTTON_KNOWN", kBoth},
    KeySpec{"BUTTON_COMMENT_VIDEO", kEdit},
    KeySpec{"BUTTON_COMMENT_AUDIO", kEdit},
    KeySpec{"TEXT_ALERT_TITLE", kEdit},
    KeySpec{"TEXT_MSG_NO_INPUT_DEVICE", kEdit},
    KeySpec{"TEXT_MSG_NO_FRONT_CAMERA", kEdit},
    KeySpec{"TEXT_MSG_ADD_COMMENT_FAIL", kEdit},
    KeySpec{"TEXT_MSG_USE_HEADSET_WITH_MICROPHONE", kEdit},
    KeySpec{"TEXT_MSG_DELETE_PREV_COMMENT", kEdit},
    KeySpec{"TEXT_MSG_DELETE_COMMENT", kEdit},
    KeySpec{"BUTOTN_RECORD_ANYWAY", kEdit},
    KeySpec{"BUTOTN_DELETE", kEdit},
    KeySpec{"BUTTON_CANEL", kEdit},
    KeySpec{"TEXT_INIT_AUDIO", kEdit},
    KeySpec{"TEXT_INIT_VIDEO", kEdit},
    KeySpec{"TEXT_RECORD_READY_IN", kEdit},
    KeySpec{"BUTTON_UPLOAD_VIDEO", kCloud},
    KeySpec{"BUTTON_UPLOADING", kCloud},
    KeySpec{"BUTTON_UPLOAD_SUC", kCloud},
    KeySpec{"BUTTON_UPLOAD_FAI", kCloud},
    KeySpec{"BUTTON_SHARE_VIDEO", kCloud},
    KeySpec{"TEXT_GETTING_FILE_SIZE", kCloud},
    KeySpec{"TEXT_TIPS_TITLE", kCloud},
    KeySpec{"TEXT_VIDEO_TITLE_INVALID", kCloud},
    KeySpec{"TEXT_SHARE_WITHOUT_UPLOAD", kCloud},
    KeySpec{"TEXT_SHARE_SUC", kCloud},
    KeySpec{"TEXT_SHARE_CANCEL", kCloud},
    KeySpec{"TEXTVIEW_DEFAULT_TITLE", kCloud},
    KeySpec{"ACCESSIBILITY_TRIM_START", kEdit},
    KeySpec{"ACCESSIBILITY_TRIM_END", kEdit},
    KeySpec{"ACCESSIBILITY_PLAY_HEAD", kEdit},
    KeySpec{"ACCESSIBILITY_ADJUST_HINT", kEdit},
    KeySpec{"ACCESSIBILITY_ELAPSED", kEdit},
    KeySpec{"ACCESSIBILITY_REMAINING", kEdit},
    KeySpec{"ACCESSIBILITY_PLAY", kEdit},
    KeySpec{"ACCESSIBILITY_PLAYING", kEdit},
    KeySpec{"ACCESSIBILITY_PAUSED", kEdit},
    KeySpec{"ACCESSIBILITY_LOADING", kEdit},
    KeySpec{"ACCESSIBILITY_DELETE_COMMENT", kEdit},
    KeySpec{"ACCESSIBILITY_SECOND", kEdit},
    KeySpec{"ACCESSIBILITY_SECONDS", kEdit},
    KeySpec{"ACCESSIBILITY_MINUTE", kEdit},
    KeySpec{"ACCESSIBILITY_MINUTES", kEdit},
    KeySpec{"ACCESSIBILITY_HOUR", kEdit},
    KeySpec{"ACCESSIBILITY_HOURS", kEdit},
    KeySpec{"ACCESSIBILITY_COMMENT_AUDIO", kEdit},
    KeySpec{"ACCESSIBILITY_COMMENT_VIDEO", kEdit},
    KeySpec{"ACCESSIBILITY_RECORDING", kEdit},
    KeySpec{"ACCESSIBILITY_RECORDED", kEdit},
    KeySpec{"ACCESSIBILITY_PLAY_CLIP", kCloud},
    KeySpec{"ACCESSIBILITY_TITLE", kCloud},
    KeySpec{"ACCESSIBILITY_PROFILE", kCloud},
    KeySpec{"TEXT_PAGE_HOME", kSdk},
    KeySpec{"TEXT_PAGE_PROFILE", kSdk},
    KeySpec{"TEXT_PAGE_VIDEOS", kSdk},
    KeySpec{"BUTTON_CLOSE", kSdk},
    KeySpec{"TEXT_NO_CLIPS_YET", kSdk},
    KeySpec{"TEXT_UNTITLED_CLIP", kSdk},
    KeySpec{"TEXT_SHARE_SHEET", kSdk},
    KeySpec{"TEXT_SHARE_SHEET_TITLED", kSdk},
    KeySpec{"BUTTON_COPY_LINK", kSdk},
    KeySpec{"BUTTON_OPEN_IN_BROWSER", kSdk},
    KeySpec{"BUTTON_CANCEL", kCloud | kSdk},
};

inline const char* bundleFor(unsigned use) { return use == kEdit ? "HovrexEdit.bundle" : "HovrexCloud.bundle"; }
inline const char* tableFor(unsigned use) { return use == kEdit ? "HovrexEdit" : use == kSdk ? "HovrexSDK" : "HovrexCloud"; }

}  // namespace restest
