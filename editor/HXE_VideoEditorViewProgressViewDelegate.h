#pragma once

class HXE_VideoEditorViewProgressView;

// What the timeline tells its owner about drags. Every operation is optional; when one is sent the
// view's startValue, endValue and playedValue already hold the last accepted move.
class HXE_VideoEditorViewProgressViewDelegate {
public:
    virtual ~HXE_VideoEditorViewProgressViewDelegate() = default;

    virtual void progressViewLeftTrimBeginDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewLeftTrimEndDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewRightTrimBeginDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewRightTrimEndDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    // The whole trim window.
    virtual void progressViewTrimBeginDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewTrimEndDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewThumbBeginDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
    virtual void progressViewThumbEndDrag(HXE_VideoEditorViewProgressView* /*progressView*/) {}
};
