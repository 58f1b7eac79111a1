#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <vector>

namespace ui {

class Image;
class View;

// How a layer's contents (a video frame) fill its bounds.
enum class LayerGravity { Resize = 0, ResizeAspect = 1, ResizeAspectFill = 2 };

// The drawing properties of a view (corner radius, border, clipping) and of free-standing
// sublayers (a video preview). A view's own layer takes the view's bounds; sublayers have frames
// in their superlayer's coordinates and are drawn above the view's background, below its
// subviews. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r) { cornerRadius_ = r; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w) { borderWidth_ = w; }
    Color borderColor() const { return borderColor_; }
    void setBorderColor(Color c) { borderColor_ = c; }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) { masksToBounds_ = m; }

    // Sublayers only: a view's own layer uses the view for these.
    Rect frame() const { return frame_; }
    virtual void setFrame(Rect f) { frame_ = f; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color c) { backgroundColor_ = c; }
    double opacity() const { return opacity_; }
    void setOpacity(double o) { opacity_ = o; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }

    // A bitmap drawn over the layer's bounds as the gravity says (video frames).
    const std::shared_ptr<const Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const Image> image) { contents_ = std::move(image); }
    LayerGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(LayerGravity g) { gravity_ = g; }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayerAtIndex(std::shared_ptr<Layer> layer, std::size_t index);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }
    // The view whose own layer this is; none for a sublayer.
    View* owningView() const { return owner_; }

private:
    friend class View;
    double cornerRadius_ = 0, borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool masksToBounds_ = false;
    Rect frame_;
    Color backgroundColor_ = Color::clearColor();
    double opacity_ = 1;
    bool hidden_ = false;
    std::shared_ptr<const Image> contents_;
    LayerGravity gravity_ = LayerGravity::Resize;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;  // owner's back pointer, cleared on removal
    View* owner_ = nullptr;
};

}  // namespace ui
