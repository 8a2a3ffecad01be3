// A minimal TIFF writer for tests: any directory of BYTE, SHORT and LONG fields over chunks of
// bytes the caller supplies, and uncompressed pictures of any photometric, sample size, sample
// count, ExtraSamples and SampleFormat (also ones our reader refuses). libtiff's tools turn its
// files into every compression and layout; the hostile-file tests bend its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tests::tiff {

enum FieldType : uint16_t { kByte = 1, kShort = 3, kLong = 4 };

struct Field {
    uint16_t tag;
    uint16_t type;
    std::vector<uint32_t> values;
};

// Header, IFD0 right after it (at offset 8, entries sorted by tag, no next directory), then the
// values that do not fit their entries, then the chunks one after the other. When `chunks` is
// not empty, StripOffsets and StripByteCounts (TileOffsets and TileByteCounts when `fields`
// hold TileWidth) pointing at them are added to the fields, unless the fields already hold them.
std::vector<uint8_t> LayOut(bool bigEndian, std::vector<Field> fields,
                            const std::vector<std::vector<uint8_t>>& chunks);

// Where LayOut puts the first entry's value: entries are 12 bytes from offset 10, a value
// 8 bytes into its entry.
constexpr size_t kFirstValueOffset = 18;

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t photometric = 1;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 1;
    uint16_t sampleFormat = 1;           // 1 unsigned, 2 signed, 3 IEEE float
    std::vector<uint16_t> extraSamples;  // written when not empty
    std::vector<uint16_t> colorMap;      // written when not empty (palettes)
    bool bigEndian = false;
    bool planar = false;  // one strip per sample (planar configuration 2)
    // Row by row, pixel by pixel, sample by sample: the sample's bits (for floats, the bit
    // pattern of the float). Rows are packed MSB first and start on a byte.
    std::vector<uint32_t> samples;
};

// The picture's fields (all but the strip's offset and byte count).
std::vector<Field> PictureFields(const Picture& picture);
// The picture's samples as uncompressed strips in its byte order: one, or one per sample.
std::vector<std::vector<uint8_t>> PackedSamples(const Picture& picture);
// The picture as an uncompressed file of one strip per plane.
std::vector<uint8_t> Write(const Picture& picture);

// The fields with each of `replaced` taking the place of the field with its tag, or joining them.
std::vector<Field> Replaced(std::vector<Field> fields, const std::vector<Field>& replaced);

// LZW codes packed MSB first, 9 bits each (enough for the few codes of a test chunk).
std::vector<uint8_t> PackLzwCodes9(const std::vector<uint32_t>& codes);
// The bytes in LZW literal codes: the clear code, one code per byte and, when `withEnd`, the end
// code. At most 252 bytes, so that every code stays 9 bits wide.
std::vector<uint8_t> LzwLiterals(const std::vector<uint8_t>& bytes, bool withEnd = true);

}  // namespace tests::tiff
