#pragma once
#include <string>

namespace gfx {
class Bitmap;
}

namespace testhost {

// Writes a rendered PNG into the test's temporary folder (so every run encodes it) and, when
// HOVREX_SCREENSHOT_DIR is set, there too (docs/screenshots keeps the repository's copies).
// A failed write fails the test.
void keepScreenshot(const gfx::Bitmap& bitmap, const std::string& file);

}  // namespace testhost
