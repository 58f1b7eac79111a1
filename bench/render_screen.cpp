// An editor-like screen at 1136 x 640 pixels drawn through the view tree and, in the same run, the
// same picture drawn with direct Cairo/Pango calls (layouts prepared once, as hand-written code
// would). Prints both medians and their ratio.
#include "platform/render/Renderer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kW = 568, kH = 320, kScale = 2;

struct Spec {
    struct Box {
        ui::Rect frame;
        ui::Color color;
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

std::shared_ptr<ui::Image> gradient(int w, int h, double scale, bool round) {
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = x - w / 2.0, dy = y - h / 2.0;
            bool in = !round || dx * dx + dy * dy < w * w / 4.0;
            std::uint32_t r = std::uint32_t(255 * x / w), g = std::uint32_t(255 * y / h), b = 128;
            px[std::size_t(y) * w + x] = in ? 0xff000000u | r << 16 | g << 8 | b : 0;
        }
    return ui::Image::fromPixels(px.data(), w, h, ui::Image::PixelFormat::ARGB32Premultiplied, scale);
}

const Spec& spec() {
    static Spec s = [] {
        Spec s;
        s.video = gradient(1136, 640, 2, false);
        s.icon = gradient(44, 44, 2, true);
        for (int i = 0; i < 30; ++i) {
            double x = 8 + (i % 10) * 55, y = 40 + (i / 10) * 70;
            s.boxes.push_back({{x, y, 48, 30}, ui::Color::rgba(0.1 + 0.02 * i, 0.2, 0.4, 1), 0.6 + 0.01 * i});
        }
        const char* words[] = {"00:12", "01:45", "Trim", "Voice", "Camera", "OK", "Back",
                               "Share", "Upload 42%", "Commentary"};
        for (int i = 0; i < 20; ++i)
            s.texts.push_back({{10.0 + (i % 5) * 110, 8.0 + (i / 5) * 75, 100, 20},
                               std::string(words[i % 10]) + (i >= 10 ? " clip" : ""), 12.0 + (i % 3)});
        for (int i = 0; i < 15; ++i) s.icons.push_back({{20.0 + i * 36, 280, 22, 22}});
        return s;
    }();
    return s;
}

std::shared_ptr<ui::View> buildTree() {
    const Spec& s = spec();
    auto root = ui::View::initWithFrame({0, 0, kW, kH});
    root->setBackgroundColor(ui::Color::blackColor());
    auto video = ui::View::initWithFrame({0, 0, kW, kH});
    video->layer()->setContents(s.video);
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
        pango_font_description_set_absolute_size(d, t.size * PANGO_SCALE);
        pango_layout_set_font_description(l, d);
        pango_font_description_free(d);
        pango_layout_set_text(l, t.text.c_str(), -1);
        pango_layout_set_width(l, int(t.frame.width() * PANGO_SCALE));
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        int w, h;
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
        cairo_scale(cr, 1 / kScale, 1 / kScale);
        cairo_set_source_surface(cr, s.video->cairoSurface(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        for (const auto& b : s.boxes) {
            const ui::Rect& f = b.frame;
            roundedRect(cr, f.x() + 1, f.y() + 1, f.width() - 2, f.height() - 2, 5);
            cairo_set_source_rgba(cr, b.color.red, b.color.green, b.color.blue, b.alpha);
            cairo_fill(cr);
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
            cairo_move_to(cr, f.x(), f.y() + (f.height() - heights[i]) / 2);
            pango_cairo_show_layout(cr, layouts[i]);
        }
        for (const auto& ic : s.icons) {
            cairo_save(cr);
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

// The same tree with every label's text changing each frame: no layout is ever reused.
void BM_ViewTreeFreshText(benchmark::State& state) {
    auto root = buildTree();
    gfx::Renderer renderer(kScale);
    gfx::Bitmap bitmap(int(kW * kScale), int(kH * kScale));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (const auto& v : root->subviews())
            if (auto* l = dynamic_cast<ui::Label*>(v.get())) l->setText("t" + std::to_string(frame));
        cairo_t* cr = cairo_create(bitmap.cairoSurface());
        cairo_scale(cr, kScale, kScale);
        renderer.drawView(cr, *root);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(bitmap.data());
    }
}

// Area-filtered downscale of a 1080p frame, and Cairo's GOOD filter doing the same per frame.
void BM_ImageScaleBox(benchmark::State& state) {
    auto img = gradient(1920, 1080, 1, false);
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

BENCHMARK(BM_ViewTree)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectCairo)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewTreeFreshText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImageScaleBox)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ImageScaleCairoGood)->Arg(480)->Arg(960)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the medians so the comparison can be printed after the table.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;  // ms
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args)] =
                    r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto tree = reporter.medians.find("BM_ViewTree"), direct = reporter.medians.find("BM_DirectCairo");
    if (tree != reporter.medians.end() && direct != reporter.medians.end()) {
        std::printf("\nscreen 1136x640: view tree %.3f ms, direct Cairo %.3f ms, ratio %.2f "
                    "(goal: ratio <= 1.5, tree < 6.5 ms)\n",
                    tree->second, direct->second, tree->second / direct->second);
    }
    benchmark::Shutdown();
    return 0;
}
