/*
 * Paints a tree of views and layers with Cairo, into a new bitmap or a caller's context. The
 * drawing entry points reset the statistics and end in drawTree, which paints fill, contents,
 * sublayers, subviews and border in that order and calls itself for the subviews. Opacity is
 * multiplied down the tree until a node needs a group; inside the group pieces are drawn at full
 * strength and the result is composited once. Images end in drawImagePart, which may swap in a
 * reduced copy from a cache kept between calls.
 */
#include "platform/render/Renderer.h"

#include <ctime>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace gfx {

using ui::Color;
using ui::Rect;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this a view is skipped like the hit test skips it.
constexpr double kMinAlpha = 0.01;
// Images drawn at less than 1/kResampleRatio of their pixels get a cached area-filtered copy:
// Cairo's own filters either alias (bilinear) or cost far more per frame (good).
constexpr double kResampleRatio = 1.5;
// Room for 64 MiB of copies at four bytes a pixel, which one 4096 by 4096 copy fills. resampled()
// evicts when either this or the entry limit is reached.
constexpr std::size_t kCacheBytes = 64u << 20;
constexpr std::size_t kCacheEntries = 256;

// Adds an outline to the current path without clearing it, so fillBorder can put two in one path.
// The radius is held to half the shorter side: a 100 by 20 box asking for 30 gets 10. The new
// sub-path keeps the first arc from being joined by a line to an earlier point.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, const Color& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// An empty rectangle is left out altogether; otherwise its origin would stretch the union.
Rect unite(const Rect& a, const Rect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

// Cairo gives the clip in the current user space, so it can be compared directly with frames in
// the coordinates in force at the call.
Rect clipExtents(cairo_t* cr) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The piece counts, subtreeExtent and the drawing code apply the same visibility limits, so a
// hidden child neither causes a group nor enlarges one.
bool viewShown(const ui::View& v) { return !v.isHidden() && v.presentationAlpha() >= kMinAlpha; }
bool layerShown(const ui::Layer& l) { return !l.isHidden() && l.opacity() >= kMinAlpha; }

// Everything a view or layer may paint, in its own coordinates (frame origin at 0, 0).
Rect subtreeExtent(const ui::View& v) {
    // drawTree clips its group to this rectangle, so whatever falls outside it is lost. Sublayers
    // and subviews are shifted by the bounds origin exactly as drawing shifts them: a child at y
    // 120 in a view whose bounds start at y 100 lands at y 20. A masking view cuts its children
    // off, so its own size is enough.
    Rect f = v.presentationFrame(), b = v.presentationBounds();
    Rect ext{0, 0, f.width(), f.height()};
    if (v.layer()->masksToBounds()) return ext;
    for (const auto& l : v.layer()->sublayers())
        if (layerShown(*l)) {
            Rect lf = l->frame();
            ext = unite(ext, Rect(lf.x() - b.x(), lf.y() - b.y(), lf.width(), lf.height()));
        }
    for (const auto& s : v.subviews()) {
        if (!viewShown(*s)) continue;
        Rect e = subtreeExtent(*s);
        Rect sf = s->presentationFrame();
        ext = unite(ext, Rect(e.x() + sf.x() - b.x(), e.y() + sf.y() - b.y(), e.width(), e.height()));
    }
    // Text may overhang a little (italic or tall glyphs); a point of slack keeps it.
    return Rect(ext.x() - 1, ext.y() - 1, ext.width() + 2, ext.height() + 2);
}

}  // namespace

// Background, clip and border of a view or layer, with its opacity.
namespace {

// A view's or layer's rectangle as drawn: corner radius and border width clamped to its size,
// the border inside the bounds and above contents and subviews.
struct Box {
    // Members are initialised in declaration order, and `r` and `bw` are computed from `w` and
    // `h`, so the sizes must stay ahead of them.
    double w, h, r, bw;
    Color background, borderColor;
    bool hasBackground, hasBorder;

    Box(ui::Size size, double radius, double borderWidth, Color bg, Color border)
        : w(size.width), h(size.height), r(std::clamp(radius, 0.0, std::min(w, h) / 2)),
          bw(std::min(borderWidth, std::min(w, h) / 2)), background(bg), borderColor(border),
          hasBackground(bg.alpha > 0), hasBorder(borderWidth > 0 && border.alpha > 0) {}

