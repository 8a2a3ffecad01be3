// Raster readers on legal but hostile layouts and sizes: files past their route's size limit
// (sparse: only their first bytes are written), layouts that cost time per tiny unit (tiles,
// chunks, scans, clear codes, empty deflate blocks, no-op runs) and pictures whose decoded data
// dwarfs the file (a float strip of a gibibyte in a megabyte). Each row names the limit that
// stops it or the bound that holds while it loads.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HostileFileCase.h"
#include "TinyDeflate.h"
#include "TinyTiff.h"
#include "maskfile/MaskFile.h"

namespace tests::hostile {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr long kMiB = 1024;  // in KiB

// GCC names AddressSanitizer builds by a macro, clang (before 17) by a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define VELCORA_READER_CASES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELCORA_READER_CASES_ASAN 1
#endif
#endif
#if defined(VELCORA_READER_CASES_ASAN)
// AddressSanitizer adds the shadow of every touched byte (an eighth) and holds freed blocks in
// its quarantine.
constexpr long kFloatStripKiB = 576 * kMiB;
#else
constexpr long kFloatStripKiB = 448 * kMiB;
#endif

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

Bytes BigEndian32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A file of `size` bytes holding `head` at its start and `tail` at its end, the rest a hole: the
// size is what the case is about, and writing it would take seconds.
std::string SparseFile(const std::string& folder, const std::string& name, const Bytes& head,
                       uint64_t size, const Bytes& tail = {}) {
    const std::string path = folder + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    EXPECT_EQ(ftruncate(fd, off_t(size)), 0);
    if (!tail.empty()) {
        EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())),
                  ssize_t(tail.size()));
    }
    close(fd);
    return path;
}

FileCase Sized(FileCase c, int width, int height, long peakBoundKiB) {
    c.width = width;
    c.height = height;
    c.peakBoundKiB = peakBoundKiB;
    c.viewportWidth = 1920;
    c.viewportHeight = 1080;
    return c;
}

FileCase Failing(std::string name, std::function<std::string(const std::string&)> make,
                 std::string reason) {
    FileCase c = PathCase(std::move(name), std::move(make), Outcome::Fails);
    c.reason = std::move(reason);
    c.viewportWidth = 1920;
    c.viewportHeight = 1080;
    return c;
}

// PNG: chunks with their checksums left zero (the reader does not check them).
Bytes PngChunk(const char* type, const Bytes& data) {
    Bytes chunk;
    chunk.reserve(data.size() + 12);
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(data.size() >> shift));
    for (int i = 0; i < 4; ++i) chunk.push_back(uint8_t(type[i]));
    Append(chunk, data);
    chunk.resize(chunk.size() + 4, 0);
    return chunk;
}

Bytes PngStart(uint32_t width, uint32_t height, uint8_t colour) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header = BigEndian32(width);
    Append(header, BigEndian32(height));
    Append(header, {8, colour, 0, 0, 0});
    Append(png, PngChunk("IHDR", header));
    return png;
}

// One RGBA pixel: its row (filter byte and four samples) as a zlib stream.
Bytes OnePixelStream() {
    return tests::tiff::Deflated({0, 10, 20, 30, 255});
}

// A 1 x 1 PNG with `empty` empty ancillary chunks before its image data.
Bytes PngWithEmptyChunks(uint32_t empty) {
    Bytes png = PngStart(1, 1, 6);
    const Bytes chunk = PngChunk("teXt", {});
    png.reserve(png.size() + size_t(empty) * chunk.size() + 64);
    for (uint32_t i = 0; i < empty; ++i) Append(png, chunk);
    Append(png, PngChunk("IDAT", OnePixelStream()));
    Append(png, PngChunk("IEND", {}));
    return png;
}

