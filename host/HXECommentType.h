#pragma once
#include <cstdint>

// The kind of commentary attached to a recording; any other value means none.
using HXECommentType = std::int32_t;
inline constexpr HXECommentType HXECommentTypeNone = 0;
inline constexpr HXECommentType HXECommentTypeVideo = 1;  // front camera, comment.mp4
inline constexpr HXECommentType HXECommentTypeAudio = 2;  // microphone, comment.caf