    // The clip lasts until the caller's cairo_restore, so this has to be called inside a save.
    void clip(cairo_t* cr) const {
        roundedRect(cr, 0, 0, w, h, r);
        cairo_clip(cr);
    }
    // `besideBorder`: a translucent fill and ring drawn apart must not overlap, so the fill
    // stops where the ring starts.
    void fillBackground(cairo_t* cr, bool besideBorder, double alpha) const {
        if (!hasBackground) return;
        // With a border of 2 on a 100 by 50 box, the fill becomes 96 by 46 at (2, 2). The radius
        // shrinks by the same 2, so its corners follow the inner edge of the ring.
        if (besideBorder && hasBorder)
            roundedRect(cr, bw, bw, w - 2 * bw, h - 2 * bw, std::max(0.0, r - bw));
        else
            roundedRect(cr, 0, 0, w, h, r);
        setColor(cr, background, alpha);
        cairo_fill(cr);
    }
    void fillBorder(cairo_t* cr, double alpha) const {
        if (!hasBorder) return;
        // Both outlines run in the same direction, so the winding rule would fill the middle too.
        // Under even-odd the area inside both is left empty and just the ring is painted. The
        // winding rule is put back because later fills on this context rely on it.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        roundedRect(cr, 0, 0, w, h, r);
        roundedRect(cr, bw, bw, w - 2 * bw, h - 2 * bw, std::max(0.0, r - bw));
        setColor(cr, borderColor, alpha);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
};

// A translucent piece drawn piece by piece would show its pieces through each other; only a
// group composited once gives the platform's look. A single piece takes the alpha directly.
bool needsGroup(double alpha, int pieces, const Box& box) {
    // At alpha 0.5 a lone image on a clear box is drawn directly, but the same image over a
    // background needs a group. A fill and border without other pieces do not, since
    // fillBackground keeps the two from overlapping.
    return alpha < 0.999 && (pieces > 1 || (pieces == 1 && (box.hasBackground || box.hasBorder)));
}

// Must pair with a cairo_push_group. The pop also brings back the graphics state from before the
// push, and the alpha is applied here because the pieces inside were drawn without it.
void compositeGroup(cairo_t* cr, double alpha) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
}

}  // namespace

// Zero, negative, infinite and NaN scales all fall back to 2; NaN fails the first comparison.
Renderer::Renderer(double scale) : scale_(scale > 0 && std::isfinite(scale) ? scale : 2.0) {}
Renderer::~Renderer() = default;

// ---- entry points ---------------------------------------------------------------------------

namespace {
// Holds the bitmap and its drawing context for one render. `cr` stays null when the bitmap is
// empty, so callers test it before drawing. Sizes round to whole pixels: 10.3 points at scale 2
// make 21.
struct Canvas {
    Bitmap bitmap;
    cairo_t* cr = nullptr;
    Canvas(double w, double h, double scale, bool black)
        : bitmap(int(std::lround(w * scale)), int(std::lround(h * scale))) {
        if (bitmap.isEmpty()) return;
        cr = cairo_create(bitmap.cairoSurface());
        if (black) {
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
        }
        cairo_scale(cr, scale, scale);
    }
    ~Canvas() {
        if (cr) cairo_destroy(cr);
    }
    Bitmap finish() {
        // The context goes before the bitmap is moved out, and is set to null so that the
        // destructor does not destroy it again. The canvas is empty afterwards, so this is called
        // once.
        if (cr) cairo_destroy(cr);
        cr = nullptr;
        if (!bitmap.isEmpty()) cairo_surface_flush(bitmap.cairoSurface());
        return std::move(bitmap);
    }
};
}  // namespace

void Renderer::drawScreen(cairo_t* cr, const ui::Application& app, const ui::Window* from, bool skipFrom) {
    // Windows are painted in list order, later ones on top. With `from` set, those ahead of it are
    // passed over, and `skipFrom` leaves out `from` itself too. If `from` is not among the visible
    // windows, no window is drawn, but the status bar still can be.
    bool drawing = from == nullptr;
    for (const auto& w : app.visibleWindows()) {
        if (w.get() == from) {
            drawing = true;
            if (skipFrom) continue;
        }
        if (drawing) drawTree(cr, *w, 1.0);
    }
    if (drawsStatusBar_) drawStatusBar(cr, app);
}

