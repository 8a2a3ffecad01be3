#include "TiffFile.h"

#include <cmath>
#include <cstring>

#include "TiffCodecs.h"
#include "maskfile/MaskFile.h"

namespace maskfile {

namespace {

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
bool ReadIfd(const Bytes& bytes, uint32_t offset, Ifd& ifd) {
    if (offset > bytes.size || bytes.size - offset < 2) return false;
    const uint32_t entries = bytes.U16(bytes.data + offset);
    if ((bytes.size - offset - 2) / 12 < entries) return false;
    for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t* entry = bytes.data + offset + 2 + 12 * size_t(e);
        const int known = KnownTagIndex(bytes.U16(entry));
        if (known < 0) continue;
        Field field;
        field.present = true;
        field.type = bytes.U16(entry + 2);
        field.count = bytes.U32(entry + 4);
        const size_t typeSize = TypeSize(field.type);
        if (typeSize == 0 || field.count == 0) return false;
        if (field.count > bytes.size / typeSize) return false;
        const size_t length = typeSize * field.count;
        if (length <= 4) {
            field.values = entry + 8;
        } else {
            const uint32_t at = bytes.U32(entry + 8);
            if (at > bytes.size || length > bytes.size - at) return false;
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

bool ReadLayout(const Bytes& bytes, const Ifd& ifd, Layout& layout) {
    const Field& widthField = ifd[kImageWidth];
    const Field& heightField = ifd[kImageLength];
    if (!widthField.present || !heightField.present) return false;
    layout.width = Value(bytes, widthField, 0);
    layout.height = Value(bytes, heightField, 0);
    const uint32_t maxSide = static_cast<uint32_t>(kMaxRasterSide);
    if (layout.width < 1 || layout.width > maxSide || layout.height < 1 ||
        layout.height > maxSide) {
        return false;
    }

    if (!ifd[kPhotometric].present) return false;
    layout.photometric = Value(bytes, ifd[kPhotometric], 0);
    layout.samples = Scalar(bytes, ifd[kSamplesPerPixel], 1);
    uint32_t format = 0;
    if (!Uniform(bytes, ifd[kBitsPerSample], 1, layout.bits) ||
        !Uniform(bytes, ifd[kSampleFormat], 1, format)) {
        return false;
    }
    if (ifd[kBitsPerSample].present && ifd[kBitsPerSample].count > layout.samples) return false;
    if (Scalar(bytes, ifd[kFillOrder], 1) != 1) return false;

    // Sample kinds.
    if (format == 1) {
        if (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8 &&
            layout.bits != 16) {
            return false;
        }
    } else if (format == 3) {
        if (layout.bits != 32 ||
            (layout.photometric != kMinIsBlack && layout.photometric != kRgb)) {
            return false;
        }
    } else {
        return false;
    }

    // Colour model and the one optional extra sample.
    uint32_t colourSamples = 0;
    switch (layout.photometric) {
        case kMinIsWhite:
        case kMinIsBlack: colourSamples = 1; break;
        case kRgb: colourSamples = 3; break;
        case kPalette:
            colourSamples = 1;
            if (layout.samples != 1 || layout.bits > 8) return false;
            break;
        default: return false;
    }
    if (layout.samples != colourSamples && layout.samples != colourSamples + 1) return false;
    layout.hasExtraSample = layout.samples == colourSamples + 1;
    layout.extra =
        layout.hasExtraSample ? Scalar(bytes, ifd[kExtraSamples], kUnspecified) : kUnspecified;
    if (layout.extra > kUnassociatedAlpha) return false;
    if (layout.extra == kAssociatedAlpha && layout.photometric == kMinIsWhite) return false;

    if (layout.photometric == kPalette) {
        const Field& map = ifd[kColorMap];
        const uint32_t entries = 1u << layout.bits;
        if (!map.present || map.type != kShort || map.count != 3 * entries) return false;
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
    if (!predicting && layout.compression != 1 && layout.compression != 32773) return false;
    // Only the codecs that define a predictor apply one; the others ignore the tag.
    const uint32_t predictor = predicting ? Scalar(bytes, ifd[kPredictor], 1) : 1;
    if (predictor != 1 && predictor != 2) return false;
    layout.predictor = predictor == 2;
    if (layout.predictor && layout.bits != 8 && layout.bits != 16) return false;

    const uint32_t planarConfiguration = Scalar(bytes, ifd[kPlanarConfiguration], 1);
    if (planarConfiguration != 1 && planarConfiguration != 2) return false;
    layout.planar = planarConfiguration == 2 && layout.samples > 1;

    // Chunks: their number must be the one the sizes imply before any of them is looked at.
    if (ifd[kTileWidth].present || ifd[kTileLength].present) {
        if (!ifd[kTileWidth].present || !ifd[kTileLength].present) return false;
        layout.tiled = true;
        layout.chunkWidth = Value(bytes, ifd[kTileWidth], 0);
        layout.chunkRows = Value(bytes, ifd[kTileLength], 0);
        // Tiles larger than the picture (past the common 256) would only let a tiny file make us
        // allocate a huge tile.
        const auto fits = [](uint32_t tile, uint32_t side) {
            const uint32_t bound = side > 256 ? side + 15 : 256u + 15;
            return tile >= 1 && tile <= bound;
        };
        if (!fits(layout.chunkWidth, layout.width) || !fits(layout.chunkRows, layout.height)) {
            return false;
        }
        layout.offsets = ifd[kTileOffsets];
        layout.byteCounts = ifd[kTileByteCounts];
    } else {
        layout.tiled = false;
        layout.chunkWidth = layout.width;
        const uint32_t rowsPerStrip = Scalar(bytes, ifd[kRowsPerStrip], layout.height);
        if (rowsPerStrip == 0) return false;
        layout.chunkRows = rowsPerStrip < layout.height ? rowsPerStrip : layout.height;
        layout.offsets = ifd[kStripOffsets];
        layout.byteCounts = ifd[kStripByteCounts];
    }
    layout.across = CeilDiv(layout.width, layout.chunkWidth);
    layout.down = CeilDiv(layout.height, layout.chunkRows);
    const uint64_t chunks =
        uint64_t(layout.across) * layout.down * (layout.planar ? layout.samples : 1);
    const auto listsChunks = [chunks](const Field& field) {
        return field.present && (field.type == kShort || field.type == kLong) &&
               field.count == chunks;
    };
    return listsChunks(layout.offsets) && listsChunks(layout.byteCounts);
}

// Undoes horizontal differencing on one row of `values` samples spaced `stride` apart in
// interleaved order (every sample adds the one `stride` before it), at 8 or 16 bits.
void UndoPredictor(const Bytes& bytes, uint8_t* row, size_t values, uint32_t stride,
                   uint32_t bits) {
    if (bits == 8) {
        for (size_t i = stride; i < values; ++i)
            row[i] = static_cast<uint8_t>(row[i] + row[i - stride]);
        return;
    }
    for (size_t i = stride; i < values; ++i) {
        uint8_t* at = row + 2 * i;
        const uint16_t sum = static_cast<uint16_t>(bytes.U16(at) + bytes.U16(at - 2 * stride));
        at[bytes.little ? 0 : 1] = static_cast<uint8_t>(sum);
        at[bytes.little ? 1 : 0] = static_cast<uint8_t>(sum >> 8);
    }
}

uint8_t FloatTo8(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lroundf(value * 255.0f));
}

// The row's first `count` samples as 8-bit values. Indices of a palette are kept as they are;
// every other sample is scaled to 0..255.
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
                out[i] = FloatTo8(value);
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

// Decodes every chunk and places its samples, reduced to 8 bits, at their pixels' bytes
// (sample s of a pixel at byte s, planes one sample each). Every chunk's bytes are checked
// against the file, and against the output they must produce, before anything is allocated.
bool DecodeChunks(const Bytes& bytes, const Layout& layout, std::vector<uint8_t>& pixels) {
    const uint32_t chunkSamples = layout.planar ? 1 : layout.samples;
    const size_t rowValues = size_t(layout.chunkWidth) * chunkSamples;
    const size_t rowBytes = (rowValues * layout.bits + 7) / 8;
    const uint32_t chunkCount = layout.offsets.count;
    for (uint32_t index = 0; index < chunkCount; ++index) {
        const Chunk chunk = ChunkAt(bytes, layout, index);
        if (chunk.offset > bytes.size || chunk.byteCount > bytes.size - chunk.offset) return false;
        if (LargestOutput(layout.compression, chunk.byteCount) < uint64_t(chunk.rows) * rowBytes) {
            return false;
        }
    }

    ResizeForOverwrite(pixels, size_t(layout.width) * layout.height * 4);
    std::vector<uint8_t> decoded;
    if (layout.compression != 1) ResizeForOverwrite(decoded, layout.chunkRows * rowBytes);
    std::vector<uint8_t> reduced(rowValues);
    for (uint32_t index = 0; index < chunkCount; ++index) {
        const Chunk chunk = ChunkAt(bytes, layout, index);
        const uint8_t* source = bytes.data + chunk.offset;
        const size_t expected = size_t(chunk.rows) * rowBytes;
        const uint8_t* samples = source;  // uncompressed chunks are read in place
        if (layout.compression != 1) {
            bool complete = false;
            switch (layout.compression) {
                case 5:
                    complete = DecodeLzwChunk(source, chunk.byteCount, decoded.data(), expected);
                    break;
                case 32773:
                    complete =
                        DecodePackBitsChunk(source, chunk.byteCount, decoded.data(), expected);
                    break;
                default:
                    complete = InflateChunk(source, chunk.byteCount, decoded.data(), expected);
                    break;
            }
            if (!complete) return false;
            if (layout.predictor) {
                for (uint32_t r = 0; r < chunk.rows; ++r) {
                    UndoPredictor(bytes, decoded.data() + r * rowBytes, rowValues, chunkSamples,
                                  layout.bits);
                }
            }
            samples = decoded.data();
        }
        const uint32_t visibleRows =
            chunk.rows < layout.height - chunk.y0 ? chunk.rows : layout.height - chunk.y0;
        const uint32_t visibleColumns = layout.chunkWidth < layout.width - chunk.x0
                                            ? layout.chunkWidth
                                            : layout.width - chunk.x0;
        const size_t visibleValues = size_t(visibleColumns) * chunkSamples;
        for (uint32_t r = 0; r < visibleRows; ++r) {
            ReduceRow(bytes, layout, samples + r * rowBytes, visibleValues, reduced.data());
            uint8_t* out =
                pixels.data() + (size_t(chunk.y0 + r) * layout.width + chunk.x0) * 4 + chunk.plane;
            const uint8_t* in = reduced.data();
            for (uint32_t x = 0; x < visibleColumns; ++x, out += 4, in += chunkSamples) {
                for (uint32_t s = 0; s < chunkSamples; ++s) out[s] = in[s];
            }
        }
    }
    return true;
}

bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>& pixels, int32_t& width,
            int32_t& height, size_t maxBytes) {
    if (!HasTiffSignature(data, size) || size < 8) return false;
    const Bytes bytes{data, size, data[0] == 'I'};
    Ifd ifd;
    Layout layout;
    if (!ReadIfd(bytes, bytes.U32(data + 4), ifd) || !ReadLayout(bytes, ifd, layout)) return false;
    if (size_t(layout.width) * layout.height * 4 > maxBytes) return false;
    if (!DecodeChunks(bytes, layout, pixels)) return false;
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
                int32_t& height, size_t maxBytes) {
    width = 0;
    height = 0;
    if (Decode(data, size, pixels, width, height, maxBytes)) return true;
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

}  // namespace maskfile
