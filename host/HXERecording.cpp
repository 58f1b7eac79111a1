/*
 * Keeps a clip's trim and commentary in memory only; the commentary file itself is not touched.
 */
#include "host/HXERecording.h"

// A second call replaces the earlier trim.
void HXERecording::trimFromTime(double start, double end) {
    hasTrim_ = true;
    trimStart_ = start;
    trimEnd_ = end;
}

void HXERecording::setComment(HXECommentType type, std::string path) {
    commentType_ = type;
    commentPath_ = std::move(path);
}

void HXERecording::removeComment() {
    commentType_ = HXECommentTypeNone;
    commentPath_.clear();
}