void Renderer::drawStatusBar(cairo_t* cr, const ui::Application& app) {
    const Rect bar = app.statusBarFrame();
    if (app.isStatusBarHidden() || bar.isEmpty()) return;
    const bool light = app.statusBarStyle() == ui::StatusBarStyle::LightContent;
    // Light content sits on a black band; the default bar is transparent over the screen.
    if (light) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, bar.x(), bar.y(), bar.width(), bar.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }
    std::string time;
    // A supplied time text takes the place of the clock. If it is empty, or the local time cannot
    // be obtained, the bar has no text, though a light bar has already painted its band.
    if (timeText_) {
        time = timeText_();
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        char buf[16] = "";
        if (localtime_r(&now, &local)) std::strftime(buf, sizeof buf, "%H:%M", &local);
        time = buf;
    }
    if (time.empty()) return;
    const auto font = ui::Font::boldSystemFontOfSize(12);
    const auto layout = ui::TextLayout::layout(time, *font, bar.width(), 1);
    const ui::Size s = layout->size();
    const ui::Color ink = light ? ui::Color::whiteColor() : ui::Color::blackColor();
    layout->draw(cr, {bar.x() + (bar.width() - s.width) / 2, bar.y() + (bar.height() - s.height) / 2}, ink);
}

Bitmap Renderer::renderScreen(const ui::Application& app, const ui::Window* from) {
    stats_ = {};
    Rect s = ui::Screen::mainScreen().bounds();
    Canvas c(s.width(), s.height(), scale_, true);
    if (c.cr) drawScreen(c.cr, app, from);
    return c.finish();
}

Bitmap Renderer::renderTree(const ui::View& view, bool onBlack) {
    stats_ = {};
    Rect f = view.presentationFrame();
    Canvas c(f.width(), f.height(), scale_, onBlack);
    if (c.cr) {
        // drawTree moves to the frame's origin itself, so this shift cancels it: a view at (30,
        // 40) starts at the bitmap's top left corner.
        cairo_translate(c.cr, -f.x(), -f.y());
        drawTree(c.cr, view, 1.0);
    }
    return c.finish();
}

Bitmap Renderer::renderApplication(const ui::Application& app) { return renderScreen(app, nullptr); }

// The base must be the first visible window and cover the screen exactly. Then nothing lies
// beneath it and no strip beside it is left for its old pixels to miss.
bool Renderer::canRenderOver(const ui::Application& app, const ui::Window& base) {
    const auto windows = app.visibleWindows();
    const Rect s = ui::Screen::mainScreen().bounds();
    const Rect f = base.presentationFrame();
    return !windows.empty() && windows.front().get() == &base && f.x() == 0 && f.y() == 0 && f.width() == s.width() &&
           f.height() == s.height();
}

Bitmap Renderer::renderApplicationOver(const ui::Application& app, const ui::Window& base, const Bitmap& basePixels) {
    if (basePixels.isEmpty() || !canRenderOver(app, base)) return {};
    const Rect s = ui::Screen::mainScreen().bounds();
    stats_ = {};
    Canvas c(s.width(), s.height(), scale_, true);
    if (!c.cr) return c.finish();
    cairo_save(c.cr);
    // The saved picture is already in device pixels, so it is laid down without the canvas scale;
    // at scale 2 it would otherwise come out twice as large. It must therefore have been rendered
    // at this renderer's scale.
    cairo_identity_matrix(c.cr);
    cairo_set_source_surface(c.cr, basePixels.cairoSurface(), 0, 0);
    cairo_paint(c.cr);
    cairo_restore(c.cr);
    // The base is already there as pixels, so drawing resumes with the window after it.
    drawScreen(c.cr, app, &base, true);
    return c.finish();
}

Bitmap Renderer::renderWindowAndAbove(const ui::Application& app, const ui::Window& window) {
    return renderScreen(app, &window);
}

Bitmap Renderer::renderWindow(const ui::Window& window) { return renderTree(window, true); }

Bitmap Renderer::renderView(const ui::View& view) { return renderTree(view, false); }

