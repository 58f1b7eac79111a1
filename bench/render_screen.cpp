// An editor-like screen at 1136 x 640 pixels drawn through the view tree and, in the same run, the
// same picture drawn with direct Cairo/Pango calls (layouts prepared once, as hand-written code
// would). Prints both medians and their ratio.
#include "platform/render/Bitmap.h"
#include "platform/render/PngWriter.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Draws one fixed screen description in two ways and times both: buildTree turns it into views for
// the renderer, while the direct benchmark walks the same lists with Cairo calls, so a change to
// the description reaches both sides. Other benchmarks reuse that tree with changing texts, with
// new video pictures, or as the screenshot to encode as PNG; image downscaling is timed apart. The
// registered runs report to MedianReporter, which keeps medians by benchmark name, and main must
// run them before it looks these names up, prints ratios and turns the goals into the exit status.
// Frames are in points, and kScale turns them into pixels.
constexpr double kW = 568, kH = 320, kScale = 2;

struct Spec {
    struct Box {
        ui::Rect frame;
        ui::Color color;
        // Held apart from the colour because the tree sets it on the whole view, border included.
        // The direct version passes it as the alpha of both fill and border and ignores color's
        // own alpha, so the box colours must stay opaque for the two pictures to match.
        double alpha;
    };
    struct Text {
        ui::Rect frame;
        std::string text;
        double size;
    };
    struct Icon {
        ui::Rect frame;
    };
    std::vector<Box> boxes;
    std::vector<Text> texts;
    std::vector<Icon> icons;
    std::shared_ptr<ui::Image> video, icon;
};

// Makes a picture whose red grows to the right and green downwards. With round set, pixels outside
// a circle of diameter w become 0, fully transparent; alpha is thus either 255 or 0, and the
// colours need no multiplying to count as premultiplied. In a 1920 x 1080 picture the circle has
// radius 960 and cuts off just the corners.
std::shared_ptr<ui::Image> gradient(int w, int h, double scale, bool round) {
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = x - w / 2.0, dy = y - h / 2.0;
            bool in = !round || dx * dx + dy * dy < w * w / 4.0;
            // Integer division after the multiplication: at w = 44, x = 22 gives 255 * 22 / 44 =
            // 127. The last column, 43, gives 249, so the channel stays within its 8 bits.
            std::uint32_t r = std::uint32_t(255 * x / w), g = std::uint32_t(255 * y / h), b = 128;
            px[std::size_t(y) * w + x] = in ? 0xff000000u | r << 16 | g << 8 | b : 0;
        }
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::ARGB32Premultiplied, scale);
}

// Built on the first call and kept for the whole run, so the benchmarks share the same pictures.
// The callers reach it before their timed loops, which keeps the building out of the results.
const Spec& spec() {
    static Spec s = [] {
        Spec s;
        s.video = gradient(1136, 640, 2, false);
        s.icon = gradient(44, 44, 2, true);
        for (int i = 0; i < 30; ++i) {
            // Three rows of ten: i / 10 is an integer row. Box 29 lands at x = 8 + 9 * 55 = 503, y
            // = 40 + 2 * 70 = 180 and ends at x = 551, inside the 568 points.
            double x = 8 + (i % 10) * 55, y = 40 + (i / 10) * 70;
            s.boxes.push_back({{x, y, 48, 30}, ui::Color::rgba(0.1 + 0.02 * i, 0.2, 0.4, 1), 0.6 + 0.01 * i});
        }
        const char* words[] = {"00:12", "01:45", "Trim", "Voice", "Camera", "OK", "Back",
                               "Share", "Upload 42%", "Commentary"};
        // The suffix from the tenth text on keeps the 20 strings distinct although there are ten
        // words, so no two labels ask for the same text.
        for (int i = 0; i < 20; ++i)
            s.texts.push_back({{10.0 + (i % 5) * 110, 8.0 + (i / 5) * 75, 100, 20},
                               std::string(words[i % 10]) + (i >= 10 ? " clip" : ""), 12.0 + (i % 3)});
        // A 22-point frame at scale 2 covers 44 pixels, the width of the icon picture, so icons
        // are drawn without resampling.
        for (int i = 0; i < 15; ++i) s.icons.push_back({{20.0 + i * 36, 280, 22, 22}});
        return s;
    }();
    return s;
}

