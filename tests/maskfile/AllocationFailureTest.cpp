// Out-of-memory behaviour: this executable replaces the global operator new so that a test can
// make every allocation above a size fail, and checks that no std::bad_alloc leaves the mask
// pipeline, that failures are reported the documented way, and that optional work memory only
// costs speed. Kept apart from the other tests because the replacement is process-wide.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "BoxBlurKernels.h"
#include "BoxBlurReference.h"
#include "host/ImageWriter.h"
#include "TinyTiff.h"
#include "maskfile/LinkedFile.h"
#include "coverage/Coverage.h"
#include "maskfile/MaskFile.h"
#include "maskfile/Utf8File.h"
#include "svg/Svg.h"

namespace {
std::atomic<size_t> gLargestAllowed{SIZE_MAX};

void* Allocate(size_t size) {
    if (size > gLargestAllowed.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
// The inflater asks with std::nothrow; its blocks must come from (and go back to) the same place.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}

namespace {

using Map = std::vector<uint8_t>;

// While alive, every operator new above `largest` bytes throws std::bad_alloc.
class LargeAllocationsFail {
public:
    explicit LargeAllocationsFail(size_t largest) { gLargestAllowed = largest; }
    ~LargeAllocationsFail() { gLargestAllowed = SIZE_MAX; }
    LargeAllocationsFail(const LargeAllocationsFail&) = delete;
    LargeAllocationsFail& operator=(const LargeAllocationsFail&) = delete;
};

Map Noise(size_t size) {
    Map map(size);
    std::mt19937 random(11);
    for (uint8_t& b : map) b = static_cast<uint8_t>(random());
    return map;
}

// Open file descriptors of this process (0 where /proc does not list them, as under Wine).
size_t OpenFileCount() {
    size_t count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    return count;
}

// Reading an SVG file that memory cannot hold fails cleanly and leaves no file open.
TEST(AllocationFailure, SvgFileReadFailsWithoutKeepingTheFileOpen) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "velcora-alloc-big.svg").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><!--";
        out << std::string(3 << 20, 'x') << "--><rect width='4' height='4'/></svg>";
    }
    const size_t before = OpenFileCount();
    std::string error;
    std::vector<char> bytes;
    {
        LargeAllocationsFail guard(1 << 20);
        EXPECT_FALSE(maskfile::ReadWholeFile(path, maskfile::kMaxSvgFileBytes, bytes, &error));
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_FALSE(maskfile::RasteriseSvgFile(path, 64.0f, 64.0f, pixels, width, height));
    }
    EXPECT_EQ(error, "out of memory");
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(OpenFileCount(), before);
    // With memory it loads.
    ASSERT_TRUE(maskfile::ReadWholeFile(path, maskfile::kMaxSvgFileBytes, bytes, &error)) << error;
    EXPECT_NE(svg::ParseSvg(bytes.data(), bytes.size(), 96.0f, &error), nullptr) << error;
    std::filesystem::remove(path);
}

// A linked file read while allocations above a size fail, from none allowed to all: it is read
// or refused, never thrown out of, with nothing held on refusal and no file left open, through a
// link below the folder (whose walk allocates its names).
TEST(AllocationFailure, LinkedFileReadFailsWithoutKeepingFilesOpen) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "velcora-alloc-linked";
    fs::remove_all(folder);
    fs::create_directories(folder / "sub" / "deeper");
    std::ofstream(folder / "drawing.svg") << "<svg/>";
    std::ofstream(folder / "sub" / "deeper" / "pic.png", std::ios::binary)
        << std::string(100000, 'p');
    std::error_code noLink;
    fs::create_directory_symlink("sub", folder / "sub-link", noLink);
    const std::string svg = (folder / "drawing.svg").string();
    const std::string reference = noLink ? "sub/deeper/pic.png" : "sub-link/deeper/pic.png";
    const size_t before = OpenFileCount();
    for (const size_t largest : {size_t(0), size_t(8), size_t(32), size_t(64), size_t(256),
                                 size_t(4096), size_t(99999), SIZE_MAX}) {
        SCOPED_TRACE(largest);
        std::vector<char> bytes;
        bool read = false;
        {
            LargeAllocationsFail guard(largest);
            read = maskfile::ReadLinkedFile(svg, reference, &bytes);
        }
        EXPECT_EQ(read, largest == SIZE_MAX);
        EXPECT_EQ(bytes.size(), read ? 100000u : 0u);
        EXPECT_EQ(OpenFileCount(), before);
    }
    fs::remove_all(folder);
}

