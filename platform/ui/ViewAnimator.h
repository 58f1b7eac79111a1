#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

// One animated property of one view: from -> to over [start, start + duration].
struct View::PropertyAnimation {
    enum Kind { Frame, Bounds, Alpha, Background } kind;
    Rect fromRect, toRect;
    double fromValue = 0, toValue = 0;
    Color fromColor, toColor;
    double start = 0, duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
};

// The begin/commit machinery behind View's static animation calls: the stack of open blocks and
// the interpolation the presentation getters use. Main thread only.
class ViewAnimator {
public:
    static ViewAnimator& shared();

    void begin(const std::string& id, void* context);
    void commit();
    bool inBlock() const { return !blocks_.empty() && enabled_; }
    void setDuration(double d);
    void setDelay(double d);
    void setCurve(AnimationCurve c);
    void setDelegate(std::weak_ptr<void> d);
    void setDidStop(View::DidStop fn);
    void setWillStart(std::function<void(const std::string&, void*)> fn);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }

    // Records a change of `view` in the open block (the view's animation list gets it).
    void record(View& view, View::PropertyAnimation anim);

    // Eased progress 0..1 of an animation at time `now`.
    static double progress(const View::PropertyAnimation& a, double now);
    static bool finished(const View::PropertyAnimation& a, double now) {
        return now >= a.start + a.duration;
    }
    static Rect lerp(const Rect& a, const Rect& b, double t);
    static Color lerp(const Color& a, const Color& b, double t);

private:
    struct Block {
        std::string id;
        void* context = nullptr;
        double duration = 0.2, delay = 0;
        AnimationCurve curve = AnimationCurve::EaseInOut;
        std::weak_ptr<void> delegate;
        bool hasDelegate = false;
        View::DidStop didStop;
        std::function<void(const std::string&, void*)> willStart;
        std::vector<std::shared_ptr<View::PropertyAnimation>> pending;
    };
    std::vector<Block> blocks_;
    bool enabled_ = true;
};

}  // namespace ui
