/*
 * Lays out text with Pango and keeps the results in a per-thread cache of recently used layouts.
 * Both layout() overloads and measure() end in the cache's get(), which returns a stored object or
 * builds one, fixing its size, line count and truncation once. Drawing and the caret and selection
 * queries then work on that same Pango layout without changing its text or width. Pango counts in
 * its own units and in UTF-8 byte offsets; values are converted to points on the way out.
 */
#include "platform/ui/TextLayout.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <list>
#include <unordered_map>

namespace ui {

// Per-thread: Pango's default font map is per thread, and views live on one thread anyway, so
// the cache needs no lock.
class TextLayoutCache {
public:
    static constexpr std::size_t kCapacity = 1024;

    TextLayoutCache() {
        context_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
        // Unhinted metrics keep the layout the same at every drawing scale, so one cached layout
        // serves the @1x and @2x renderings and the measurement alike.
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context_, fo);
        cairo_font_options_destroy(fo);
    }
    // Layouts still held by callers outlive the cache: their shared_ptr keeps them, and a
    // PangoLayout holds its own reference to the context.
    ~TextLayoutCache() {
        map_.clear();
        lru_.clear();
        g_object_unref(context_);
    }

    static TextLayoutCache& current() {
        thread_local TextLayoutCache cache;
        return cache;
    }

    std::shared_ptr<const TextLayout> get(const std::string& text, const Font& font,
                                          const TextLayout::Options& o) {
        std::string key = makeKey(text, font, o);
        if (auto it = map_.find(key); it != map_.end()) {
            // splice relinks the node without invalidating iterators, so the one stored in the map
            // stays valid while the entry becomes the most recent.
            lru_.splice(lru_.begin(), lru_, it->second.second);
            return it->second.first;
        }
        auto made = build(text, font, o);
        // The list and the map each hold the key, and the map entry also holds the list position.
        // Both containers must change together.
        lru_.push_front(key);
        map_.emplace(std::move(key), std::make_pair(made, lru_.begin()));
        while (map_.size() > kCapacity) {
            // The list's last key is used for the lookup, so it is removed from the list only
            // afterwards. Adding a 1025th layout drops the one unused for longest; a caller still
            // holding it is not affected.
            map_.erase(lru_.back());
            lru_.pop_back();
        }
        return made;
    }

