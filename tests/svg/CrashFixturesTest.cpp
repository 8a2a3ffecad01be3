// Files that once crashed or hung other SVG renderers (Debian's librsvg2-tests ships them):
// each must load or fail cleanly, and a drawing that loads must rasterise or fail cleanly,
// in bounded time. Skipped when the package is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "maskfile/MaskFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace svg {
namespace {

std::vector<std::string> FixtureFiles() {
    std::vector<std::string> files;
    for (const char* dir : {"/usr/libexec/installed-tests/RSVG/fixtures/crash",
                            "/usr/libexec/installed-tests/RSVG/fixtures/render-crash"}) {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string ext = it->path().extension().string();
            if (ext == ".svg" || ext == ".svgz") files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CrashFixtures, LoadAndRasteriseOrFailCleanly) {
    const std::vector<std::string> files = FixtureFiles();
    if (files.empty()) GTEST_SKIP() << "librsvg2-tests is not installed";
    int loaded = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string error;
        std::vector<char> bytes;
        ASSERT_TRUE(maskfile::ReadWholeFile(file, maskfile::kMaxSvgFileBytes, bytes, &error))
            << error;
        const auto drawing = ParseSvg(bytes.data(), bytes.size(), 96.0f, &error);
        if (!drawing) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++loaded;
        // Fitted into at most 256 x 256 pixels, as a mask would be at a small output size.
        const float scale = std::min(256.0f / drawing->width, 256.0f / drawing->height);
        if (!std::isfinite(scale)) continue;
        const int w = int(std::clamp(std::ceil(drawing->width * scale), 1.0f, 256.0f));
        const int h = int(std::clamp(std::ceil(drawing->height * scale), 1.0f, 256.0f));
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
        Rasteriser rasteriser;
        rasteriser.Rasterise(*drawing, 0, 0, scale, pixels.data(), w, h, w * 4);  // May fail.
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace svg