void Renderer::drawView(cairo_t* cr, const ui::View& view) {
    stats_ = {};
    drawTree(cr, view, 1.0);
}

// ---- views ---------------------------------------------------------------------------------

int Renderer::contentPieces(const ui::View& v) const {
    // Counts what would be painted separately, so that drawTree can decide on a group. The type
    // tests must stay in step with drawContent, or a translucent view may be blended piece by
    // piece. A label's shadow counts apart from its text because the two can overlap. A subview
    // counts once whatever it contains, since drawTree decides again for it.
    int n = 0;
    if (v.layer()->contents()) ++n;
    if (auto* b = dynamic_cast<const ui::Button*>(&v)) {
        if (b->currentBackgroundImage()) ++n;
    } else if (auto* a = dynamic_cast<const ui::ActivityIndicatorView*>(&v)) {
        if (a->isAnimating() || !a->hidesWhenStopped()) ++n;
    } else if (auto* i = dynamic_cast<const ui::ImageView*>(&v)) {
        if (i->currentImage()) ++n;
    } else if (auto* l = dynamic_cast<const ui::Label*>(&v)) {
        if (!l->text().empty()) n += l->shadowColor().alpha > 0 ? 2 : 1;
    } else if (auto* t = dynamic_cast<const ui::TextView*>(&v)) {
        if (!t->text().empty() || !t->placeholder().empty() || t->isFirstResponder()) ++n;
    }
    for (const auto& l : v.layer()->sublayers()) n += layerShown(*l);
    for (const auto& s : v.subviews()) n += viewShown(*s);
    return n;
}

void Renderer::drawTree(cairo_t* cr, const ui::View& v, double inherited) {
    double own = v.presentationAlpha();
    double a = own * inherited;
    // The view's own alpha and the product down the tree have separate limits. Two nested alphas
    // of 0.05 give 0.0025 and are still drawn; two of 0.04 give 0.0016 and are skipped.
    if (v.isHidden() || own < kMinAlpha || a < 0.002) {
        ++stats_.viewsSkipped;
        return;
    }
    Rect f = v.presentationFrame();
    Rect b = v.presentationBounds();
    const ui::Layer& layer = *v.layer();
    // Tested before the translation, while the clip is still in the parent's coordinates like the
    // frame. Children may reach outside their parent, so a view outside the clip is skipped whole
    // only if it masks them or has none.
    bool ownVisible = f.intersects(clipExtents(cr));
    bool hasChildren = !v.subviews().empty() || !layer.sublayers().empty();
    if (!ownVisible && (layer.masksToBounds() || !hasChildren)) {
        ++stats_.viewsSkipped;
        return;
    }
    ++stats_.viewsDrawn;

    Box box(f.size, layer.cornerRadius(), layer.borderWidth(), v.presentationBackgroundColor(),
            layer.borderColor());
    bool group = needsGroup(a, contentPieces(v), box);
    // Inside a group the pieces are drawn at full strength and `a` is applied once at the end;
    // without one, `a` is passed on to the pieces and children.
    double pa = group ? 1.0 : a;

    cairo_save(cr);
    cairo_translate(cr, f.x(), f.y());
    if (group) {
        // A group's surface is as large as the clip at the time of the push, so clipping to the
        // subtree first keeps it from covering the whole target.
        Rect e = subtreeExtent(v);
        cairo_rectangle(cr, e.x(), e.y(), e.width(), e.height());
        cairo_clip(cr);
        cairo_push_group(cr);
        ++stats_.groups;
    }
    box.fillBackground(cr, !group && a < 0.999, pa);
    // This inner save holds the corner clip and the bounds shift. Both must be undone before the
    // border, which belongs to the frame and lies above scrolled or clipped children.
    cairo_save(cr);
    if (layer.masksToBounds()) box.clip(cr);
    // A bounds origin other than zero scrolls the content: with bounds y 100, a child at y 120
    // appears 20 points below the top.
    cairo_translate(cr, -b.x(), -b.y());
    if (ownVisible) {
        if (const auto& contents = layer.contents())
            drawContents(cr, *contents, layer.contentsGravity(), b, pa);
        drawContent(cr, v, b, pa);
    }
    for (const auto& sub : layer.sublayers()) drawLayer(cr, *sub, pa);
    for (const auto& sub : v.subviews()) drawTree(cr, *sub, pa);
    cairo_restore(cr);
    box.fillBorder(cr, pa);
    // The group was pushed inside the outer save, so it has to be composited before that save is
    // restored.
    if (group) compositeGroup(cr, a);
    cairo_restore(cr);
}