    std::size_t count() const { return map_.size(); }
    // Forgets the entries only; layouts that callers hold remain usable.
    void clear() {
        map_.clear();
        lru_.clear();
    }

private:
    // All widths of 0 or less share one key, as they all mean unbounded. Widths are compared to
    // three decimals, so 100.0001 and 100.0004 get the same layout, made for whichever was asked
    // first.
    static std::string makeKey(const std::string& text, const Font& font,
                               const TextLayout::Options& o) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "|%s|%.3f|%d|%d|%d", font.cacheKey().c_str(),
                      o.width > 0 ? o.width : 0.0, o.numberOfLines, int(o.alignment),
                      int(o.lineBreakMode));
        return text + buf;
    }

    std::shared_ptr<const TextLayout> build(const std::string& text, const Font& font,
                                            const TextLayout::Options& o) {
        // The constructor is private and open to this class as a friend, which std::make_shared
        // could not use.
        std::shared_ptr<TextLayout> t(new TextLayout());
        t->options_ = o;
        // Normalised in the stored copy, so options() reports 0 for a negative limit.
        if (t->options_.numberOfLines < 0) t->options_.numberOfLines = 0;
        const int maxLines = t->options_.numberOfLines;

        PangoLayout* l = pango_layout_new(context_);
        pango_layout_set_font_description(l, font.pangoDescription());
        // Invalid UTF-8 from outside would make Pango warn and draw nothing; show what is valid.
        if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
            pango_layout_set_text(l, text.data(), int(text.size()));
        } else {
            // The repaired text can differ in length from the caller's, so later byte offsets
            // refer to Pango's text.
            gchar* fixed = g_utf8_make_valid(text.data(), gssize(text.size()));
            pango_layout_set_text(l, fixed, -1);
            g_free(fixed);
        }

        bool bounded = o.width > 0 && std::isfinite(o.width);
        if (bounded) {
            // The cap keeps the product within an int: 1e6 points are 1,024,000,000 Pango units.
            pango_layout_set_width(l, int(std::min(o.width, 1e6) * PANGO_SCALE));
            switch (o.lineBreakMode) {
                case LineBreakMode::CharWrap: pango_layout_set_wrap(l, PANGO_WRAP_CHAR); break;
                // Breaks between words, and inside a word only when it does not fit on a line by
                // itself.
                default: pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR); break;
            }
            PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
            switch (o.lineBreakMode) {
                case LineBreakMode::TruncateHead: ell = PANGO_ELLIPSIZE_START; break;
                case LineBreakMode::TruncateTail: ell = PANGO_ELLIPSIZE_END; break;
                case LineBreakMode::TruncateMiddle: ell = PANGO_ELLIPSIZE_MIDDLE; break;
                default: break;
            }
            if (ell != PANGO_ELLIPSIZE_NONE) {
                // Pango's default height would allow an ellipsized paragraph a single line, so an
                // unlimited line count needs a very large height to let the text wrap.
                pango_layout_set_ellipsize(l, ell);
                // Negative height: at most that many lines per paragraph, the last one ellipsized.
                pango_layout_set_height(l, maxLines > 0 ? -maxLines : INT_MAX);
            } else if (o.lineBreakMode == LineBreakMode::Clip && maxLines == 1) {
                // Clipping keeps one unbroken line; what runs past the width is cut off when drawn.
                pango_layout_set_width(l, -1);
            }
            switch (o.alignment) {
                case TextAlignment::Left: pango_layout_set_alignment(l, PANGO_ALIGN_LEFT); break;
                case TextAlignment::Center: pango_layout_set_alignment(l, PANGO_ALIGN_CENTER); break;
                case TextAlignment::Right: pango_layout_set_alignment(l, PANGO_ALIGN_RIGHT); break;
            }
        }
        // From here the TextLayout owns the Pango layout and releases it in its destructor.
        t->layout_ = l;

        int total = pango_layout_get_line_count(l);
        int shown = maxLines > 0 ? std::min(total, maxLines) : total;
        // Pango reports one line even for empty text; with none shown, the size comes out as zero.
        if (text.empty()) shown = 0;
        t->lines_ = shown;
        // Text can be lost by cutting whole lines or by an ellipsis. "a\nb\nc" with a limit of 2
        // has 3 lines, shows 2 and counts as truncated.
        t->truncated_ = shown < total || pango_layout_is_ellipsized(l);

        double w = 0, h = 0;
        if (shown > 0) {
            PangoLayoutIter* it = pango_layout_get_iter(l);
            int i = 0;
            // The width is that of the widest line shown, the height the bottom edge of the last
            // one. The limit is tested before the iterator advances, so lines past it do not
            // count.
            do {
                PangoRectangle logical;
                pango_layout_iter_get_line_extents(it, nullptr, &logical);
                w = std::max(w, logical.width / double(PANGO_SCALE));
                h = (logical.y + logical.height) / double(PANGO_SCALE);
            } while (++i < shown && pango_layout_iter_next_line(it));
            pango_layout_iter_free(it);
        }
        // A single clipped line has had its Pango width set to -1, so it skips this cap and
        // reports its full unbroken width.
        if (bounded && pango_layout_get_width(l) > 0) w = std::min(w, o.width);
        // The small allowance keeps rounding noise from adding a point: 40 stays 40, while 40.01
        // becomes 41. Rounding comes after the cap, so a width of 100.5 can yield 101.
        t->size_ = {std::ceil(w - 1e-6), std::ceil(h - 1e-6)};
        return t;
    }

    PangoContext* context_ = nullptr;
    // Most recently used first.
    std::list<std::string> lru_;
    std::unordered_map<std::string,
                       std::pair<std::shared_ptr<const TextLayout>, std::list<std::string>::iterator>>
        map_;
};

TextLayout::~TextLayout() {
    if (layout_) g_object_unref(layout_);
}

std::shared_ptr<const TextLayout> TextLayout::layout(const std::string& text, const Font& font,
                                                     const Options& options) {
    return TextLayoutCache::current().get(text, font, options);
}

// The remaining options keep their defaults, so text too long for the width ends in an ellipsis.
std::shared_ptr<const TextLayout> TextLayout::layout(const std::string& text, const Font& font,
                                                     double width, int numberOfLines) {
    Options o;
    o.width = width;
    o.numberOfLines = numberOfLines;
    return layout(text, font, o);
}