TEST(AllocationFailure, BlurWithoutScratchEmptiesTheMap) {
    Map coverage = Noise(1200 * 1000);
    Map scratch;
    {
        LargeAllocationsFail guard(1 << 20);
        EXPECT_NO_THROW(coverage::BlurCoverage(coverage, scratch, 1200, 1000, 5));
    }
    EXPECT_TRUE(coverage.empty());
    EXPECT_TRUE(scratch.empty());
}

TEST(AllocationFailure, PassWithoutDestinationLeavesItEmpty) {
    const Map source = Noise(1200 * 1000);
    for (const bool horizontal : {true, false}) {
        Map destination;
        {
            LargeAllocationsFail guard(1 << 20);
            EXPECT_NO_THROW(coverage::BoxBlurPass(source, destination, 1200, 1000, 5, horizontal));
        }
        EXPECT_TRUE(destination.empty());
    }
}

// The SIMD row bands and the portable rounding table are optional: without them the pass takes
// the slower route and still gives the reference's bytes.
TEST(AllocationFailure, WorkMemoryOnlyCostsSpeed) {
    using coverage::detail::SimdPath;
    const int32_t width = 4099;
    const int32_t height = 300;
    const Map source = Noise(static_cast<size_t>(width) * height);
    for (const SimdPath path : {SimdPath::kPortable, SimdPath::kSse2, SimdPath::kAvx2}) {
        for (const int32_t radius : {3, 200}) {
            Map expected;
            coverage::detail::BoxBlurPassReference(source, expected, width, height, radius, true);
            Map actual(source.size());
            {
                LargeAllocationsFail guard(16 * 1024);  // below a band (64 KiB) and the tables
                EXPECT_NO_THROW(coverage::detail::BoxBlurPassUsing(path, 2, source, actual, width,
                                                                   height, radius, true));
            }
            EXPECT_EQ(actual, expected) << "radius " << radius;
        }
    }
}

// The rings of the fused pass pairs are work memory too: without them BlurCoverage runs the
// passes separately (here also without their bands) and the map comes out the same.
TEST(AllocationFailure, BlurWithoutRingsGivesTheSameMap) {
    const int32_t width = 1200;
    const int32_t height = 1000;
    const Map original = Noise(static_cast<size_t>(width) * height);
    for (const int32_t radius : {5, 100}) {
        Map expected = original;
        Map scratch;
        coverage::BlurCoverage(expected, scratch, width, height, radius);
        Map actual = original;
        ASSERT_EQ(scratch.size(), actual.size());  // no allocation left for the scratch map
        {
            LargeAllocationsFail guard(16 * 1024);  // below a ring (over 38 KiB) and a band
            EXPECT_NO_THROW(coverage::BlurCoverage(actual, scratch, width, height, radius));
        }
        EXPECT_EQ(actual, expected) << "radius " << radius;
    }
}

TEST(AllocationFailure, DecodingWithoutPixelMemoryFails) {
    namespace fs = std::filesystem;
    const Map rgba = Noise(512 * 512 * 4);
    const fs::path stem =
        fs::temp_directory_path() / ("velcora-alloc-" + std::to_string(std::random_device{}()));
    // Our PNG and TIFF readers; the TIFF route reads the whole file first.
    const fs::path png = stem.string() + ".png";
    ASSERT_TRUE(
        host::WriteImageFile(png.string(), host::ImageFileFormat::Png, 512, 512, 4, rgba.data()));
    tests::tiff::Picture picture;
    picture.width = picture.height = 512;
    picture.photometric = 2;
    picture.samplesPerPixel = 4;
    picture.extraSamples = {2};
    picture.samples.assign(rgba.begin(), rgba.end());
    const fs::path tiff = stem.string() + ".tif";
    {
        const std::vector<uint8_t> bytes = tests::tiff::Write(picture);
        std::ofstream(tiff, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    for (const fs::path& file : {png, tiff}) {
        SCOPED_TRACE(file.string());
        std::vector<uint8_t> pixels;
        int32_t width = 5;
        int32_t height = 5;
        bool ok = true;
        {
            LargeAllocationsFail guard(64 * 1024);
            EXPECT_NO_THROW(ok = maskfile::DecodeRasterFile(file.string(), pixels, width, height));
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(pixels.empty());
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_TRUE(maskfile::DecodeRasterFile(file.string(), pixels, width, height));
        EXPECT_EQ(pixels, rgba);
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

}  // namespace
