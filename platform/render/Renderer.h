#pragma once
#include "platform/render/Bitmap.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

#include <cairo.h>

#include <cstdint>
#include <list>
#include <functional>
#include <memory>
#include <map>
#include <tuple>

namespace ui {
class Application;
class Image;
class View;
class Window;
}  // namespace ui

namespace gfx {

// Draws view trees with Cairo into bitmaps at a pixel scale (2 for @2x screens). It reads model
// values, and the presentation values while animations run. Hidden views, views below alpha 0.01
// and views wholly outside the current clip are skipped with their subviews (a view that does not
// clip still has its subviews visited). One renderer per thread; keep one between frames, as it
// keeps downscaled copies of images drawn much smaller than their pixels.
class Renderer {
public:
    explicit Renderer(double scale = 2.0);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    double scale() const { return scale_; }

    // The main screen: every visible window in level order over black, then the status bar
    // when drawn (setDrawsStatusBar) and the application does not hide it.
    Bitmap renderApplication(const ui::Application& app);
    // The status bar over the screens: the time in the middle of a 20-point band, white on
    // black for the light-content style, black over the screen (no band) otherwise. Off by default,
    // so that window and view renderings show only what the views draw.
    void setDrawsStatusBar(bool draws) { drawsStatusBar_ = draws; }
    bool drawsStatusBar() const { return drawsStatusBar_; }
    // The time text shown (default: the local time as HH:MM).
    void setStatusBarTimeText(std::function<std::string()> text) { timeText_ = std::move(text); }
    // The main screen with `window` and the visible windows above it, over black.
    Bitmap renderWindowAndAbove(const ui::Application& app, const ui::Window& window);
    // The main screen as renderApplication draws it, with the lowest visible window `base`
    // taken from `basePixels` (that window as renderWindow drew it, at the screen's origin)
    // instead of drawn again; none when `base` is not the lowest visible window or does not
    // fill the screen. A host that records that window draws it once for both.
    Bitmap renderApplicationOver(const ui::Application& app, const ui::Window& base, const Bitmap& basePixels);
    // Whether renderApplicationOver can lay `base` under the rest now.
    static bool canRenderOver(const ui::Application& app, const ui::Window& base);
    // One window alone in its own coordinates, over black.
    Bitmap renderWindow(const ui::Window& window);
    // One view alone: its bounds at the top left, over transparency.
    Bitmap renderView(const ui::View& view);

    // Draws `view` at its frame in the user space of cr, which must be its superview's
    // coordinates in points times scale() (only translations may be added on top).
    void drawView(cairo_t* cr, const ui::View& view);

    struct Stats {
        int viewsDrawn = 0;
        int viewsSkipped = 0;  // hidden, transparent or clipped out (subtree counted once)
        int groups = 0;        // offscreen groups for translucent subtrees
        int imagesResampled = 0;  // downscaled copies made this frame
    };
    const Stats& lastStats() const { return stats_; }
    std::size_t imageCacheCount() const { return scaled_.size(); }

private:
    void drawTree(cairo_t* cr, const ui::View& view, double inheritedAlpha);
    void drawLayer(cairo_t* cr, const ui::Layer& layer, double inheritedAlpha);
    int contentPieces(const ui::View& view) const;
    void drawContent(cairo_t* cr, const ui::View& view, const ui::Rect& bounds, double alpha);
    void drawImage(cairo_t* cr, const ui::Image& image, const ui::Rect& dst, double alpha);
    void drawImagePart(cairo_t* cr, const ui::Image& image, const ui::Rect& srcPx,
                       const ui::Rect& dst, double alpha);
    void drawContents(cairo_t* cr, const ui::Image& image, ui::LayerGravity gravity,
                      const ui::Rect& bounds, double alpha);
    const ui::Image& resampled(const ui::Image& image, int pixelWidth, int pixelHeight);
    void drawScreen(cairo_t* cr, const ui::Application& app, const ui::Window* from, bool skipFrom = false);
    void drawStatusBar(cairo_t* cr, const ui::Application& app);
    bool drawsStatusBar_ = false;
    std::function<std::string()> timeText_;
    // A screen-sized bitmap of the visible windows from `from` up (all when none).
    Bitmap renderScreen(const ui::Application& app, const ui::Window* from);
    // A bitmap the size of `view`'s frame, over black (a window) or clear (a view).
    Bitmap renderTree(const ui::View& view, bool onBlack);

    double scale_;
    Stats stats_;
    // Downscaled copies keyed by source and pixel size; the weak source pointer tells a reused
    // address from the same image.
    using Key = std::tuple<const ui::Image*, int, int>;
    struct Scaled {
        std::weak_ptr<const ui::Image> source;
        std::shared_ptr<ui::Image> copy;
        std::list<Key>::iterator lru;
    };
    std::map<Key, Scaled> scaled_;
    std::list<Key> lru_;
    std::size_t scaledBytes_ = 0;
};

}  // namespace gfx
