#pragma once
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace ui {

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// One laid-out piece of text (Pango), the same object for measuring and drawing so that what is
// measured is what is drawn. Layouts are cached per thread by text, font, width, line limit,
// alignment and break mode: asking again for the same layout returns the same object.
class TextLayout {
public:
    struct Options {
        double width = 0;       // points; 0 or less: unbounded (one line per paragraph, no wrap)
        int numberOfLines = 1;  // 0: unlimited
        TextAlignment alignment = TextAlignment::Left;
        LineBreakMode lineBreakMode = LineBreakMode::TruncateTail;
    };

    static std::shared_ptr<const TextLayout> layout(const std::string& text, const Font& font,
                                                    const Options& options);
    static std::shared_ptr<const TextLayout> layout(const std::string& text, const Font& font,
                                                    double width = 0, int numberOfLines = 1);

    // Size of the laid-out text in points (width of the widest line, ceil'd to whole points like
    // the platform's fitted sizes), and the number of lines drawn.
    static Size measure(const std::string& text, const Font& font, double width = 0,
                        int numberOfLines = 1);

    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    Size size() const { return size_; }
    int lineCount() const { return lines_; }
    // True when the text did not fit and some of it is left out (ellipsis or cut lines).
    bool isTruncated() const { return truncated_; }
    const Options& options() const { return options_; }

    // Draws with the top left of the layout box at `origin` (user space of cr, in points). With a
    // bounded width the alignment places lines inside [origin.x, origin.x + width].
    void draw(cairo_t* cr, Point origin, const Color& color) const;

    // Editing geometry in the layout box's points. The caret before the UTF-8 byte `index`
    // (clamped to the text), as a zero-width rectangle of the line's height.
    Rect caretRect(std::size_t index) const;
    // The byte index nearest to a point (the caret a tap there places).
    std::size_t indexAtPoint(Point p) const;
    // One rectangle per line covered by the bytes [from, to).
    std::vector<Rect> selectionRects(std::size_t from, std::size_t to) const;

    // Layouts held by this thread's cache (tests and benchmarks).
    static std::size_t cacheCount();
    static void clearCache();

private:
    TextLayout() = default;
    friend class TextLayoutCache;

    PangoLayout* layout_ = nullptr;
    Options options_;
    Size size_;
    int lines_ = 0;
    bool truncated_ = false;
};

}  // namespace ui