// Deflate data of `count` bytes (after a zlib header) that is nothing but empty blocks of fixed
// codes, ten bits each, never the final one.
Bytes EmptyDeflateBlocks(size_t count) {
    Bytes stream = {0x78, 0x9C};
    // Four blocks in five bytes, least significant bit first: final 0, type 01, end code 0000000.
    const uint64_t four = 0b0000000010'0000000010'0000000010'0000000010;
    for (size_t i = 0; i + 5 <= count; i += 5) {
        for (int b = 0; b < 5; ++b) stream.push_back(uint8_t(four >> (8 * b)));
    }
    return stream;
}

// TIFF: a little-endian directory of `fields` at offset 8, the values that do not fit their
// entries after it, then `chunks` (LayOut, tests/support/TinyTiff.h).
using tests::tiff::Field;
using tests::tiff::kLong;
using tests::tiff::kShort;

std::vector<Field> GreyFields(uint32_t width, uint32_t height, uint32_t compression) {
    return {{256, kLong, {width}},        {257, kLong, {height}}, {258, kShort, {8}},
            {259, kShort, {compression}}, {262, kShort, {1}},     {277, kShort, {1}},
            {278, kLong, {height}}};
}

// An 8192 x 8192 grey picture in one strip holding `data` under `compression`.
Bytes GreyStrip(uint32_t compression, const Bytes& data) {
    return tests::tiff::LayOut(false, GreyFields(8192, 8192, compression), {data});
}

// A picture of `side` x `side` 8-bit grey pixels in 1 x 1 Deflate tiles that all share one
// stream. `arrays` false leaves the tile offsets and byte counts a hole of the file's size.
std::string OnePixelTiles(const std::string& folder, uint32_t side, bool arrays) {
    const uint32_t tiles = side * side;
    const Bytes stream = tests::tiff::Deflated({0x80});
    // Header and directory (11 entries), the stream, then the offsets (LONG) and counts (SHORT).
    const uint32_t streamAt = 8 + 2 + 11 * 12 + 4;
    const uint32_t offsetsAt = streamAt + 16;
    const uint32_t countsAt = offsetsAt + 4 * tiles;
    Bytes file = {'I', 'I', 42, 0, 8, 0, 0, 0, 11, 0};
    const auto entry = [&file](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        const uint8_t bytes[12] = {
            uint8_t(tag),   uint8_t(tag >> 8),   uint8_t(type),        uint8_t(type >> 8),
            uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24),
            uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        file.insert(file.end(), bytes, bytes + 12);
    };
    entry(256, kLong, 1, side);
    entry(257, kLong, 1, side);
    entry(258, kShort, 1, 8);
    entry(259, kShort, 1, 8);
    entry(262, kShort, 1, 1);
    entry(277, kShort, 1, 1);
    entry(284, kShort, 1, 1);
    entry(322, kShort, 1, 1);
    entry(323, kShort, 1, 1);
    entry(324, kLong, tiles, offsetsAt);
    entry(325, kShort, tiles, countsAt);
    Append(file, {0, 0, 0, 0});
    Append(file, stream);
    file.resize(offsetsAt, 0);
    const uint64_t size = uint64_t(countsAt) + 2 * uint64_t(tiles);
    if (!arrays) return SparseFile(folder, "mask.tif", file, size);
    file.reserve(size_t(size));
    for (uint32_t i = 0; i < tiles; ++i) {
        for (int b = 0; b < 4; ++b) file.push_back(uint8_t(streamAt >> (8 * b)));
    }
    for (uint32_t i = 0; i < tiles; ++i) {
        file.push_back(uint8_t(stream.size()));
        file.push_back(0);
    }
    return Write(folder, "mask.tif", file);
}