// Makes a new tree on each call, with the pictures shared. Subviews are added in drawing order,
// and the video view must stay first: the resampling benchmark finds it as subviews()[0].
std::shared_ptr<ui::View> buildTree() {
    const Spec& s = spec();
    auto root = ui::View::initWithFrame({0, 0, kW, kH});
    root->setBackgroundColor(ui::Color::blackColor());
    auto video = ui::View::initWithFrame({0, 0, kW, kH});
    video->layer()->setContents(s.video);
    // The video picture is 1136 x 640 pixels at scale 2, that is 568 x 320 points, so fitting it
    // changes nothing here. The gravity matters once another picture size is set.
    video->layer()->setContentsGravity(ui::LayerGravity::ResizeAspect);
    root->addSubview(video);
    for (const auto& b : s.boxes) {
        auto v = ui::View::initWithFrame(b.frame);
        v->setBackgroundColor(b.color);
        v->setAlpha(b.alpha);
        v->layer()->setCornerRadius(6);
        v->layer()->setBorderWidth(1);
        v->layer()->setBorderColor(ui::Color::whiteColor());
        root->addSubview(v);
    }
    for (const auto& t : s.texts) {
        auto l = ui::Label::initWithFrame(t.frame);
        l->setText(t.text);
        l->setFont(ui::Font::systemFontOfSize(t.size));
        l->setTextColor(ui::Color::whiteColor());
        root->addSubview(l);
    }
    for (const auto& i : s.icons) {
        auto iv = ui::ImageView::initWithFrame(i.frame);
        iv->setImage(s.icon);
        root->addSubview(iv);
    }
    return root;
}

// Appends a closed outline to the current path and does not clear what is there, so two calls
// before one fill make a ring. cairo_arc joins the corners with straight lines; the new sub-path
// keeps the first arc from being joined to an earlier point. The radius must not exceed half the
// shorter side.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void BM_ViewTree(benchmark::State& state) {
    auto root = buildTree();
    // Renderer and tree live across the iterations, so whatever they keep from one frame to the
    // next counts as warm. The Cairo context is made anew for each frame and is part of the time.
    gfx::Renderer renderer(kScale);
    gfx::Bitmap bitmap(int(kW * kScale), int(kH * kScale));
    for (auto _ : state) {
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, kScale, kScale);
        renderer.drawView(cr, *root);
        cairo_destroy(cr);
        cairo_surface_flush(bitmap.cairoSurface());
        benchmark::DoNotOptimize(bitmap.data());
    }
}

