/*
 * Builds TIFF files in memory byte by byte. A picture becomes directory fields and packed strips
 * in two separate steps, so the fields can be altered before the layout joins them with the pixel
 * bytes. The layout reserves the whole directory, appends values too long for their entries, then
 * the chunks, and goes back to fill in each offset once its position is known. The LZW helpers
 * make chunk bytes and touch neither pictures nor fields.
 */
#include "TinyTiff.h"

#include <algorithm>

namespace tests::tiff {
namespace {

constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kTileWidth = 322;
constexpr uint16_t kTileOffsets = 324;
constexpr uint16_t kTileByteCounts = 325;

// Put overwrites bytes that must already exist; Append grows the buffer first.
struct Writer {
    bool bigEndian;
    std::vector<uint8_t> bytes;

    void Put(size_t at, uint32_t value, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            // 0x0102 in two bytes: big-endian shifts by 8, then 0, and gives 01 02; little-endian
            // gives 02 01. Bits beyond `size` bytes are dropped.
            const size_t shift = 8 * (bigEndian ? size - 1 - i : i);
            bytes[at + i] = static_cast<uint8_t>(value >> shift);
        }
    }
    void Append(uint32_t value, size_t size) {
        bytes.resize(bytes.size() + size);
        Put(bytes.size() - size, value, size);
    }
};

// Types other than BYTE and SHORT count as four bytes wide, unknown ones included.
size_t TypeSize(uint16_t type) {
    return type == kByte ? 1 : type == kShort ? 2 : 4;
}

bool Holds(const std::vector<Field>& fields, uint16_t tag) {
    return std::any_of(fields.begin(), fields.end(),
                       [tag](const Field& field) { return field.tag == tag; });
}

}  // namespace

std::vector<uint8_t> LayOut(bool bigEndian, std::vector<Field> fields,
                            const std::vector<std::vector<uint8_t>>& chunks) {
    const bool tiled = Holds(fields, kTileWidth);
    const uint16_t offsetsTag = tiled ? kTileOffsets : kStripOffsets;
    const uint16_t countsTag = tiled ? kTileByteCounts : kStripByteCounts;
    // Offsets supplied by the caller stand as given, and the chunks are then not appended.
    const bool placeChunks = !chunks.empty() && !Holds(fields, offsetsTag);
    if (placeChunks) {
        // The zeros reserve one LONG per chunk: where the chunks start depends on the size of
        // everything before them, this field included.
        fields.push_back({offsetsTag, kLong, std::vector<uint32_t>(chunks.size(), 0)});
        // Counts from the caller are kept even when they disagree with the chunks.
        if (!Holds(fields, countsTag)) {
            std::vector<uint32_t> counts;
            for (const auto& chunk : chunks) counts.push_back(static_cast<uint32_t>(chunk.size()));
            fields.push_back({countsTag, kLong, counts});
        }
    }
    // TIFF wants ascending tags, and the fields added above sit at the end. Fields that share a
    // tag may come out in either order.
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.tag < b.tag; });

    Writer out{bigEndian, {}};
    out.bytes =
        bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
    out.Append(8, 4);
    out.Append(static_cast<uint32_t>(fields.size()), 2);
    const size_t entries = out.bytes.size();
    // With 10 fields the entries run from 10 to 130 and the link ends at 134, where the first long
    // value goes.
    out.bytes.resize(entries + 12 * fields.size() + 4, 0);  // the last 4: no next directory
    size_t offsetsEntry = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        const size_t entry = entries + 12 * i;
        out.Put(entry, field.tag, 2);
        out.Put(entry + 2, field.type, 2);
        out.Put(entry + 4, static_cast<uint32_t>(field.values.size()), 4);
        const size_t size = TypeSize(field.type);
        size_t at = entry + 8;
        // Two SHORTs fill the entry's four value bytes; three need six, so the entry holds an
        // offset instead. Short values start at the first of the four bytes in both byte orders.
        if (size * field.values.size() > 4) {
            if (out.bytes.size() % 2 != 0) out.bytes.push_back(0);
            out.Put(entry + 8, static_cast<uint32_t>(out.bytes.size()), 4);
            at = out.bytes.size();
            out.bytes.resize(at + size * field.values.size());
        }
        // An index, not a pointer, because later appends can reallocate the buffer. It lies inside
        // the entry for one chunk and past the directory for more.
        if (field.tag == offsetsTag) offsetsEntry = at;
        for (size_t v = 0; v < field.values.size(); ++v) {
            out.Put(at + size * v, field.values[v], size);
        }
    }
    if (placeChunks) {
        for (size_t c = 0; c < chunks.size(); ++c) {
            // The current end is the chunk's start, so this must come before the insert.
            out.Put(offsetsEntry + 4 * c, static_cast<uint32_t>(out.bytes.size()), 4);
            out.bytes.insert(out.bytes.end(), chunks[c].begin(), chunks[c].end());
        }
    }
    return out.bytes;
}