// At least `count` zero bytes as a zlib stream of one block of fixed codes: a literal 0, then
// matches of 258 bytes at distance 1 (13 bits each), written far faster than zlib compresses.
Bytes ZeroStream(uint64_t count) {
    Bytes stream = {0x78, 0x01};
    uint64_t bits = 0;
    int used = 0;
    const auto put = [&](uint32_t value, int length) {  // least significant bit first
        bits |= uint64_t(value) << used;
        for (used += length; used >= 8; used -= 8, bits >>= 8) stream.push_back(uint8_t(bits));
    };
    // Huffman codes go most significant bit first: these are the fixed codes reversed.
    put(0b011, 3);       // final block, fixed codes
    put(0b00001100, 8);  // literal 0 (00110000)
    for (uint64_t made = 1; made < count; made += 258) {
        put(0b10100011, 8);  // length 258 (code 285, 11000101)
        put(0, 5);           // distance 1
    }
    put(0, 7);                            // end of block
    put(0, 7);                            // the last bits out
    stream.resize(stream.size() + 4, 0);  // where the Adler-32 goes (not checked)
    return stream;
}

// An 8192 x 8192 picture of float RGBA samples (1 GiB decoded) in one Deflate strip of zeros,
// optionally padded (a hole) to the TIFF file limit.
std::string FloatRgbaStrip(const std::string& folder, bool padded) {
    tests::tiff::Picture picture;
    picture.width = picture.height = 8192;
    picture.photometric = 2;
    picture.bitsPerSample = 32;
    picture.samplesPerPixel = 4;
    picture.sampleFormat = 3;
    picture.extraSamples = {2};
    std::vector<Field> fields = tests::tiff::PictureFields(picture);
    fields = tests::tiff::Replaced(fields, {{259, kShort, {8}}});
    const Bytes file = tests::tiff::LayOut(false, fields, {ZeroStream(uint64_t(1) << 30)});
    if (!padded) return Write(folder, "mask.tif", file);
    return SparseFile(folder, "mask.tif", file, maskfile::kMaxTiffFileBytes);
}

// A progressive grey JPEG of 64 x 48 pixels with `scans` scans of its DC coefficients (each
// block's difference a one-bit code for 0).
Bytes ProgressiveJpeg(int scans) {
    const auto segment = [](uint8_t marker, const Bytes& data) {
        Bytes s = {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)};
        Append(s, data);
        return s;
    };
    Bytes jpeg = {0xFF, 0xD8};
    Bytes table(65, 1);
    table[0] = 0;
    Append(jpeg, segment(0xDB, table));
    Append(jpeg, segment(0xC2, {8, 0, 48, 0, 64, 1, 1, 0x11, 0}));
    Bytes huffman = {0x00, 1};
    huffman.resize(17, 0);
    huffman.push_back(0);
    Append(jpeg, segment(0xC4, huffman));
    for (int i = 0; i < scans; ++i) {
        Append(jpeg, segment(0xDA, {1, 1, 0x00, 0, 0, 0}));
        Append(jpeg, Bytes(6, 0));  // 48 blocks, a zero bit each
    }
    Append(jpeg, {0xFF, 0xD9});
    return jpeg;
}

std::string Kept(size_t limit) {
    return "more than the limit of " + std::to_string(limit);
}

}  // namespace