void BM_DirectCairo(benchmark::State& state) {
    const Spec& s = spec();
    gfx::Bitmap bitmap(int(kW * kScale), int(kH * kScale));
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    std::vector<PangoLayout*> layouts;
    std::vector<double> heights;
    for (const auto& t : s.texts) {
        PangoLayout* l = pango_layout_new(ctx);
        PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units and does not depend on the font map's resolution, as
        // a size in typographic points would. Pango counts in 1/1024 units: size 12 becomes 12288.
        pango_font_description_set_absolute_size(d, t.size * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        pango_layout_set_text(l, t.text.c_str(), -1);
        // Ellipsizing takes effect only when a width is set, so both calls are needed for an
        // overlong text to be cut within its frame.
        pango_layout_set_width(l, int(t.frame.width() * PANGO_SCALE));
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        int w, h;
        // Asking for the size makes Pango do the layout now, outside the timed loop; the height is
        // kept for centring.
        pango_layout_get_size(l, &w, &h);
        heights.push_back(h / double(PANGO_SCALE));
        layouts.push_back(l);
    }
    for (auto _ : state) {
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, kScale, kScale);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_save(cr);
        // Undoes the scale so that one unit is one device pixel. The 1136 x 640 picture then falls
        // on the bitmap pixel for pixel, and the nearest filter has nothing to interpolate.
        cairo_scale(cr, 1 / kScale, 1 / kScale);
        cairo_set_source_surface(cr, s.video->cairoSurface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        for (const auto& b : s.boxes) {
            const ui::Rect& f = b.frame;
            // The fill stops one point inside the frame, where the border begins: a 48 x 30 box is
            // filled at 46 x 28 with radius 6 - 1 = 5. Both are translucent, so an overlap would
            // show through the border.
            roundedRect(cr, f.x() + 1, f.y() + 1, f.width() - 2, f.height() - 2, 5);
            cairo_set_source_rgba(cr, b.color.red, b.color.green, b.color.blue, b.alpha);
            cairo_fill(cr);
            // With the even-odd rule the inner outline cuts a hole in the outer one. Both run the
            // same way round, so the winding rule would fill the whole box; it is put back for the
            // next box.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            roundedRect(cr, f.x(), f.y(), f.width(), f.height(), 6);
            roundedRect(cr, f.x() + 1, f.y() + 1, f.width() - 2, f.height() - 2, 5);
            cairo_set_source_rgba(cr, 1, 1, 1, b.alpha);
            cairo_fill(cr);
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        }
        cairo_set_source_rgb(cr, 1, 1, 1);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            const ui::Rect& f = s.texts[i].frame;
            // Centres the text vertically: a layout 14 points high in a 20-point frame starts 3
            // points down.
            cairo_move_to(cr, f.x(), f.y() + (f.height() - heights[i]) / 2);
            pango_cairo_show_layout(cr, layouts[i]);
        }
        for (const auto& ic : s.icons) {
            cairo_save(cr);
            // The move must come before the scaling, while units are still points: x = 20 then
            // means pixel 40. After the scaling it would mean pixel 20.
            cairo_translate(cr, ic.frame.x(), ic.frame.y());
            cairo_scale(cr, 1 / kScale, 1 / kScale);
            cairo_set_source_surface(cr, s.icon->cairoSurface(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(bitmap.cairoSurface());
        benchmark::DoNotOptimize(bitmap.data());
    }
    for (auto* l : layouts) g_object_unref(l);
    g_object_unref(ctx);
}

// The same tree with every label's text changing each frame to a new text of the same length
// as its own (its last characters replaced by the frame number): no layout is ever reused.
void BM_ViewTreeFreshText(benchmark::State& state) {
    auto root = buildTree();
    gfx::Renderer renderer(kScale);
    gfx::Bitmap bitmap(int(kW * kScale), int(kH * kScale));
    // The label pointers are borrowed from root, which must outlive them. The original text is
    // kept beside each so that a frame's number replaces characters of the original and not of the
    // previous frame's text.
    std::vector<std::pair<ui::Label*, std::string>> labels;
    for (const auto& v : root->subviews())
        if (auto* l = dynamic_cast<ui::Label*>(v.get())) labels.emplace_back(l, l->text());
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (auto& [label, text] : labels) {
            std::string fresh = text;
            const std::string n = std::to_string(frame);
            // Overwrites as many trailing bytes as the number has digits: "Voice" in frame 12
            // becomes "Voi12". If the number is longer than the text, its last digits are used:
            // "OK" in frame 123 becomes "23".
            fresh.replace(fresh.size() - std::min(fresh.size(), n.size()), std::min(fresh.size(), n.size()),
                          n.substr(n.size() - std::min(fresh.size(), n.size())));
            label->setText(fresh);
        }
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, kScale, kScale);
        renderer.drawView(cr, *root);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(bitmap.data());
    }
}

// The resampling path as on screen: a new 1920x1080 video frame each time drawn fitted into the
// 568x320 points at scale 2, and the 15 strip thumbnails (480x270 pictures) in 36x20 points.
void BM_ViewTreeResampled(benchmark::State& state) {
    auto root = buildTree();
    auto video = root->subviews()[0];
    // Each thumbnail gets a picture of its own, so the renderer meets 15 separate images, each
    // shrunk from 480 x 270 to fit 72 x 40 pixels.
    for (int i = 0; i < 15; ++i) {
        auto thumb = ui::ImageView::initWithFrame({8.0 + i * 37, 250, 36, 20});
        thumb->setImage(gradient(480, 270, 1, false));
        root->addSubview(thumb);
    }
    const auto frameA = gradient(1920, 1080, 1, false), frameB = gradient(1920, 1080, 1, true);
    gfx::Renderer renderer(kScale);
    gfx::Bitmap bitmap(int(kW * kScale), int(kH * kScale));
    int frame = 0;
    for (auto _ : state) {
        // A picture the renderer has not seen: copies stand for the decoder's new frames.
        state.PauseTiming();
        // Alternates the two prepared pictures, A in odd frames and B in even ones. The flush must
        // precede reading the pixels through the data pointer; the copying happens while the timer
        // is paused.
        cairo_surface_t* src = (++frame % 2 ? frameA : frameB)->cairoSurface();
        cairo_surface_flush(src);
        video->layer()->setContents(ui::Image::fromPixels(cairo_image_surface_get_data(src), 1920, 1080,
                                                          ui::Image::PixelFormat::ARGB32Premultiplied, 1.0,
                                                          std::size_t(cairo_image_surface_get_stride(src))));
        state.ResumeTiming();
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, kScale, kScale);
        renderer.drawView(cr, *root);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(bitmap.data());
    }
}

