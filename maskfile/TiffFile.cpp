#include "TiffFile.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "TiffCodecs.h"
#include "TiffSamples.h"
#include "inflater/Inflate.h"
#include "maskfile/MaskFile.h"

namespace maskfile {

namespace {

// Every failure says why, for the log.
bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = "TIFF: " + text;
    return false;
}

enum Tag : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kFillOrder = 266,
    kStripOffsets = 273,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kStripByteCounts = 279,
    kPlanarConfiguration = 284,
    kPredictor = 317,
    kColorMap = 320,
    kTileWidth = 322,
    kTileLength = 323,
    kTileOffsets = 324,
    kTileByteCounts = 325,
    kExtraSamples = 338,
    kSampleFormat = 339,
};

enum Type : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

enum Photometric : uint32_t { kMinIsWhite = 0, kMinIsBlack = 1, kRgb = 2, kPalette = 3 };

enum ExtraSample : uint32_t { kUnspecified = 0, kAssociatedAlpha = 1, kUnassociatedAlpha = 2 };

// The bytes of the file with its byte order.
struct Bytes {
    const uint8_t* data;
    size_t size;
    bool little;

    uint16_t U16(const uint8_t* at) const {
        return little ? static_cast<uint16_t>(at[0] | (at[1] << 8))
                      : static_cast<uint16_t>((at[0] << 8) | at[1]);
    }
    uint32_t U32(const uint8_t* at) const {
        const uint32_t b0 = at[0], b1 = at[1], b2 = at[2], b3 = at[3];
        return little ? (b0 | (b1 << 8) | (b2 << 16) | (b3 << 24))
                      : ((b0 << 24) | (b1 << 16) | (b2 << 8) | b3);
    }
};

// One directory entry of an integer type whose values lie inside the file (checked when read).
struct Field {
    bool present = false;
    uint16_t type = 0;
    uint32_t count = 0;
    const uint8_t* values = nullptr;
};

size_t TypeSize(uint16_t type) {
    switch (type) {
        case kByte: return 1;
        case kShort: return 2;
        case kLong: return 4;
        default: return 0;
    }
}

uint32_t Value(const Bytes& bytes, const Field& field, uint32_t index) {
    switch (field.type) {
        case kByte: return field.values[index];
        case kShort: return bytes.U16(field.values + 2 * size_t(index));
        default: return bytes.U32(field.values + 4 * size_t(index));
    }
}

constexpr uint16_t kKnownTags[] = {
    kImageWidth,          kImageLength,    kBitsPerSample,   kCompression,  kPhotometric,
    kFillOrder,           kStripOffsets,   kSamplesPerPixel, kRowsPerStrip, kStripByteCounts,
    kPlanarConfiguration, kPredictor,      kColorMap,        kTileWidth,    kTileLength,
    kTileOffsets,         kTileByteCounts, kExtraSamples,    kSampleFormat,
};
constexpr size_t kKnownTagCount = sizeof(kKnownTags) / sizeof(kKnownTags[0]);

int KnownTagIndex(uint16_t tag) {
    for (size_t i = 0; i < kKnownTagCount; ++i) {
        if (kKnownTags[i] == tag) return static_cast<int>(i);
    }
    return -1;
}

struct Ifd {
    Field fields[kKnownTagCount];
    const Field& operator[](uint16_t tag) const { return fields[KnownTagIndex(tag)]; }
};