void Renderer::drawLayer(cairo_t* cr, const ui::Layer& l, double inherited) {
    // Follows the same scheme as drawTree, but a layer has no bounds shift here, and an empty
    // frame drops its sublayers with it.
    double a = l.opacity() * inherited;
    if (!layerShown(l) || a < 0.002) return;
    Rect f = l.frame();
    if (f.isEmpty() || (!f.intersects(clipExtents(cr)) && (l.masksToBounds() || l.sublayers().empty())))
        return;
    int pieces = (l.contents() ? 1 : 0);
    for (const auto& s : l.sublayers()) pieces += layerShown(*s);
    Box box(f.size, l.cornerRadius(), l.borderWidth(), l.backgroundColor(), l.borderColor());
    bool group = needsGroup(a, pieces, box);
    double pa = group ? 1.0 : a;

    cairo_save(cr);
    cairo_translate(cr, f.x(), f.y());
    if (group) {
        // Sublayers of an unmasked layer may reach past its frame, so its group is not narrowed to
        // the box and keeps the clip already in force.
        if (l.masksToBounds()) {
            cairo_rectangle(cr, 0, 0, box.w, box.h);
            cairo_clip(cr);
        }
        cairo_push_group(cr);
        ++stats_.groups;
    }
    box.fillBackground(cr, !group && a < 0.999, pa);
    cairo_save(cr);
    if (l.masksToBounds()) box.clip(cr);
    if (l.contents()) drawContents(cr, *l.contents(), l.contentsGravity(), Rect(0, 0, box.w, box.h), pa);
    for (const auto& s : l.sublayers()) drawLayer(cr, *s, pa);
    cairo_restore(cr);
    box.fillBorder(cr, pa);
    if (group) compositeGroup(cr, a);
    cairo_restore(cr);
}