// Called before the timed loops of both PNG benchmarks, so they encode the same picture and the
// drawing is not counted.
gfx::Bitmap screenshot() {
    auto root = buildTree();
    gfx::Renderer renderer(kScale);
    return renderer.renderView(*root);
}

// A screenshot through our writer, and the same pixels (already straight RGBA) through a plain
// one-pass libpng encode at its default settings into memory.
void BM_PngWriter(benchmark::State& state) {
    const gfx::Bitmap shot = screenshot();
    for (auto _ : state) benchmark::DoNotOptimize(gfx::PngWriter::encode(shot));
}

void BM_PngPlainLibpng(benchmark::State& state) {
    const gfx::Bitmap shot = screenshot();
    const int w = shot.width(), h = shot.height();
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        // Rows are found by the bitmap's stride, which may exceed w * 4, while the RGBA copy is
        // tightly packed.
        const auto* row = reinterpret_cast<const std::uint32_t*>(shot.data() + std::size_t(y) * shot.stride());
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Undoes the premultiplication, rounding to nearest: c = 64 with a = 128 gives (16320
            // + 64) / 128 = 128. Zero alpha gives 0 instead of a division by zero, and the clamp
            // holds a colour larger than its alpha at 255.
            auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            std::uint8_t* o = &rgba[(std::size_t(y) * w + x) * 4];
            o[0] = std::uint8_t(un((p >> 16) & 0xff)), o[1] = std::uint8_t(un((p >> 8) & 0xff));
            o[2] = std::uint8_t(un(p & 0xff)), o[3] = std::uint8_t(a);
        }
    }
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng passes its output in pieces to this callback. It must be a plain function
        // pointer, so the lambda captures nothing and reaches the vector through the io pointer.
        // The vector starts empty in each iteration, so its growth is timed too.
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t n) {
                auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + n);
            },
            nullptr);
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) png_write_row(png, &rgba[std::size_t(y) * w * 4]);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}

// Area-filtered downscale of a 1080p frame, and Cairo's GOOD filter doing the same per frame.
void BM_ImageScaleBox(benchmark::State& state) {
    auto img = gradient(1920, 1080, 1, false);
    // Keeps the 16:9 shape exactly for the registered widths: 480 gives 270 and 960 gives 540.
    int w = int(state.range(0)), h = w * 9 / 16;
    for (auto _ : state) benchmark::DoNotOptimize(img->scaledToSize({double(w), double(h)}));
}

