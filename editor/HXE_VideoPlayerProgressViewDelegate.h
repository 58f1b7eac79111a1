#pragma once

// The host player's own progress bar; the editor only names it here.
class HXE_VideoPlayerProgressView;

// The host player's scrub callbacks. The editor screen adopts this beside the timeline's delegate;
// nothing in the editor sends these.
class HXE_VideoPlayerProgressViewDelegate {
public:
    virtual ~HXE_VideoPlayerProgressViewDelegate() = default;

    virtual void progressViewThumbBeginDrag(HXE_VideoPlayerProgressView* progressView) = 0;
    virtual void progressViewThumbEndDrag(HXE_VideoPlayerProgressView* progressView) = 0;
};