// The layout made for measuring stays in the cache, so drawing with the same arguments can reuse
// it.
Size TextLayout::measure(const std::string& text, const Font& font, double width,
                         int numberOfLines) {
    return layout(text, font, width, numberOfLines)->size();
}

void TextLayout::draw(cairo_t* cr, Point origin, const Color& color) const {
    if (lines_ == 0 || color.alpha <= 0) return;
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    int total = pango_layout_get_line_count(layout_);
    // With nothing cut off, Pango draws the whole layout from its top left corner and places the
    // lines itself.
    if (lines_ >= total) {
        cairo_move_to(cr, origin.x, origin.y);
        pango_cairo_show_layout(cr, layout_);
    } else {
        // More lines than allowed (several paragraphs, or wrapping without truncation): draw only
        // the first ones, each at its own baseline.
        PangoLayoutIter* it = pango_layout_get_iter(layout_);
        int i = 0;
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            // A single line is drawn from its baseline, not its top, and without the layout's
            // alignment, which is why logical.x is added.
            double baseline = pango_layout_iter_get_baseline(it) / double(PANGO_SCALE);
            cairo_move_to(cr, origin.x + logical.x / double(PANGO_SCALE), origin.y + baseline);
            pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(it));
        } while (++i < lines_ && pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }
    cairo_restore(cr);
}

namespace {
// Pango has 1024 units to a point: 1536 becomes 1.5.
double pts(int pango) { return pango / double(PANGO_SCALE); }
}  // namespace

Rect TextLayout::caretRect(std::size_t index) const {
    // Clamped to the text Pango holds, which may be a repaired copy of the caller's.
    const std::size_t n = std::strlen(pango_layout_get_text(layout_));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout_, static_cast<int>(std::min(index, n)), &strong, nullptr);
    return {pts(strong.x), pts(strong.y), 0, pts(strong.height)};
}

// Pango names the character hit and says whether the point lies in its trailing part. For a
// two-byte "é" at 0 hit on its right half, the index goes from 0 to 1 and then over the
// continuation byte to 2.
std::size_t TextLayout::indexAtPoint(Point p) const {
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(layout_, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE),
                             &index, &trailing);
    const char* text = pango_layout_get_text(layout_);
    const std::size_t n = std::strlen(text);
    std::size_t at = static_cast<std::size_t>(std::max(0, index));
    // Past the character's middle: after it (`trailing` counts characters, not bytes).
    for (; trailing > 0 && at < n; --trailing) {
        ++at;
        while (at < n && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::min(at, n);
}

std::vector<Rect> TextLayout::selectionRects(std::size_t from, std::size_t to) const {
    std::vector<Rect> out;
    const std::size_t n = std::strlen(pango_layout_get_text(layout_));
    from = std::min(from, n);
    to = std::min(to, n);
    if (from >= to) return out;
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        const std::size_t ls = static_cast<std::size_t>(line->start_index);
        const std::size_t le = ls + static_cast<std::size_t>(line->length);
        const std::size_t a = std::max(from, ls), b = std::min(to, le);
        // A line the selection merely touches is skipped: bytes 2 to 5 of "ab\ncd" meet the first
        // line only at its end, where a = b = 2. An empty line passes if the selection starts at
        // or before it and runs on beyond it. `continue` goes to the loop condition, so the
        // iterator still advances.
        if (a > b || (a == b && !(from <= ls && to > le))) continue;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        int* ranges = nullptr;
        int count = 0;
        // Text of mixed direction can split one stretch of bytes into several ranges, each giving
        // its own rectangle.
        pango_layout_line_get_x_ranges(line, static_cast<int>(a), static_cast<int>(b), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            const double x0 = pts(ranges[2 * i]), x1 = pts(ranges[2 * i + 1]);
            // At least 2 points wide, so that a very narrow range can still be seen.
            out.push_back({x0, pts(logical.y), std::max(x1 - x0, 2.0), pts(logical.height)});
        }
        g_free(ranges);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    return out;
}

std::size_t TextLayout::cacheCount() { return TextLayoutCache::current().count(); }

void TextLayout::clearCache() { TextLayoutCache::current().clear(); }

}  // namespace ui