void BM_ImageScaleCairoGood(benchmark::State& state) {
    auto img = gradient(1920, 1080, 1, false);
    int w = int(state.range(0)), h = w * 9 / 16;
    gfx::Bitmap out(w, h);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(out.cairoSurface());
        cairo_scale(cr, double(w) / 1920, double(h) / 1080);
        cairo_set_source_surface(cr, img->cairoSurface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(out.data());
    }
}

// The repetitions are what produce a median; without them main would find no entry. The unit
// matters as well, since the reporter stores times in it and main compares them with limits in
// milliseconds.
BENCHMARK(BM_ViewTree)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectCairo)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewTreeFreshText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewTreeResampled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngWriter)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PngPlainLibpng)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImageScaleBox)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImageScaleCairoGood)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians so the comparison can be printed after the table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians, cpuMedians;  // ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                // The key leaves out the repetition suffix of the printed name, so main can look
                // up plain "BM_ViewTree". A benchmark with an argument gets it appended, as in
                // "BM_ImageScaleBox/480".
                const std::string name =
                    r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
                medians[name] = r.GetAdjustedRealTime();
                cpuMedians[name] = r.GetAdjustedCPUTime();
            }
        // The base class prints the table; without this call the run would show just the summary
        // lines.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A filter that leaves a compared pair out measured nothing: no verdict is printed then.
    bool met = true, measured = true;
    auto tree = reporter.medians.find("BM_ViewTree"), direct = reporter.medians.find("BM_DirectCairo");
    if (tree != reporter.medians.end() && direct != reporter.medians.end()) {
        const double ratio = tree->second / direct->second;
        // Both limits must hold: 6 ms against 4.5 ms is a ratio of 1.33 and passes, while 6 ms
        // against 3 ms fails on the ratio alone.
        const bool ok = ratio <= 1.5 && tree->second < 6.5;
        met = met && ok;
        std::printf("\nscreen 1136x640: view tree %.3f ms, direct Cairo %.3f ms, ratio %.2f "
                    "(goal: ratio <= 1.5, tree < 6.5 ms): %s\n",
                    tree->second, direct->second, ratio, ok ? "met" : "*** SHORT ***");
    } else {
        measured = false;
    }
    // For information only: these figures touch neither met nor measured, so filtering these two
    // benchmarks out does not change the exit status.
    auto fresh = reporter.medians.find("BM_ViewTreeFreshText"), resampled = reporter.medians.find("BM_ViewTreeResampled");
    if (tree != reporter.medians.end() && fresh != reporter.medians.end() && resampled != reporter.medians.end())
        std::printf("fresh text of the same length: %.3f ms (%.2fx the cached tree); resampled video frame and "
                    "thumbnails: %.3f ms (%.2fx)\n",
                    fresh->second, fresh->second / tree->second, resampled->second, resampled->second / tree->second);
    auto ours = reporter.medians.find("BM_PngWriter"), plain = reporter.medians.find("BM_PngPlainLibpng");
    if (ours != reporter.medians.end() && plain != reporter.medians.end()) {
        const double r = ours->second / plain->second;
        // The goal is judged on wall time; the CPU ratio is printed beside it to show whether
        // speed was bought with more processor time. Both maps are filled under the same keys, so
        // the lookups here find existing entries.
        const double c = reporter.cpuMedians["BM_PngWriter"] / reporter.cpuMedians["BM_PngPlainLibpng"];
        std::printf("PNG screenshot: ours %.3f ms, plain one-pass libpng %.3f ms, wall ratio %.2f, cpu ratio %.2f "
                    "(goal <= 1.05): %s\n",
                    ours->second, plain->second, r, c, r <= 1.05 ? "met" : "*** SHORT ***");
        met = met && r <= 1.05;
    } else {
        measured = false;
    }
    benchmark::Shutdown();
    if (!measured) std::printf("render: not every compared pair ran: no summary of goals\n");
    else std::printf("%s\n", met ? "render: all goals met" : "render: *** SHORT *** of a goal");
    // A missing pair takes precedence: 2 is returned even if the pair that did run missed its
    // goal. Otherwise 0 means the goals were met and 1 that one was missed.
    return !measured ? 2 : met ? 0 : 1;
}