namespace {

void drawSpinner(cairo_t* cr, const ui::ActivityIndicatorView& s, const Rect& b, double alpha) {
    double size = std::min(b.width(), b.height());
    if (size <= 0) return;
    double R = size / 2, cx = b.midX(), cy = b.midY();
    // The outer end is drawn in by half a line width to leave room for the round cap. With R at 10
    // the line is 1.8 wide and runs from 4.8 to 9.1, and the cap ends at 10.
    double lineWidth = R * 0.18, inner = R * 0.48, outer = R - lineWidth / 2;
    // Phase 0.5 gives spoke 6, which points straight down because spoke 0 is at the top and angles
    // grow clockwise. The remainder wraps a phase of 1.0 back to spoke 0.
    int head = int(std::floor(s.rotationPhase() * 12)) % 12;
    Color c = s.color();
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, lineWidth);
    for (int i = 0; i < 12; ++i) {
        double angle = -kPi / 2 + i * kPi / 6;
        int age = (head - i + 12) % 12;  // the head spoke is the brightest, the rest fade behind it
        // Alpha falls from 1.0 at the head to 0.25 at age 11. With the head at 2, spoke 5 has age
        // 9 and gets about 0.39.
        double k = 1.0 - 0.75 * age / 11.0;
        cairo_move_to(cr, cx + inner * std::cos(angle), cy + inner * std::sin(angle));
        cairo_line_to(cr, cx + outer * std::cos(angle), cy + outer * std::sin(angle));
        setColor(cr, c, alpha * k);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Text that might run past the box is clipped to it, as a view's drawing is; text that fits is
// drawn unclipped (a clip costs a mask per glyph run).
void drawText(cairo_t* cr, const ui::TextLayout& layout, ui::Point origin, const Rect& box,
              const Color& color, double alpha) {
    if (color.alpha * alpha <= 0) return;
    ui::Size s = layout.size();
    // Aligned text can sit anywhere in the width it was laid out for, so that whole width must
    // fit, not just the measured text. The half-point tolerance below keeps rounding from causing
    // a clip.
    double lw = layout.options().width > 0 ? std::max(layout.options().width, s.width) : s.width;
    bool fits = origin.x >= box.minX() - 0.5 && origin.y >= box.minY() - 0.5 &&
                origin.x + lw <= box.maxX() + 0.5 && origin.y + s.height <= box.maxY() + 0.5;
    if (!fits) {
        cairo_save(cr);
        cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
        cairo_clip(cr);
    }
    layout.draw(cr, origin, color.withAlpha(color.alpha * alpha));
    if (!fits) cairo_restore(cr);
}

void drawTextView(cairo_t* cr, const ui::TextView& tv, const Rect& b, double alpha) {
    const ui::EdgeInsets in = tv.textContainerInset();
    const ui::Point origin{b.x() + in.left, b.y() + in.top};
    cairo_save(cr);
    // The selection lies under the text, in the platform's pale blue.
    cairo_set_source_rgba(cr, 0.70, 0.83, 1.0, alpha);
    // The rectangles go into one path and are filled once, so a translucent selection does not
    // darken where they overlap. They are used as given, without adding the inset.
    for (const Rect& r : tv.selectionRects()) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr);
    cairo_restore(cr);
    // The placeholder is tried when there is no layout for the text itself.
    if (auto layout = tv.drawingLayout()) drawText(cr, *layout, origin, b, tv.textColor(), alpha);
    else if (auto hint = tv.placeholderLayout()) drawText(cr, *hint, origin, b, tv.placeholderColor(), alpha);
    if (tv.isCaretVisible()) {
        const Rect c = tv.caretRect();
        cairo_save(cr);
        cairo_set_source_rgba(cr, 0.0, 0.48, 1.0, alpha);
        // The caret is a bar two points wide centred on the rectangle's x; the rectangle's own
        // width is not used.
        cairo_rectangle(cr, c.x() - 1, c.y(), 2, c.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

}  // namespace

void Renderer::drawContent(cairo_t* cr, const ui::View& v, const Rect& b, double alpha) {
    // The first matching type decides, in the same order as contentPieces. Coordinates are the
    // view's own, since drawTree has already applied the bounds shift.
    if (auto* button = dynamic_cast<const ui::Button*>(&v)) {
        if (auto img = button->currentBackgroundImage())
            drawImage(cr, *img, button->backgroundRectForBounds(b), alpha);
    } else if (auto* spinner = dynamic_cast<const ui::ActivityIndicatorView*>(&v)) {
        if (spinner->isAnimating() || !spinner->hidesWhenStopped()) drawSpinner(cr, *spinner, b, alpha);
    } else if (auto* iv = dynamic_cast<const ui::ImageView*>(&v)) {
        if (const auto& img = iv->currentImage()) drawImage(cr, *img, iv->imageRect(), alpha);
    } else if (auto* label = dynamic_cast<const ui::Label*>(&v)) {
        if (label->text().empty()) return;
        auto layout = label->drawingLayout();
        Rect r = label->drawingRect();
        // A disabled label greys its text out.
        double k = label->isEnabled() ? 1.0 : 0.45;
        // The shadow goes first so the text covers it, and both are dimmed by the same factor.
        if (label->shadowColor().alpha > 0) {
            ui::Size o = label->shadowOffset();
            drawText(cr, *layout, {r.x() + o.width, r.y() + o.height}, b, label->shadowColor(), alpha * k);
        }
        drawText(cr, *layout, r.origin, b, label->textColor(), alpha * k);
    } else if (auto* tv = dynamic_cast<const ui::TextView*>(&v)) {
        drawTextView(cr, *tv, b, alpha);
    }
}

// ---- images --------------------------------------------------------------------------------

void Renderer::drawContents(cairo_t* cr, const ui::Image& img, ui::LayerGravity gravity,
                            const Rect& bounds, double alpha) {
    ui::Size s = img.size();
    if (s.width <= 0 || s.height <= 0 || bounds.isEmpty()) return;
    Rect dst = bounds;
    if (gravity != ui::LayerGravity::Resize) {
        // A 200 by 100 image in 100 by 100 bounds has ratios 0.5 and 1. ResizeAspect takes 0.5 and
        // centres a 100 by 50 picture at y 25; the filling mode takes 1 and starts at x -50. The
        // overhang is cut off if the layer masks to its bounds.
        double kx = bounds.width() / s.width, ky = bounds.height() / s.height;
        double k = gravity == ui::LayerGravity::ResizeAspect ? std::min(kx, ky) : std::max(kx, ky);
        double w = s.width * k, h = s.height * k;
        dst = Rect(bounds.midX() - w / 2, bounds.midY() - h / 2, w, h);
    }
    drawImagePart(cr, img, Rect(0, 0, img.pixelWidth(), img.pixelHeight()), dst, alpha);
}

void Renderer::drawImage(cairo_t* cr, const ui::Image& img, const Rect& dst, double alpha) {
    if (dst.isEmpty() || img.pixelWidth() <= 0) return;
    if (!img.isStretchable()) {
        drawImagePart(cr, img, Rect(0, 0, img.pixelWidth(), img.pixelHeight()), dst, alpha);
        return;
    }
    // Caps keep their size; the one-point strip after each cap takes up the rest. A target
    // smaller than both caps shrinks them in proportion.
    ui::Size s = img.size();
    // The cuts are worked out in points; `k` turns the source side into image pixels, while the
    // target side stays in points.
    double k = img.scale();
    // Writes the cut positions along one axis and returns the number of slices. Cap 10, extent 21
    // and target 100 give source cuts 0, 10, 11, 21 and target cuts 0, 10, 90, 100. With target 10
    // the caps shrink by half, giving 0, 5, 5, 10. Without a cap the whole extent stretches as one
    // slice.
    auto slices = [](double cap, double extent, double target, double out[4], double src[4]) {
        if (cap <= 0) {
            src[0] = 0, src[1] = extent, out[0] = 0, out[1] = target;
            return 1;
        }
        double right = std::max(0.0, extent - cap - 1);
        double fixed = cap + right;
        double shrink = target < fixed ? target / fixed : 1.0;
        double l = cap * shrink, rr = right * shrink;
        src[0] = 0, src[1] = cap, src[2] = cap + 1, src[3] = extent;
        out[0] = 0, out[1] = l, out[2] = target - rr, out[3] = target;
        return 3;
    };
    double sx[4], ox[4], sy[4], oy[4];
    int nx = slices(img.leftCapWidth(), s.width, dst.width(), ox, sx);
    int ny = slices(img.topCapHeight(), s.height, dst.height(), oy, sy);
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            Rect src(sx[i] * k, sy[j] * k, (sx[i + 1] - sx[i]) * k, (sy[j + 1] - sy[j]) * k);
            Rect out(dst.x() + ox[i], dst.y() + oy[j], ox[i + 1] - ox[i], oy[j + 1] - oy[j]);
            // The middle slice has no width when the caps use up the target, so it is passed over
            // here.
            if (src.isEmpty() || out.isEmpty()) continue;
            drawImagePart(cr, img, src, out, alpha);
        }
    }
}

const ui::Image& Renderer::resampled(const ui::Image& img, int pw, int ph) {
    // Returns a reference into the cache, which a later call may evict, so it has to be used
    // before the next one. The map, the recency list and the byte total must change together
    // wherever an entry is added or removed.
    Key key{&img, pw, ph};
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        // The key holds a bare address, which a new image can reuse after the old one is freed.
        // The weak pointer tells them apart: if the source is gone, the stale copy is dropped and
        // a new one made.
        auto src = it->second.source.lock();
        if (src.get() == &img) {
            // Splicing moves the node to the front without invalidating the iterator stored in the
            // entry.
            lru_.splice(lru_.begin(), lru_, it->second.lru);
            return *it->second.copy;
        }
        scaledBytes_ -= std::size_t(it->second.copy->pixelWidth()) * it->second.copy->pixelHeight() * 4;
        lru_.erase(it->second.lru);
        scaled_.erase(it);
    }
    auto copy = img.scaledToSize({pw / img.scale(), ph / img.scale()});
    // Without a copy the original is drawn instead; drawImagePart reads the size again from
    // whichever image it gets.
    if (!copy) return img;
    ++stats_.imagesResampled;
    // Drop copies whose sources have gone (video frames come and go every frame).
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        if (it->second.source.expired()) {
            scaledBytes_ -= std::size_t(it->second.copy->pixelWidth()) * it->second.copy->pixelHeight() * 4;
            lru_.erase(it->second.lru);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
    std::size_t bytes = std::size_t(pw) * ph * 4;
    // Evicts from the least recently used end until the new copy fits. A copy larger than the
    // whole budget empties the cache and is stored all the same.
    while (!lru_.empty() && (scaledBytes_ + bytes > kCacheBytes || scaled_.size() >= kCacheEntries)) {
        auto it = scaled_.find(lru_.back());
        scaledBytes_ -= std::size_t(it->second.copy->pixelWidth()) * it->second.copy->pixelHeight() * 4;
        scaled_.erase(it);
        lru_.pop_back();
    }
    lru_.push_front(key);
    auto& entry = scaled_[key];
    // A weak reference, so the cache does not keep a source image alive.
    entry.source = img.weak_from_this();
    entry.copy = std::move(copy);
    entry.lru = lru_.begin();
    scaledBytes_ += bytes;
    return *entry.copy;
}

void Renderer::drawImagePart(cairo_t* cr, const ui::Image& img, const Rect& srcPx, const Rect& dst,
                             double alpha) {
    if (alpha <= 0 || dst.isEmpty() || srcPx.isEmpty()) return;
    // Pixels this part covers on the target (the user space only ever adds translations).
    double tw = dst.width() * scale_, th = dst.height() * scale_;
    const ui::Image* source = &img;
    Rect src = srcPx;
    bool whole = src.x() == 0 && src.y() == 0 && src.width() == img.pixelWidth() &&
                 src.height() == img.pixelHeight();
    // One axis is enough to trigger the reduction. An image 1000 pixels wide drawn over 600 uses a
    // copy, as 900 is below 1000; over 700 it does not, as 1050 is above. Slices come from the
    // original, and an image not held by a shared pointer is not cached because its entry could
    // not be validated.
    if (whole && (tw * kResampleRatio < src.width() || th * kResampleRatio < src.height()) &&
        !img.weak_from_this().expired()) {
        int pw = std::max(1, int(std::lround(tw))), ph = std::max(1, int(std::lround(th)));
        source = &resampled(img, pw, ph);
        src = Rect(0, 0, source->pixelWidth(), source->pixelHeight());
    }
    cairo_surface_t* surface = source->cairoSurface();
    cairo_surface_t* part = nullptr;
    if (!(src.x() == 0 && src.y() == 0 && src.width() == source->pixelWidth() &&
          src.height() == source->pixelHeight())) {
        // A sub-surface makes the slice end at its own edges, so padding repeats the slice's
        // pixels and filtering does not pull in the neighbouring slice.
        part = cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
        surface = part;
    }
    double kx = dst.width() / src.width(), ky = dst.height() / src.height();
    // `kx` is points per source pixel, so multiplying by the scale gives device pixels per source
    // pixel. An image of 200 pixels over 100 points at scale 2 gives exactly 1.
    bool exact = std::abs(kx * scale_ - 1) < 1e-6 && std::abs(ky * scale_ - 1) < 1e-6;
    cairo_save(cr);
    double ox = dst.x(), oy = dst.y();
    if (exact) {
        // A picture already at its on-screen size lands on whole pixels, so it is copied, never
        // resampled (video frames converted to the layer's size come this way).
        cairo_user_to_device(cr, &ox, &oy);
        // Rounding is done in device space, where whole numbers are pixels: x 30.3 at scale 2 is
        // 60.6, becomes 61 and returns as 30.5.
        ox = std::round(ox);
        oy = std::round(oy);
        cairo_device_to_user(cr, &ox, &oy);
    }
    // The source is fixed to the transform in force when it is set, so the move and the scale have
    // to come first.
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, kx, ky);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
    if (alpha >= 0.999) {
        // Padding keeps the edge pixels whole under bilinear filtering; the rectangle bounds it.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, 0, 0, src.width(), src.height());
        cairo_fill(cr);
    } else {
        // Painting with alpha has no path to bound it and covers the whole clip. Padding here
        // would smear the edge pixels across it, so outside the image the source must be
        // transparent.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
    // Released after the restore has dropped the context's use of it as a source.
    if (part) cairo_surface_destroy(part);
}

}  // namespace gfx
