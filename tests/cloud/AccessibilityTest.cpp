/*
 * Opens the share screens and checks what a screen reader would be given: the labels in order, and
 * the value and traits of single elements. A test sets the preferred language, then opens a screen
 * through the fixture, then takes the accessibility tree, in that order, so the tree shows a
 * finished screen. The language is shared by the whole process, so tear-down clears it for later
 * tests.
 */
#include "platform/foundation/Bundle.h"
#include "platform/ui/AccessibilityTree.h"
#include "tests/cloud/ShareFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sharetest::ShareFixture;

namespace {

std::vector<std::string> labels(const ui::AccessibilityTree& tree) {
    std::vector<std::string> out;
    for (const auto& e : tree.elements()) out.push_back(e.label);
    return out;
}

class ShareAccessibility : public ShareFixture {
protected:
    // The expected lists hold Profile and Share, and those buttons exist just when both facilities
    // are present before the screen opens.
    void SetUp() override {
        ShareFixture::SetUp();
        host->shareFacilityPresent();
        host->socialComponentPresent();
    }
    void TearDown() override {
        fnd::setPreferredLanguages({});
        ShareFixture::TearDown();
    }
};

struct Tree {
    const char* name;
    bool portrait;
    const char* language;
    std::vector<std::string> labels;
};
class ShareTree : public ShareAccessibility, public ::testing::WithParamInterface<Tree> {};

// The share screens take their texts from the cloud table through HXCContext: what is read is
// the user's language.
TEST_P(ShareTree, ReadsEveryControlInReadingOrder) {
    const Tree& t = GetParam();
    fnd::setPreferredLanguages({t.language});
    if (t.portrait)
        ASSERT_TRUE(openPortrait());
    else
        ASSERT_TRUE(openLandscape());
    const auto tree = ui::AccessibilityTree::ofScreen();
    // Whole vectors are compared, so an extra, missing or swapped control fails too.
    EXPECT_EQ(labels(tree), t.labels) << tree.description();
}

INSTANTIATE_TEST_SUITE_P(
    Accessibility, ShareTree,
    ::testing::Values(
        Tree{"LandscapeEnglish", false, "en", {"Back", "Profile", "Play clip", "Title", "Upload", "Share"}},
        Tree{"PortraitEnglish", true, "en", {"Back", "Profile", "Play clip", "Title", "Upload", "Share"}},
        Tree{"LandscapeChinese", false, "zh-Hans", {"返回", "个人主页", "播放视频", "标题", "上传视频", "分享视频"}},
        Tree{"PortraitChinese", true, "zh-Hans", {"返回", "个人主页", "播放视频", "标题", "上传视频", "分享视频"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShareAccessibility, TheUploadButtonReadsItsPercentageWhileUploading) {
    fnd::setPreferredLanguages({"en"});
    auto screen = openLandscape();
    ASSERT_TRUE(screen);
    tap(screen->uploadButton());
    // 42 of 100 reads as 42%; the label changes as well, so the button is looked up by its
    // uploading text.
    clip->uploadProgresses(42, 100);
    auto tree = ui::AccessibilityTree::ofScreen();
    const auto* upload = tree.find("Uploading…");
    ASSERT_NE(upload, nullptr) << tree.description();
    EXPECT_EQ(upload->value, "42%");
    EXPECT_TRUE(upload->traits & ui::AccessibilityTraitButton);
    // The title field reads what it holds.
    const auto* field = tree.find("Title");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->value, "Boss fight");
    EXPECT_TRUE(field->traits & ui::AccessibilityTraitTextEntry);
}

}  // namespace
