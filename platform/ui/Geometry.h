/*
 * Gives the UI code its value types for positions, sizes, margins and rectangles, with the
 * rectangle arithmetic that hit testing and clipping need. A default-constructed value is all
 * zeros, and equality compares the doubles exactly, with no tolerance.
 */
#pragma once
#include <algorithm>

namespace ui {

// Points, double precision, origin at the top left.
// Constructors rather than aggregates, so Point(1, 2) also builds with compilers that lack
// parenthesised aggregate initialisation (clang 14, used for the fuzz build).
struct Point {
    double x = 0, y = 0;
    constexpr Point() = default;
    constexpr Point(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(double w, double h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    constexpr EdgeInsets() = default;
    constexpr EdgeInsets(double t, double l, double b, double r) : top(t), left(l), bottom(b), right(r) {}
    bool operator==(const EdgeInsets&) const = default;
};

// A negative size is kept as given: width() returns it raw, while the min and max accessors put
// the edges in order. Rect(10, 0, -4, 5) has minX 6 and maxX 10, yet isEmpty() is true.
struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width * 0.5; }
    double midY() const { return origin.y + size.height * 0.5; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
    bool contains(Point p) const {
        // The right and bottom edges are outside, so a point on the border shared by two adjacent
        // rectangles belongs to just one.
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that merely touch give the zero rectangle, not a zero-width one at the shared
        // edge.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    bool intersects(const Rect& o) const { return !intersection(o).isEmpty(); }
    // Not clamped: a width of 10 with 6 off each side becomes -2, which isEmpty() reports as
    // empty. Negative insets enlarge.
    Rect inset(const EdgeInsets& i) const {
        return {origin.x + i.left, origin.y + i.top, size.width - i.left - i.right,
                size.height - i.top - i.bottom};
    }
    bool operator==(const Rect&) const = default;
};

inline constexpr Rect RectZero{};

}  // namespace ui
