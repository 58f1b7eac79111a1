/*
 * Draws the picture with cairo on a square in-memory surface and returns it encoded as PNG. The
 * shapes use coordinates from -1 to 1 around the centre, so they scale with the requested side,
 * and each fill covers what was painted before it, which makes the drawing order matter.
 */
#include "programs/server/AvatarImage.h"

#include <cairo.h>

#include <cmath>

namespace server {


namespace {

// Cairo hands over the PNG in chunks; closure is the string that collects them.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string AvatarImage::png(int pixels) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_t* cr = cairo_create(s);
    const double r = pixels / 2.0;
    cairo_scale(cr, r, r);  // unit square of side 2
    // With 100 pixels r is 50, so the point (0, 0) lands on pixel (50, 50).
    cairo_translate(cr, 1, 1);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, -1, 0, 1);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.15, 0.55, 0.95);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.45, 0.25, 0.85);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    cairo_set_source_rgb(cr, 1.0, 0.85, 0.65);  // face
    cairo_arc(cr, 0, -0.1, 0.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.25);  // eyes
    cairo_arc(cr, -0.18, -0.2, 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 0.18, -0.2, 0.07, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.07);  // smile
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Cairo's y axis points down, so angles between 0 and pi trace the lower side of the circle,
    // which curves the mouth upwards.
    cairo_arc(cr, 0, -0.05, 0.25, 0.2 * M_PI, 0.8 * M_PI);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);  // shoulders
    cairo_arc(cr, 0, 1.05, 0.62, M_PI, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(s, append, &out);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace server