std::vector<FileCase> ReaderCases() {
    using maskfile::kMaxTiffChunks;
    std::vector<FileCase> cases;

    // Files one byte past their route's limit, refused by their size before a byte is read.
    struct PastTheLimit {
        const char* name;
        const char* file;
        Bytes head;
        size_t limit;
        const char* route;
    };
    const Bytes png = PngStart(1, 1, 6);
    const PastTheLimit past[] = {
        {"PngPastTheFileLimit", "mask.png", png, maskfile::kMaxPngFileBytes, "PNG"},
        {"TiffPastTheFileLimit",
         "mask.tif",
         {'I', 'I', 42, 0, 8, 0, 0, 0},
         maskfile::kMaxTiffFileBytes,
         "TIFF"},
        {"JpegPastTheFileLimit",
         "mask.jpg",
         {0xFF, 0xD8, 0xFF},
         maskfile::kMaxJpegFileBytes,
         "JPEG"},
        {"BmpPastTheFileLimit", "mask.bmp", {'B', 'M'}, maskfile::kMaxBmpFileBytes, "BMP"},
        {"PsdPastTheFileLimit",
         "mask.psd",
         {'8', 'B', 'P', 'S'},
         maskfile::kMaxPsdFileBytes,
         "PSD"},
        {"TgaPastTheFileLimit", "mask.tga", {0, 0, 2}, maskfile::kMaxTgaFileBytes, "TGA"},
    };
    for (const PastTheLimit& p : past) {
        const std::string file = p.file;
        const Bytes head = p.head;
        const uint64_t size = uint64_t(p.limit) + 1;
        cases.push_back(Failing(
            p.name,
            [file, head, size](const std::string& f) { return SparseFile(f, file, head, size); },
            std::string(p.route) + " file of " + std::to_string(size) + " bytes, " +
                Kept(p.limit)));
    }
    // As found: a 2 GiB JPEG was walked a byte at a time (half a minute) before it was refused,
    // and a 1 x 1 PNG whose one IDAT chunk is 2 GiB was read into memory whole.
    cases.push_back(Failing(
        "Jpeg2GiB",
        [](const std::string& f) {
            return SparseFile(f, "mask.jpg", {0xFF, 0xD8}, 2ull << 30);
        },
        "JPEG file of 2147483648 bytes"));
    cases.push_back(Failing(
        "PngOnePixelWithAnIdatChunkOf2GiB",
        [png](const std::string& f) {
            const uint64_t length = (2ull << 30) - 64;
            Bytes head = png;
            Append(head, BigEndian32(uint32_t(length)));
            Append(head, {'I', 'D', 'A', 'T'});
            Append(head, OnePixelStream());
            return SparseFile(f, "mask.png", head, png.size() + 8 + length + 4 + 12,
                              PngChunk("IEND", {}));
        },
        "PNG file of"));
    // Under the file limit, image data far past what one pixel can need is refused before it is
    // read: 64 MiB behind a sound stream.
    cases.push_back(Failing(
        "PngImageDataPastWhatItsRowsNeed",
        [png](const std::string& f) {
            const uint32_t length = 64u << 20;
            Bytes head = png;
            Append(head, BigEndian32(length));
            Append(head, {'I', 'D', 'A', 'T'});
            Append(head, OnePixelStream());
            return SparseFile(f, "mask.png", head, png.size() + 8 + length + 4 + 12,
                              PngChunk("IEND", {}));
        },
        "its rows can need"));

    // Work per tiny unit. A million empty chunks are walked a block of the file at a time; one
    // past kMaxPngChunks is refused.
    cases.push_back(Sized(
        PathCase(
            "PngMillionEmptyChunks",
            [](const std::string& f) { return Write(f, "mask.png", PngWithEmptyChunks(1000000)); },
            Outcome::Loads),
        1, 1, kSmallCaseBoundKiB));
    cases.push_back(Failing(
        "PngChunksPastTheLimit",
        [](const std::string& f) {
            return Write(f, "mask.png", PngWithEmptyChunks(maskfile::kMaxPngChunks));
        },
        "more than 1048576 chunks"));
    // A 512 x 512 grey picture stored, its stream in IDAT chunks of one byte each (a quarter of a
    // million of them).
    const auto oneByteIdats = [](const std::string& f) {
        Bytes rows;
        for (int y = 0; y < 512; ++y) {
            rows.push_back(0);
            for (int x = 0; x < 512; ++x) rows.push_back(uint8_t(x ^ y));
        }
        const Bytes stream = tests::tiff::Deflated(rows);
        Bytes file = PngStart(512, 512, 0);
        for (uint8_t byte : stream) Append(file, PngChunk("IDAT", {byte}));
        Append(file, PngChunk("IEND", {}));
        return Write(f, "mask.png", file);
    };
    cases.push_back(Sized(PathCase("PngStreamInOneByteIdatChunks", oneByteIdats, Outcome::Loads),
                          512, 512, kSmallCaseBoundKiB));
    // As found: a TIFF of 1 x 1 Deflate tiles built its Huffman tables per tile (20 s for 4
    // million). Four million are past kMaxTiffChunks; a million (the limit) load.
    cases.push_back(Failing(
        "TiffOnePixelTilesPastTheChunkLimit",
        [](const std::string& f) { return OnePixelTiles(f, 2048, false); },
        "4194304 tiles, " + Kept(kMaxTiffChunks)));
    FileCase tiles = PathCase(
        "TiffMillionOnePixelDeflateTiles",
        [](const std::string& f) { return OnePixelTiles(f, 1024, true); }, Outcome::Loads);
    cases.push_back(Sized(tiles, 1024, 1024, kSmallCaseBoundKiB));
    // Chunks of 8192 x 8192 grey strips that yield nothing: a mebibyte of empty deflate blocks,
    // of LZW clear codes, of PackBits no-ops. Each stops once its input is past twice its output
    // and 64 KiB, not at the end of the strip.
    cases.push_back(Failing(
        "TiffStripOfEmptyDeflateBlocks",
        [](const std::string& f) {
            return Write(f, "mask.tif", GreyStrip(8, EmptyDeflateBlocks(1 << 20)));
        },
        "strip 0: the Deflate data ends or is damaged"));
    cases.push_back(Failing(
        "TiffStripOfLzwClearCodes",
        [](const std::string& f) {
            return Write(
                f, "mask.tif",
                GreyStrip(5, tests::tiff::PackLzwCodes9(std::vector<uint32_t>(1 << 20, 256))));
        },
        "strip 0: the LZW data ends or is damaged"));
    cases.push_back(Failing(
        "TiffStripOfPackBitsNoOps",
        [](const std::string& f) {
            return Write(f, "mask.tif", GreyStrip(32773, Bytes(1 << 20, 0x80)));
        },
        "strip 0: the PackBits data ends or is damaged"));
    cases.push_back(Failing(
        "PngImageDataOfEmptyDeflateBlocks",
        [](const std::string& f) {
            Bytes file = PngStart(8192, 8192, 0);
            Append(file, PngChunk("IDAT", EmptyDeflateBlocks(1 << 20)));
            Append(file, PngChunk("IEND", {}));
            return Write(f, "mask.png", file);
        },
        "the image data does not inflate"));
    cases.push_back(Failing(
        "JpegScansPastTheLimit",
        [](const std::string& f) {
            return Write(f, "mask.jpg", ProgressiveJpeg(maskfile::kMaxJpegScans + 1));
        },
        "more than 32 scans"));

    // As found: 8192 x 8192 float RGBA in one Deflate strip was inflated whole (1 GiB) before it
    // was reduced, 1.36 GB at its peak, 1.9 GB padded to the file limit. Now the strip goes
    // through in pieces: the picture (256 MiB), its coverage map (64 MiB), the 7 MB stream and
    // the texture's upload (measured 390 MiB in all), plus the file read whole when padded.
    constexpr long kFloatStripBoundKiB = kFloatStripKiB;
    cases.push_back(
        Sized(PathCase(
                  "TiffFloatRgbaInOneDeflateStrip",
                  [](const std::string& f) { return FloatRgbaStrip(f, false); }, Outcome::Loads),
              8192, 8192, kFloatStripBoundKiB));
    cases.push_back(
        Sized(PathCase(
                  "TiffFloatRgbaStripPaddedToTheFileLimit",
                  [](const std::string& f) { return FloatRgbaStrip(f, true); }, Outcome::Loads),
              8192, 8192, kFloatStripBoundKiB + long(maskfile::kMaxTiffFileBytes >> 10)));
    return cases;
}

}  // namespace tests::hostile
