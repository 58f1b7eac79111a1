#include "platform/ui/Font.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {
// Fontconfig adds its own fallbacks after these; naming the CJK face keeps Chinese text in one
// face instead of whatever fontconfig ranks first for each glyph.
constexpr const char* kFamilies = "DejaVu Sans,WenQuanYi Micro Hei";
constexpr double kMinSize = 0.5, kMaxSize = 1000;
}  // namespace

Font::Font(double pointSize, bool bold)
    : pointSize_(std::isfinite(pointSize) ? std::clamp(pointSize, kMinSize, kMaxSize) : 12.0),
      bold_(bold),
      family_("DejaVu Sans") {
    desc_ = pango_font_description_new();
    pango_font_description_set_family(desc_, kFamilies);
    pango_font_description_set_weight(desc_, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // Absolute size: one Pango device unit is one point of user space, whatever the resolution.
    pango_font_description_set_absolute_size(desc_, pointSize_ * PANGO_SCALE);

    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, desc_, nullptr);
    ascender_ = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    descender_ = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    g_object_unref(ctx);
}

Font::~Font() { pango_font_description_free(desc_); }

std::shared_ptr<Font> Font::systemFontOfSize(double pointSize) {
    return std::shared_ptr<Font>(new Font(pointSize, false));
}

std::shared_ptr<Font> Font::boldSystemFontOfSize(double pointSize) {
    return std::shared_ptr<Font>(new Font(pointSize, true));
}

std::string Font::cacheKey() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%.4f", bold_ ? "B" : "R", pointSize_);
    return buf;
}

}  // namespace ui
