#pragma once
#include <memory>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

// The system font (DejaVu Sans, with fontconfig's fallback for CJK text) at a size in points.
// Immutable; fonts of equal size and weight compare equal.
class Font {
public:
    static std::shared_ptr<Font> systemFontOfSize(double pointSize);
    static std::shared_ptr<Font> boldSystemFontOfSize(double pointSize);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    double pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }
    const std::string& familyName() const { return family_; }
    // Line metrics in points, from the font itself.
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }  // positive, below the baseline
    double lineHeight() const { return ascender_ + descender_; }

    // Borrowed Pango description of this font; lives as long as the font.
    const PangoFontDescription* pangoDescription() const { return desc_; }
    // Identity used by layout caches.
    std::string cacheKey() const;
    bool operator==(const Font& o) const { return pointSize_ == o.pointSize_ && bold_ == o.bold_; }

private:
    Font(double pointSize, bool bold);

    double pointSize_;
    bool bold_;
    std::string family_;
    PangoFontDescription* desc_ = nullptr;
    double ascender_ = 0, descender_ = 0;
};

}  // namespace ui
