// Every title the share screens' buttons can show, in both languages and on the narrow and wide
// layouts, fits its button whole: the laid-out text lies inside the button and nothing is cut.
#include "platform/foundation/Bundle.h"
#include "tests/cloud/ShareFixture.h"

#include <string>
#include <vector>

namespace {

using sharetest::ShareFixture;

const char* const kUploadTitles[] = {"BUTTON_UPLOAD_VIDEO", "BUTTON_UPLOADING", "BUTTON_UPLOAD_SUC", "BUTTON_BACK",
                                     "BUTTON_UPLOAD_FAI"};

class TitleFit : public ShareFixture {
protected:
    void TearDown() override {
        fnd::setPreferredLanguages({});
        ShareFixture::TearDown();
    }
    static std::string text(const char* key) {
        return fnd::Bundle::mainBundle().localizedStringForKey(key, key, "HovrexCloud");
    }
    // The label's drawn text inside the button, whole.
    static void expectFits(const ui::Label& label, const ui::View& button, const std::string& what) {
        const auto layout = label.drawingLayout();
        ASSERT_NE(layout, nullptr) << what;
        const ui::Rect box = label.convertRectToView(label.drawingRect(), &button);
        EXPECT_FALSE(layout->isTruncated()) << what;
        EXPECT_LE(layout->size().width, label.bounds().width() + 1e-9) << what;
        EXPECT_GE(box.x(), -1e-9) << what;
        EXPECT_LE(box.maxX(), button.bounds().width() + 1e-9) << what;
        EXPECT_GE(box.y(), -1e-9) << what;
        EXPECT_LE(box.y() + layout->size().height, button.bounds().height() + 1e-9) << what;
    }
    void checkButtons(ui::Button& upload, HXProgressButton& progress, ui::Button* share, const std::string& where) {
        progress.detailLabel()->setText("(1023 KB)");
        for (const char* key : kUploadTitles) {
            upload.setTitle(text(key), ui::ControlStateNormal);
            upload.layoutIfNeeded();
            const std::string what = where + " upload " + key + " \"" + text(key) + "\"";
            expectFits(*upload.titleLabel(), upload, what);
            expectFits(*progress.detailLabel(), progress, what + " size");
            // The size line lies below the drawn title, not over it.
            const auto& title = *upload.titleLabel();
            const ui::Rect drawn = title.convertRectToView(title.drawingRect(), &upload);
            EXPECT_LE(drawn.y() + title.drawingLayout()->size().height,
                      progress.detailLabel()->frame().y() + 1e-9) << what;
        }
        // The title leads: the size line is never in a larger font than the title.
        EXPECT_LT(progress.detailLabel()->font()->pointSize(), progress.titleLabel()->font()->pointSize()) << where;
        EXPECT_LE(progress.detailLabel()->frame().maxY(), progress.bounds().height() + 1e-9) << where;
        progress.progressView()->setHidden(false);
        progress.setProgress(1);
        for (const auto& sub : progress.progressView()->subviews())
            if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) expectFits(*label, progress, where + " 100%");
        if (share) {
            share->layoutIfNeeded();
            expectFits(*share->titleLabel(), *share, where + " share \"" + text("BUTTON_SHARE_VIDEO") + "\"");
        }
    }
};

TEST_F(TitleFit, EveryUploadAndShareTitleFitsInBothLanguagesAndLayouts) {
    host->shareFacilityPresent();
    for (const char* language : {"en", "zh-Hans"}) {
        fnd::setPreferredLanguages({language});
        // The narrow landscape buttons (42.5 x 40, bold 10), the wide ones (bold 16), portrait.
        for (const ui::Size screen : {ui::Size{568, 320}, ui::Size{667, 375}}) {
            auto s = openLandscape("Boss fight", screen);
            ASSERT_NE(s, nullptr);
            ASSERT_NE(s->shareButton(), nullptr);
            checkButtons(*s->uploadButton(), *s->uploadButton(), s->shareButton().get(),
                         std::string(language) + " landscape " + std::to_string(int(screen.width)));
            container()->hide();
            settle();
        }
        auto p = openPortrait();
        ASSERT_NE(p, nullptr);
        checkButtons(*p->uploadButton(), *p->uploadButton(), p->shareButton().get(), std::string(language) + " portrait");
        container()->hide();
        settle();
    }
}

TEST_F(TitleFit, ATitleShrinksFirstThenWrapsAndTheFloorHolds) {
    auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 70, 40});
    label->setFont(ui::Font::boldSystemFontOfSize(16));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.7);
    struct Case {
        const char* text;
        int lines;  // 0: more than one
    };
    const Case cases[] = {
        {"OK", 1},            // fits as it is
        {"Uploaded", 1},      // a little too wide: shrinks on one line
        {"Upload video", 2},  // too wide even at the floor: wraps, at the largest size that fits
        {"\xe4\xb8\x8a\xe4\xbc\xa0\xe5\xa4\xb1\xe8\xb4\xa5\xef\xbc\x8c\xe7\x82\xb9\xe5\x87\xbb\xe9\x87\x8d\xe8\xaf\x95", 0},
    };
    for (const auto& c : cases) {
        label->setText(c.text);
        const auto l = label->drawingLayout();
        if (c.lines) {
            EXPECT_EQ(l->lineCount(), c.lines) << c.text;
        } else {
            EXPECT_GT(l->lineCount(), 1) << c.text;
        }
        EXPECT_FALSE(l->isTruncated()) << c.text;
        EXPECT_LE(l->size().width, 70) << c.text;
        EXPECT_LE(l->size().height, 40) << c.text;
    }
    // Off: the plain truncated line, as before.
    label->setAdjustsFontSizeToFitWidth(false);
    label->setText("Upload video");
    EXPECT_TRUE(label->drawingLayout()->isTruncated());
}

}  // namespace