// Reads IFD0's entries for the known tags. Fails when the directory or the values of a known
// tag lie outside the file, or a known tag has a type other than BYTE, SHORT or LONG.
bool ReadIfd(const Bytes& bytes, uint32_t offset, Ifd& ifd, std::string* reason) {
    if (offset > bytes.size || bytes.size - offset < 2 ||
        (bytes.size - offset - 2) / 12 < bytes.U16(bytes.data + offset)) {
        return Fail(reason, "the first directory lies outside the file");
    }
    const uint32_t entries = bytes.U16(bytes.data + offset);
    for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t* entry = bytes.data + offset + 2 + 12 * size_t(e);
        const int known = KnownTagIndex(bytes.U16(entry));
        if (known < 0) continue;
        Field field;
        field.present = true;
        field.type = bytes.U16(entry + 2);
        field.count = bytes.U32(entry + 4);
        const size_t typeSize = TypeSize(field.type);
        const std::string tag = "tag " + std::to_string(kKnownTags[known]);
        if (typeSize == 0 || field.count == 0) {
            return Fail(reason, tag + " has no values of an integer type");
        }
        const size_t length = typeSize * field.count;
        if (field.count > bytes.size / typeSize) return Fail(reason, tag + " runs past the file");
        if (length <= 4) {
            field.values = entry + 8;
        } else {
            const uint32_t at = bytes.U32(entry + 8);
            if (at > bytes.size || length > bytes.size - at) {
                return Fail(reason, tag + " runs past the file");
            }
            field.values = bytes.data + at;
        }
        ifd.fields[known] = field;
    }
    return true;
}

// A one-value field's value, or `fallback` when the tag is absent.
uint32_t Scalar(const Bytes& bytes, const Field& field, uint32_t fallback) {
    return field.present ? Value(bytes, field, 0) : fallback;
}

// Every value of a per-sample field, which must all be the same; `fallback` when absent.
bool Uniform(const Bytes& bytes, const Field& field, uint32_t fallback, uint32_t& value) {
    value = Scalar(bytes, field, fallback);
    for (uint32_t i = 1; i < field.count && field.present; ++i) {
        if (Value(bytes, field, i) != value) return false;
    }
    return true;
}

