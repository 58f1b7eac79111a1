#pragma once
#include "host/HXEError.h"

class QMVVideoPlayer;

// What a video player reports to its delegate, on the main thread. Every operation is
// optional.
class QMVVideoPlayerDelegate {
public:
    virtual ~QMVVideoPlayerDelegate() = default;
    virtual void videoPlayerReadyToPlay(QMVVideoPlayer* /*player*/) {}
    virtual void videoPlayerLoadedFailWithError(QMVVideoPlayer* /*player*/, const HXEError& /*error*/) {}
    virtual void videoPlayerLoadedDurationChange(QMVVideoPlayer* /*player*/) {}
    virtual void videoPlayerFinishedPlay(QMVVideoPlayer* /*player*/) {}
    virtual void videoPlayerTimeUpdate(QMVVideoPlayer* /*player*/) {}
    virtual void videoPlayerPlaybackStateChange(QMVVideoPlayer* /*player*/) {}
};
