/*
 * Saves a rendered bitmap as PNG for later viewing.
 */
#include "tests/support/Screenshot.h"

#include "platform/render/Bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace testhost {

void keepScreenshot(const gfx::Bitmap& bitmap, const std::string& file) {
    std::string error;
    const std::string temp = ::testing::TempDir();
    // The separator is added only where the folder lacks one. EXPECT rather than ASSERT lets the
    // second copy be tried after a failure.
    EXPECT_TRUE(bitmap.writePng(temp + (temp.empty() || temp.back() == '/' ? "" : "/") + file, &error)) << error;
    if (const char* dir = std::getenv("HOVREX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(bitmap.writePng(std::string(dir) + "/" + file, &error)) << error;
    }
}

}  // namespace testhost