uint32_t CeilDiv(uint32_t a, uint32_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Everything the header says about the picture, checked.
struct Layout {
    uint32_t width, height;
    uint32_t samples;  // per pixel, 1 to 4
    uint32_t bits;     // per sample
    uint32_t compression;
    bool predictor;  // horizontal differencing to undo
    uint32_t photometric;
    uint32_t extra;  // ExtraSamples value of the sample after grey or RGB, if any
    bool hasExtraSample;
    bool planar;            // one plane per sample
    bool tiled;             // tiles are decoded whole; strips end with the picture
    uint32_t chunkWidth;    // pixels in a chunk row (tile width, or the picture width)
    uint32_t chunkRows;     // rows in a full chunk
    uint32_t across, down;  // chunks per plane
    Field offsets, byteCounts;
    uint8_t palette[256][3];
};

// Chunks: their number must be the one the sizes imply before any of them is looked at.
bool ReadChunkLayout(const Bytes& bytes, const Ifd& ifd, Layout& layout, std::string* reason) {
    const char* kind = "strips";
    if (ifd[kTileWidth].present || ifd[kTileLength].present) {
        kind = "tiles";
        if (!ifd[kTileWidth].present || !ifd[kTileLength].present) {
            return Fail(reason, "a tile width without a tile length or the other way round");
        }
        layout.tiled = true;
        layout.chunkWidth = Value(bytes, ifd[kTileWidth], 0);
        layout.chunkRows = Value(bytes, ifd[kTileLength], 0);
        // Tiles larger than the picture (past the common 256) would only let a tiny file make us
        // work through a huge tile.
        const auto fits = [](uint32_t tile, uint32_t side) {
            const uint32_t bound = side > 256 ? side + 15 : 256u + 15;
            return tile >= 1 && tile <= bound;
        };
        if (!fits(layout.chunkWidth, layout.width) || !fits(layout.chunkRows, layout.height)) {
            return Fail(reason, "tiles of " + std::to_string(layout.chunkWidth) + " x " +
                                    std::to_string(layout.chunkRows) +
                                    " pixels do not fit the picture");
        }
        layout.offsets = ifd[kTileOffsets];
        layout.byteCounts = ifd[kTileByteCounts];
    } else {
        layout.tiled = false;
        layout.chunkWidth = layout.width;
        const uint32_t rowsPerStrip = Scalar(bytes, ifd[kRowsPerStrip], layout.height);
        if (rowsPerStrip == 0) return Fail(reason, "0 rows a strip");
        layout.chunkRows = rowsPerStrip < layout.height ? rowsPerStrip : layout.height;
        layout.offsets = ifd[kStripOffsets];
        layout.byteCounts = ifd[kStripByteCounts];
    }
    layout.across = CeilDiv(layout.width, layout.chunkWidth);
    layout.down = CeilDiv(layout.height, layout.chunkRows);
    const uint64_t chunks =
        uint64_t(layout.across) * layout.down * (layout.planar ? layout.samples : 1);
    if (chunks > kMaxTiffChunks) {
        return Fail(reason, std::to_string(chunks) + " " + kind + ", more than the limit of " +
                                std::to_string(kMaxTiffChunks));
    }
    const auto listsChunks = [chunks](const Field& field) {
        return field.present && (field.type == kShort || field.type == kLong) &&
               field.count == chunks;
    };
    if (!listsChunks(layout.offsets) || !listsChunks(layout.byteCounts)) {
        return Fail(reason, std::string("the offsets and byte counts do not list the ") +
                                std::to_string(chunks) + " " + kind + " of the picture");
    }
    return true;
}

bool ReadLayout(const Bytes& bytes, const Ifd& ifd, const RasterLimits& limits, Layout& layout,
                std::string* reason) {
    const Field& widthField = ifd[kImageWidth];
    const Field& heightField = ifd[kImageLength];
    if (!widthField.present || !heightField.present) return Fail(reason, "no picture size");
    layout.width = Value(bytes, widthField, 0);
    layout.height = Value(bytes, heightField, 0);
    const uint32_t maxSide = static_cast<uint32_t>(kMaxRasterSide);
    const std::string size = std::to_string(layout.width) + " x " + std::to_string(layout.height);
    if (layout.width < 1 || layout.width > maxSide || layout.height < 1 ||
        layout.height > maxSide) {
        return Fail(reason, "picture of " + size + " pixels, outside 1 to 8192 a side");
    }
    if (uint64_t(layout.width) * layout.height > limits.maxPixels) {
        return Fail(reason, "picture of " + size + " pixels, more than the limit of " +
                                std::to_string(limits.maxPixels) + " pixels");
    }

    if (!ifd[kPhotometric].present) return Fail(reason, "no photometric interpretation");
    layout.photometric = Value(bytes, ifd[kPhotometric], 0);
    layout.samples = Scalar(bytes, ifd[kSamplesPerPixel], 1);
    uint32_t format = 0;
    if (!Uniform(bytes, ifd[kBitsPerSample], 1, layout.bits) ||
        !Uniform(bytes, ifd[kSampleFormat], 1, format) ||
        (ifd[kBitsPerSample].present && ifd[kBitsPerSample].count > layout.samples)) {
        return Fail(reason, "samples of mixed sizes or formats");
    }
    if (Scalar(bytes, ifd[kFillOrder], 1) != 1) return Fail(reason, "fill order 2 is not read");

    // Sample kinds.
    const std::string sampleKind = std::to_string(layout.bits) + "-bit samples of format " +
                                   std::to_string(format) + " are not read";
    if (format == 1) {
        if (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8 &&
            layout.bits != 16) {
            return Fail(reason, sampleKind);
        }
    } else if (format == 3) {
        if (layout.bits != 32 ||
            (layout.photometric != kMinIsBlack && layout.photometric != kRgb)) {
            return Fail(reason, sampleKind);
        }
    } else {
        return Fail(reason, sampleKind);
    }

    // Colour model and the one optional extra sample.
    const std::string colour = "photometric " + std::to_string(layout.photometric) + " with " +
                               std::to_string(layout.samples) + " samples is not read";
    uint32_t colourSamples = 0;
    switch (layout.photometric) {
        case kMinIsWhite:
        case kMinIsBlack: colourSamples = 1; break;
        case kRgb: colourSamples = 3; break;
        case kPalette:
            colourSamples = 1;
            if (layout.samples != 1 || layout.bits > 8) return Fail(reason, colour);
            break;
        default: return Fail(reason, colour);
    }
    if (layout.samples != colourSamples && layout.samples != colourSamples + 1) {
        return Fail(reason, colour);
    }
    layout.hasExtraSample = layout.samples == colourSamples + 1;
    layout.extra =
        layout.hasExtraSample ? Scalar(bytes, ifd[kExtraSamples], kUnspecified) : kUnspecified;
    if (layout.extra > kUnassociatedAlpha ||
        (layout.extra == kAssociatedAlpha && layout.photometric == kMinIsWhite)) {
        return Fail(reason, "extra sample " + std::to_string(layout.extra) + " is not read");
    }

    if (layout.photometric == kPalette) {
        const Field& map = ifd[kColorMap];
        const uint32_t entries = 1u << layout.bits;
        if (!map.present || map.type != kShort || map.count != 3 * entries) {
            return Fail(reason, "the colour map does not fit the samples");
        }
        for (uint32_t i = 0; i < entries; ++i) {
            for (uint32_t c = 0; c < 3; ++c) {
                layout.palette[i][c] =
                    static_cast<uint8_t>(Value(bytes, map, c * entries + i) >> 8);
            }
        }
    }

    layout.compression = Scalar(bytes, ifd[kCompression], 1);
    const bool predicting =
        layout.compression == 5 || layout.compression == 8 || layout.compression == 32946;
    if (!predicting && layout.compression != 1 && layout.compression != 32773) {
        return Fail(reason, "compression " + std::to_string(layout.compression) + " is not read");
    }
    // Only the codecs that define a predictor apply one; the others ignore the tag.
    const uint32_t predictor = predicting ? Scalar(bytes, ifd[kPredictor], 1) : 1;
    layout.predictor = predictor == 2;
    if ((predictor != 1 && predictor != 2) ||
        (layout.predictor && layout.bits != 8 && layout.bits != 16)) {
        return Fail(reason, "predictor " + std::to_string(predictor) + " is not read for " +
                                std::to_string(layout.bits) + "-bit samples");
    }

    const uint32_t planarConfiguration = Scalar(bytes, ifd[kPlanarConfiguration], 1);
    if (planarConfiguration != 1 && planarConfiguration != 2) {
        return Fail(reason,
                    "planar configuration " + std::to_string(planarConfiguration) + " is not read");
    }
    layout.planar = planarConfiguration == 2 && layout.samples > 1;
    return ReadChunkLayout(bytes, ifd, layout, reason);
}

// The row's first `count` samples as 8-bit values. Indices of a palette are kept as they are;
// every other sample is scaled to 0..255. The row itself is only read.
void ReduceRow(const Bytes& bytes, const Layout& layout, const uint8_t* row, size_t count,
               uint8_t* out) {
    switch (layout.bits) {
        case 8: std::memcpy(out, row, count); return;
        case 16: {
            const size_t high = bytes.little ? 1 : 0;
            for (size_t i = 0; i < count; ++i) out[i] = row[2 * i + high];
            return;
        }
        case 32:
            for (size_t i = 0; i < count; ++i) {
                const uint32_t word = bytes.U32(row + 4 * i);
                float value;
                std::memcpy(&value, &word, 4);
                out[i] = FloatSampleTo8(value);
            }
            return;
        default: {
            const uint32_t bits = layout.bits;
            const uint32_t mask = (1u << bits) - 1u;
            const uint32_t scale = layout.photometric == kPalette ? 1u : 255u / mask;
            for (size_t i = 0; i < count; ++i) {
                const size_t bit = i * bits;
                const uint32_t shift = 8u - bits - static_cast<uint32_t>(bit & 7u);
                out[i] = static_cast<uint8_t>(((row[bit >> 3] >> shift) & mask) * scale);
            }
            return;
        }
    }
}

// ReduceRow for a row of `count` samples (a whole number of pixels of as many samples as K
// holds indices) under horizontal differencing, undone on the way: every sample adds the one a
// pixel before it, at 8 or 16 bits. The row itself is only read; the running sums, one per
// sample of a pixel, are unrolled into registers.
template <size_t... K>
void ReducePredictedPixels(const Bytes& bytes, uint32_t bits, const uint8_t* row, size_t count,
                           uint8_t* out, std::index_sequence<K...>) {
    constexpr size_t kStride = sizeof...(K);
    if (bits == 8) {
        uint8_t sums[kStride] = {};
        for (size_t i = 0; i < count; i += kStride) {
            ((sums[K] = static_cast<uint8_t>(sums[K] + row[i + K]), out[i + K] = sums[K]), ...);
        }
        return;
    }
    uint16_t sums[kStride] = {};
    for (size_t i = 0; i < count; i += kStride) {
        ((sums[K] = static_cast<uint16_t>(sums[K] + bytes.U16(row + 2 * (i + K))),
          out[i + K] = static_cast<uint8_t>(sums[K] >> 8)),
         ...);
    }
}

template <size_t N>
using Indices = std::make_index_sequence<N>;

// ReducePredictedPixels for `stride` (1 to 4) samples a pixel.
void ReducePredictedRow(const Bytes& bytes, const Layout& layout, const uint8_t* row, size_t count,
                        uint32_t stride, uint8_t* out) {
    const uint32_t bits = layout.bits;
    switch (stride) {
        case 1: return ReducePredictedPixels(bytes, bits, row, count, out, Indices<1>());
        case 2: return ReducePredictedPixels(bytes, bits, row, count, out, Indices<2>());
        case 3: return ReducePredictedPixels(bytes, bits, row, count, out, Indices<3>());
        default: return ReducePredictedPixels(bytes, bits, row, count, out, Indices<4>());
    }
}

// Rounded down, as libtiff's users in Pillow do, so that a mask comes out as it shows there.
uint8_t Unpremultiply(uint32_t colour, uint32_t alpha) {
    if (alpha == 0) return 0;
    const uint32_t straight = colour * 255u / alpha;
    return static_cast<uint8_t>(straight > 255u ? 255u : straight);
}

// Turns the samples placed at the start of each pixel's four bytes into RGBA.
void SamplesToRgba(const Layout& layout, uint8_t* pixels, size_t count) {
    const bool alpha = layout.hasExtraSample && layout.extra != kUnspecified;
    const bool associated = layout.extra == kAssociatedAlpha;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        uint8_t r, g, b, a;
        switch (layout.photometric) {
            case kPalette:
                r = layout.palette[p[0]][0];
                g = layout.palette[p[0]][1];
                b = layout.palette[p[0]][2];
                a = 255;
                break;
            case kRgb:
                r = p[0];
                g = p[1];
                b = p[2];
                a = alpha ? p[3] : 255;
                break;
            default:
                r = g = b =
                    layout.photometric == kMinIsWhite ? static_cast<uint8_t>(255 - p[0]) : p[0];
                a = alpha ? p[1] : 255;
                break;
        }
        if (associated) {
            r = Unpremultiply(r, a);
            g = Unpremultiply(g, a);
            b = Unpremultiply(b, a);
        }
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
}

// The largest output a chunk of `byteCount` compressed bytes can have: deflate codes at least
// two bits per 258-byte match, LZW at least nine bits per string of at most 4096 bytes, PackBits
// two bytes per run of 128.
uint64_t LargestOutput(uint32_t compression, uint64_t byteCount) {
    switch (compression) {
        case 1: return byteCount;
        case 5: return (byteCount * 8 / 9 + 1) * 4096;
        case 32773: return byteCount * 64 + 128;
        default: return byteCount * 1032;
    }
}

// Where a chunk goes: its plane, its first pixel and its rows (strips end with the picture,
// tiles are always whole).
struct Chunk {
    uint32_t plane, x0, y0, rows;
    uint32_t offset, byteCount;
};

Chunk ChunkAt(const Bytes& bytes, const Layout& layout, uint32_t index) {
    const uint32_t perPlane = layout.across * layout.down;
    Chunk chunk;
    chunk.plane = index / perPlane;
    chunk.x0 = (index % perPlane) % layout.across * layout.chunkWidth;
    chunk.y0 = (index % perPlane) / layout.across * layout.chunkRows;
    const uint32_t left = layout.height - chunk.y0;
    chunk.rows = layout.tiled || left >= layout.chunkRows ? layout.chunkRows : left;
    chunk.offset = Value(bytes, layout.offsets, index);
    chunk.byteCount = Value(bytes, layout.byteCounts, index);
    return chunk;
}

// The picture the chunks are placed in, allocated when the first row has been decoded: a file of
// a few hundred bytes must not make us take a quarter of a GiB before its data has shown that it
// decodes at all.
struct Target {
    std::vector<uint8_t>& pixels;
    size_t bytes;
    bool allocated;
};

// Takes a chunk's decoded bytes in pieces, as its codec hands them over, and places the samples
// of its visible rows, reduced to 8 bits, at their pixels' bytes (sample s of a pixel at byte s,
// planes one sample each). Rows split between two pieces are put together in `row`.
class ChunkRows final : public inflater::Sink {
public:
    ChunkRows(const Bytes& bytes, const Layout& layout, const Chunk& chunk, size_t rowBytes,
              std::vector<uint8_t>& row, std::vector<uint8_t>& reduced, Target& target)
        : bytes_(bytes),
          layout_(layout),
          chunk_(chunk),
          rowBytes_(rowBytes),
          row_(row.data()),
          reduced_(reduced.data()),
          target_(target) {
        samples_ = layout.planar ? 1 : layout.samples;
        visibleRows_ =
            chunk.rows < layout.height - chunk.y0 ? chunk.rows : layout.height - chunk.y0;
        visibleColumns_ = layout.chunkWidth < layout.width - chunk.x0 ? layout.chunkWidth
                                                                      : layout.width - chunk.x0;
    }

    bool Take(const uint8_t* data, size_t count) override {
        if (partial_ > 0) {
            const size_t n = count < rowBytes_ - partial_ ? count : rowBytes_ - partial_;
            std::memcpy(row_ + partial_, data, n);
            partial_ += n;
            data += n;
            count -= n;
            if (partial_ < rowBytes_) return true;
            Place(row_);
            partial_ = 0;
        }
        for (; count >= rowBytes_; data += rowBytes_, count -= rowBytes_) Place(data);
        if (count > 0) std::memcpy(row_, data, count);
        partial_ = count;
        return true;
    }

private:
    void Place(const uint8_t* row) {
        if (!target_.allocated) {
            ResizeForOverwrite(target_.pixels, target_.bytes);
            target_.allocated = true;
        }
        if (done_ >= visibleRows_) return;  // the padding below a tile's last row
        const size_t values = size_t(visibleColumns_) * samples_;
        if (layout_.predictor) {
            ReducePredictedRow(bytes_, layout_, row, values, samples_, reduced_);
        } else {
            ReduceRow(bytes_, layout_, row, values, reduced_);
        }
        uint8_t* out = target_.pixels.data() +
                       (size_t(chunk_.y0 + done_) * layout_.width + chunk_.x0) * 4 + chunk_.plane;
        const uint8_t* in = reduced_;
        if (samples_ == 4) {
            std::memcpy(out, in, size_t(visibleColumns_) * 4);  // the pixels' own layout
        } else {
            for (uint32_t x = 0; x < visibleColumns_; ++x, out += 4, in += samples_) {
                for (uint32_t s = 0; s < samples_; ++s) out[s] = in[s];
            }
        }
        ++done_;
    }

    const Bytes& bytes_;
    const Layout& layout_;
    const Chunk& chunk_;
    size_t rowBytes_;
    uint8_t* row_;
    uint8_t* reduced_;
    Target& target_;
    uint32_t samples_, visibleRows_, visibleColumns_;
    uint32_t done_ = 0;   // rows placed or skipped
    size_t partial_ = 0;  // bytes of the next row in row_
};

const char* CodecName(uint32_t compression) {
    switch (compression) {
        case 1: return "uncompressed";
        case 5: return "LZW";
        case 32773: return "PackBits";
        default: return "Deflate";
    }
}

// Decodes every chunk and places its samples. Every chunk's bytes are checked against the file,
// and against the output they must produce, before anything is allocated. Each chunk goes
// through its codec in pieces of at most 96 KiB, so no chunk, however large, costs more than
// that and one row.
bool DecodeChunks(const Bytes& bytes, const Layout& layout, std::vector<uint8_t>& pixels,
                  std::string* reason) {
    const uint32_t chunkSamples = layout.planar ? 1 : layout.samples;
    const size_t rowValues = size_t(layout.chunkWidth) * chunkSamples;
    const size_t rowBytes = (rowValues * layout.bits + 7) / 8;
    const uint32_t chunkCount = layout.offsets.count;
    const char* kind = layout.tiled ? "tile " : "strip ";
    for (uint32_t index = 0; index < chunkCount; ++index) {
        const Chunk chunk = ChunkAt(bytes, layout, index);
        if (chunk.offset > bytes.size || chunk.byteCount > bytes.size - chunk.offset) {
            return Fail(reason, kind + std::to_string(index) + " lies outside the file");
        }
        if (LargestOutput(layout.compression, chunk.byteCount) < uint64_t(chunk.rows) * rowBytes) {
            return Fail(reason, kind + std::to_string(index) + " is too short for its rows");
        }
    }

    Target target{pixels, size_t(layout.width) * layout.height * 4, false};
    std::vector<uint8_t> row(rowBytes);
    std::vector<uint8_t> reduced(rowValues);
    std::unique_ptr<CodecScratch> scratch;
    if (layout.compression != 1) scratch.reset(new CodecScratch);
    for (uint32_t index = 0; index < chunkCount; ++index) {
        const Chunk chunk = ChunkAt(bytes, layout, index);
        const uint8_t* source = bytes.data + chunk.offset;
        const uint64_t expected = uint64_t(chunk.rows) * rowBytes;
        ChunkRows rows(bytes, layout, chunk, rowBytes, row, reduced, target);
        bool complete = false;
        switch (layout.compression) {
            case 1: complete = rows.Take(source, size_t(expected)); break;
            case 5:
                complete = DecodeLzwChunk(source, chunk.byteCount, expected, *scratch, rows);
                break;
            case 32773:
                complete = DecodePackBitsChunk(source, chunk.byteCount, expected, *scratch, rows);
                break;
            default:
                complete = InflateChunk(source, chunk.byteCount, expected, *scratch, rows);
                break;
        }
        if (!complete) {
            return Fail(reason, kind + std::to_string(index) + ": the " +
                                    CodecName(layout.compression) +
                                    " data ends or is damaged before its rows are complete");
        }
    }
    return true;
}

bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
            int32_t& height, const RasterLimits& limits, std::string* reason) {
    if (!HasTiffSignature(data, size) || size < 8) {
        return Fail(reason, "not a classic TIFF header (BigTIFF is not read)");
    }
    const Bytes bytes{data, size, data[0] == 'I'};
    Ifd ifd;
    Layout layout;
    if (!ReadIfd(bytes, bytes.U32(data + 4), ifd, reason) ||
        !ReadLayout(bytes, ifd, limits, layout, reason) ||
        !DecodeChunks(bytes, layout, pixels, reason)) {
        return false;
    }
    SamplesToRgba(layout, pixels.data(), size_t(layout.width) * layout.height);
    width = static_cast<int32_t>(layout.width);
    height = static_cast<int32_t>(layout.height);
    return true;
}

}  // namespace

bool HasTiffSignature(const uint8_t* data, size_t size) {
    return size >= 4 &&
           ((std::memcmp(data, "II*\0", 4) == 0) || std::memcmp(data, "MM\0*", 4) == 0);
}

bool DecodeTiff(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
                int32_t& height, std::string* reason, const RasterLimits& limits) {
    width = 0;
    height = 0;
    if (Decode(data, size, pixels, width, height, limits, reason)) return true;
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

}  // namespace maskfile