std::vector<Field> PictureFields(const Picture& picture) {
    const uint32_t samples = picture.samplesPerPixel;
    std::vector<Field> fields = {
        {256, kLong, {picture.width}},
        {257, kLong, {picture.height}},
        {258, kShort, std::vector<uint32_t>(samples, picture.bitsPerSample)},
        {259, kShort, {1}},
        {262, kShort, {picture.photometric}},
        {277, kShort, {samples}},
        {278, kLong, {picture.height}},
        {284, kShort, {picture.planar ? 2u : 1u}},
        {339, kShort, std::vector<uint32_t>(samples, picture.sampleFormat)},
    };
    if (!picture.colorMap.empty()) {
        fields.push_back({320, kShort, {picture.colorMap.begin(), picture.colorMap.end()}});
    }
    if (!picture.extraSamples.empty()) {
        fields.push_back({338, kShort, {picture.extraSamples.begin(), picture.extraSamples.end()}});
    }
    return fields;
}

// `picture.samples` is interleaved even for planar pictures; each plane's strip picks its own
// sample out of every pixel.
std::vector<std::vector<uint8_t>> PackedSamples(const Picture& picture) {
    const size_t samples = picture.samplesPerPixel;
    const size_t planes = picture.planar ? samples : 1;
    const size_t perRow = size_t(picture.width) * samples / planes;
    const size_t bits = picture.bitsPerSample;
    // Rounded up to whole bytes: three 4-bit samples take two.
    const size_t rowBytes = (perRow * bits + 7) / 8;
    std::vector<std::vector<uint8_t>> strips;
    for (size_t plane = 0; plane < planes; ++plane) {
        Writer out{picture.bigEndian, std::vector<uint8_t>(rowBytes * picture.height, 0)};
        for (size_t y = 0; y < picture.height; ++y) {
            for (size_t i = 0; i < perRow; ++i) {
                const size_t pixel = picture.planar ? i : i / samples;
                const size_t sample = picture.planar ? plane : i % samples;
                const uint32_t value =
                    picture.samples[(y * picture.width + pixel) * samples + sample];
                const size_t bit = i * bits;
                if (bits < 8) {
                    // ORed into zeroed bytes, first sample highest: 4-bit samples shift by 4, then
                    // 0. This works for 1, 2 and 4 bits, which never straddle a byte, and a value
                    // too wide for its sample would spill into its neighbour.
                    out.bytes[y * rowBytes + bit / 8] |=
                        static_cast<uint8_t>(value << (8 - bits - bit % 8));
                } else {
                    out.Put(y * rowBytes + bit / 8, value, bits / 8);
                }
            }
        }
        strips.push_back(std::move(out.bytes));
    }
    return strips;
}

std::vector<uint8_t> Write(const Picture& picture) {
    return LayOut(picture.bigEndian, PictureFields(picture), PackedSamples(picture));
}

std::vector<Field> Replaced(std::vector<Field> fields, const std::vector<Field>& replaced) {
    for (const Field& field : replaced) {
        const auto same = std::find_if(fields.begin(), fields.end(),
                                       [&field](const Field& f) { return f.tag == field.tag; });
        if (same != fields.end()) {
            *same = field;
        } else {
            fields.push_back(field);
        }
    }
    return fields;
}

std::vector<uint8_t> PackLzwCodes9(const std::vector<uint32_t>& codes) {
    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int bits = 0;
    for (uint32_t code : codes) {
        // Codes must be below 512. Old bits shifted out at the top are already written, as at most
        // 16 are pending. Codes 256 and 65 become 80 10 40 in hex, the last byte padded with
        // zeros.
        buffer = (buffer << 9) | code;
        bits += 9;
        while (bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(buffer >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits > 0) bytes.push_back(static_cast<uint8_t>(buffer << (8 - bits)));
    return bytes;
}

std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& bytes, bool withEnd) {
    std::vector<uint32_t> codes = {256};
    codes.insert(codes.end(), bytes.begin(), bytes.end());
    if (withEnd) codes.push_back(257);
    return PackLzwCodes9(codes);
}

}  // namespace tests::tiff
