#pragma once
#include "platform/foundation/Bundle.h"
#include "platform/render/Bitmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testhost {

// A main bundle of the test's own in a fresh temporary folder, English preferred; the previous
// main bundle and languages come back afterwards.
class MainBundleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::path(::testing::TempDir()) /
                (std::string(info->test_suite_name()) + "-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        savedMain_ = fnd::Bundle::mainBundle().bundlePath();
        fnd::Bundle::setMainBundlePath(root_.string());
        fnd::setPreferredLanguages({"en"});
    }
    void TearDown() override {
        fnd::Bundle::setMainBundlePath(savedMain_);
        fnd::setPreferredLanguages({});
        std::filesystem::remove_all(root_);
    }

    // A relative path lies under the main bundle; an absolute one is taken as it is.
    void writePng(const std::filesystem::path& path, int w, int h) {
        const auto full = root_ / path;
        std::filesystem::create_directories(full.parent_path());
        gfx::Bitmap bitmap(w, h);
        ASSERT_TRUE(bitmap.writePng(full.string())) << full;
    }
    void writeText(const std::filesystem::path& path, const std::string& text) {
        const auto full = root_ / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << text;
    }

    std::filesystem::path root_;
    std::string savedMain_;
};

}  // namespace testhost
