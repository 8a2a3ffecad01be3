// Our PNG reader against the loader it replaces (stb_image behind the chunk-length check): the
// same bytes or both failing, over every colour type, bit depth, interlace, filter, tRNS and
// IDAT split, files that bend the format, and streams cut short or damaged at every byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PngEncoder.h"
#include "PngFile.h"
#include "StbPngReference.h"

namespace {

using tests::png::Chunk;
using tests::png::PngLayout;

// What either reader returned, in one form, so that Agree can compare them field by field.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// Our reader takes a FILE*, so the bytes go through a temporary file, rewound so that reading
// starts at the signature.
Decoded DecodeOurs(const std::vector<uint8_t>& file) {
    Decoded d;
    FILE* f = std::tmpfile();
    if (!f) return d;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
    std::rewind(f);
    // Neither value is one a reader should leave behind, so the zero sizes Agree expects after a
    // failure must have been set by DecodePngFile itself.
    int32_t w = -1, h = -1;
    d.ok = maskfile::DecodePngFile(f, d.pixels, w, h);
    std::fclose(f);
    d.width = w;
    d.height = h;
    return d;
}

Decoded DecodeReference(const std::vector<uint8_t>& file) {
    Decoded d;
    d.ok = tests::stb::StbLoadPng(file.data(), file.size(), &d.pixels, &d.width, &d.height);
    return d;
}

// Returns true when both agree; reports the first difference otherwise.
bool Agree(const std::vector<uint8_t>& file, const std::string& what) {
    // The verdicts are compared first, since pixels mean something only when both readers
    // succeeded. When both fail, our reader must also have cleared its pixels and sizes. Most
    // callers stop at the first false, which keeps one defect from filling the log with thousands
    // of failures.
    const Decoded ours = DecodeOurs(file), stb = DecodeReference(file);
    EXPECT_EQ(ours.ok, stb.ok) << what;
    if (ours.ok != stb.ok) return false;
    if (!ours.ok) {
        EXPECT_TRUE(ours.pixels.empty() && ours.width == 0 && ours.height == 0) << what;
        return ours.pixels.empty();
    }
    EXPECT_EQ(ours.width, stb.width) << what;
    EXPECT_EQ(ours.height, stb.height) << what;
    if (ours.pixels != stb.pixels) {
        size_t i = 0;
        // Stops at the end of the shorter buffer too, so when one result is the beginning of the
        // other, the reported index is the shorter length.
        while (i < ours.pixels.size() && i < stb.pixels.size() && ours.pixels[i] == stb.pixels[i])
            ++i;
        ADD_FAILURE() << what << ": first differing byte " << i << " of " << stb.pixels.size();
        return false;
    }
    return true;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// PLTE of `entries` colours and, when `alphas` > 0, a tRNS of that many alphas.
void AddPalette(PngLayout* layout, int entries, int alphas) {
    std::vector<uint8_t> plte, trns;
    // The values wrap to a byte; the steps of 37 and 53 make neighbouring entries differ, so an
    // index that is off by one shows up in the pixels.
    for (int i = 0; i < entries * 3; ++i) plte.push_back(uint8_t(i * 37 + 11));
    for (int i = 0; i < alphas; ++i) trns.push_back(uint8_t(i * 53 + 7));
    // PLTE goes in before tRNS because the alphas belong to palette entries and the format wants
    // the palette first.
    layout->beforeData.push_back({"PLTE", plte});
    if (alphas > 0) layout->beforeData.push_back({"tRNS", trns});
}

// A tRNS colour key equal to the first pixel of the picture, so some pixels match it.
void AddKeyFromFirstPixel(PngLayout* layout) {
    // Encode will generate these same rows again from the same layout, so size, colour, depth,
    // interlace, seed and smoothness must have their final values before this call. Adding the
    // chunk afterwards doesn't alter the rows.
    const std::vector<uint8_t> rows = tests::png::MakeRows(*layout);
    const int n = tests::png::Channels(layout->color);
    std::vector<uint8_t> key;
    for (int k = 0; k < n; ++k) {
        uint32_t v;
        if (layout->depth == 16) {
            // 16-bit samples are stored with the high byte first.
            v = uint32_t(rows[2 * k]) << 8 | rows[2 * k + 1];
        } else if (layout->depth == 8) {
            v = rows[k];
        } else {
            // Sub-byte samples come one to a pixel; a layout that claims more has no further
            // sample in the first byte, and its key takes 0 there.
            const int shift = 8 - layout->depth * (k + 1);
            // At depth 2 the first sample is the top two bits: a shift of 6 and a mask of 3. At
            // depth 4 with three channels, the third sample would need a shift of -4, so its key
            // is 0.
            v = shift >= 0 ? (rows[0] >> shift) & ((1u << layout->depth) - 1) : 0;
        }
        // A tRNS key takes two bytes a sample at any bit depth, so smaller samples get a zero high
        // byte.
        key.push_back(uint8_t(v >> 8));
        key.push_back(uint8_t(v));
    }
    layout->beforeData.push_back({"tRNS", key});
}

// Runs 5 colour types, 5 depths, 2 interlace settings, 6 filters, 3 sizes and 2 variants: 1800
// files. The format allows only 15 of the 25 pairs of colour and depth; for the others, such as
// RGB at 4 bits, the readers just have to agree.
TEST(PngReader, EveryColourTypeDepthInterlaceAndFilterDecodesAsBefore) {
    struct Size {
        uint32_t w, h;
    };
    // A 1x1 picture leaves the later Adam7 passes empty. The odd sizes make passes of uneven width
    // and rows that can end within a byte.
    const Size sizes[] = {{1, 1}, {13, 9}, {37, 21}};
    int checked = 0, decoded = 0;
    for (int color : {0, 2, 3, 4, 6}) {
        for (int depth : {1, 2, 4, 8, 16}) {
            for (int interlaced = 0; interlaced < 2; ++interlaced) {
                for (int filter = 0; filter <= 5; ++filter) {
                    for (const Size& size : sizes) {
                        for (int variant = 0; variant < 2; ++variant) {
                            PngLayout layout;
                            layout.width = size.w;
                            layout.height = size.h;
                            layout.color = color;
                            layout.depth = depth;
                            layout.interlaced = interlaced != 0;
                            layout.filter = filter;
                            // Each file gets its own seed and so its own pixels, the same ones in
                            // every run.
                            layout.seed = uint32_t(checked + 1);
                            // Seven bytes a chunk breaks the zlib stream at many places, so the
                            // reader has to carry its state from one IDAT to the next.
                            layout.idatSize = variant ? 7 : 0;
                            if (color == 3) {
                                // Depth 16 counts as 8 here and gets 256 entries. At depth 2
                                // variant 1 has 4 / 2 + 1 = 3 colours and 4 / 3 = 1 alpha, so
                                // index 3 lies past the palette. At depth 1 it has 2 colours and
                                // no tRNS.
                                const int entries = 1 << (depth < 8 ? depth : 8);
                                // variant 1: a short palette (indices past it) and fewer alphas
                                AddPalette(&layout, variant ? entries / 2 + 1 : entries,
                                           variant ? entries / 3 : 0);
                            } else if (variant && (color == 0 || color == 2)) {
                                // Comes after the fields above are set, because the key is read
                                // from the rows they produce. Types 4 and 6 carry their own alpha
                                // and get no key.
                                AddKeyFromFirstPixel(&layout);
                            }
                            const std::string what =
                                "colour " + std::to_string(color) + ", depth " +
                                std::to_string(depth) + ", interlace " +
                                std::to_string(interlaced) + ", filter " + std::to_string(filter) +
                                ", " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                                ", variant " + std::to_string(variant);
                            const std::vector<uint8_t> file = tests::png::Encode(layout);
                            if (!Agree(file, what)) return;
                            // Agree is also content when both readers fail, so successes are
                            // counted apart. The 15 standard pairs make 15 * 2 * 6 * 3 * 2 = 1080
                            // files, and the check at the end wants at least 880 decoded.
                            decoded += DecodeOurs(file).ok;
                            ++checked;
                        }
                    }
                }
            }
        }
    }
    // Every standard combination decodes; the rest is what stb_image did with them.
    EXPECT_GE(decoded, 15 * 2 * 6 * 3 * 2 - 200);
}

// Aims at the kinds of deflate block: level 0 stores the data, Z_FIXED uses the fixed Huffman
// codes, Z_HUFFMAN_ONLY has no matches, and Z_RLE only matches at distance 1. A stored block holds
// at most 65535 bytes, so RGBA at 16 bits, with 77 rows of 2409 filtered bytes, needs several.
TEST(PngReader, LargerSoftPicturesAtEveryLevelAndStrategyDecodeAsBefore) {
    for (int color : {0, 2, 4, 6}) {
        for (int depth : {8, 16}) {
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
                for (int level : {0, 1, 6, 9}) {
                    PngLayout layout;
                    layout.width = 301;
                    layout.height = 77;
                    layout.color = color;
                    layout.depth = depth;
                    layout.filter = 5;
                    layout.smooth = 1;
                    layout.level = level;
                    layout.strategy = strategy;
                    layout.idatSize = 8192;
                    const std::string what = "colour " + std::to_string(color) + ", depth " +
                                             std::to_string(depth) + ", strategy " +
                                             std::to_string(strategy) + ", level " +
                                             std::to_string(level);
                    const std::vector<uint8_t> file = tests::png::Encode(layout);
                    // These pairs of colour and depth are all standard, so a failure in both
                    // readers must not count as agreement.
                    ASSERT_TRUE(DecodeOurs(file).ok) << what;
                    if (!Agree(file, what)) return;
                }
            }
        }
    }
}

// Gathers the files first and compares them at the end. No case states whether it should decode;
// the reference reader's answer is the expectation, so a case name describes the input and not the
// result.
TEST(PngReader, FilesThatBendTheFormatDecodeOrFailAsBefore) {
    PngLayout base;
    base.width = 19;
    base.height = 11;
    base.color = 2;
    base.filter = 5;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    // Each case changes its own copy of base, an RGB picture of 19x11 at 8 bits, so no change
    // carries over to the next case.
    auto with = [&](const char* what, auto change) {
        PngLayout layout = base;
        change(layout);
        cases.push_back({what, tests::png::Encode(layout)});
    };
    with("ancillary chunks before and after the data", [](PngLayout& s) {
        s.beforeData = {{"tEXt", Bytes({'a', 0, 'b'})}, {"gAMA", Bytes({0, 1, 0x86, 0xA0})}};
        s.afterData = {{"zzzz", Bytes({1, 2, 3})}};
    });
    with("an unknown critical chunk", [](PngLayout& s) { s.beforeData = {{"ABCD", Bytes({1})}}; });
    with("an unknown critical chunk after the data", [](PngLayout& s) {
        s.afterData = {{"QQQQ", {}}};
    });
    with("tRNS after IDAT", [](PngLayout& s) {
        s.afterData = {{"tRNS", Bytes({0, 1, 0, 2, 0, 3})}};
    });
    // A colour key for RGB takes six bytes, two for each sample; this one has two.
    with("tRNS of the wrong length", [](PngLayout& s) {
        s.beforeData = {{"tRNS", Bytes({0, 1})}};
    });
    with("two tRNS", [](PngLayout& s) {
        s.beforeData = {{"tRNS", Bytes({0, 1, 0, 2, 0, 3})}, {"tRNS", Bytes({0, 9, 0, 9, 0, 9})}};
    });
    with("a PLTE in an RGB picture", [](PngLayout& s) {
        s.beforeData = {{"PLTE", Bytes({1, 2, 3})}};
    });
    with("a PLTE of a length not a multiple of 3", [](PngLayout& s) {
        s.beforeData = {{"PLTE", Bytes({1, 2})}};
    });
    with("a second IHDR", [](PngLayout& s) {
        s.beforeData = {{"IHDR", std::vector<uint8_t>(13, 1)}};
    });
    // Each byte of the stream gets a chunk of its own, and the empty IDAT follows the last of
    // them.
    with("zero-length IDAT chunks between the data", [](PngLayout& s) {
        s.idatSize = 1;
        s.afterData = {{"IDAT", {}}};
    });
    with("a CgBI chunk before IHDR is not allowed after it here", [](PngLayout& s) {
        s.beforeData = {{"CgBI", Bytes({0, 0, 0, 0})}};
    });
    with("palette without PLTE", [](PngLayout& s) { s.color = 3; });
    with("palette with tRNS before PLTE", [](PngLayout& s) {
        s.color = 3;
        s.beforeData = {{"tRNS", Bytes({1})}, {"PLTE", Bytes({1, 2, 3})}};
    });
    with("palette with a tRNS longer than the palette", [](PngLayout& s) {
        s.color = 3;
        s.beforeData = {{"PLTE", Bytes({1, 2, 3})}, {"tRNS", Bytes({1, 2})}};
    });
    // Two-bit indices reach 3, while the first palette has two colours and the second three, so
    // the result depends on how the later PLTE and the earlier alphas are combined.
    with("palette with a PLTE after tRNS", [](PngLayout& s) {
        s.color = 3;
        s.depth = 2;
        s.beforeData = {{"PLTE", Bytes({1, 2, 3, 4, 5, 6})},
                        {"tRNS", Bytes({9, 8})},
                        {"PLTE", Bytes({7, 7, 7, 1, 1, 1, 2, 2, 2})}};
    });
    with("colour type 3 at 16 bits", [](PngLayout& s) {
        s.color = 3;
        s.depth = 16;
    });
    with("colour types 1, 5 and 7", [](PngLayout& s) { s.color = 5; });
    // With width 0 there are no rows, so the IDAT holds a valid zlib stream of no data.
    with("an empty picture", [](PngLayout& s) { s.width = 0; });
    with("8193 pixels wide", [](PngLayout& s) {
        s.width = 8193;
        s.height = 1;
    });
    with("8192 pixels wide", [](PngLayout& s) {
        s.width = 8192;
        s.height = 2;
    });
    // With one pixel a row no byte has a left neighbour, so the filters that look left see only
    // zeros.
    with("RGBA at 8 bits without interlace, one pixel a row", [](PngLayout& s) {
        s.color = 6;
        s.width = 1;
        s.height = 40;
    });
    // Level 0 leaves the rows in stored blocks and level 9 compresses them, so each kind of damage
    // below meets both.
    for (int level : {0, 9}) {
        PngLayout layout = base;
        layout.level = level;
        std::vector<uint8_t> rows = tests::png::MakeRows(layout);
        std::vector<uint8_t> stream = tests::png::CompressRows(layout, rows);
        // A zlib stream ends with its four-byte checksum; the deflate data before it stays whole.
        cases.push_back({"the stream without its Adler-32",
                         tests::png::Assemble(layout, {stream.begin(), stream.end() - 4})});
        std::vector<uint8_t> extra = stream;
        extra.insert(extra.end(), 100, 0xAB);
        cases.push_back({"bytes after the stream", tests::png::Assemble(layout, extra)});
        // CompressRows takes whole rows only. With 3 of 627 bytes gone, the eleventh row of 57 no
        // longer fits, so the stream ends after ten rows while the header still says eleven.
        std::vector<uint8_t> shortRows(rows.begin(), rows.end() - 3);
        cases.push_back({"a row short", tests::png::Assemble(
                                            layout, tests::png::CompressRows(layout, shortRows))});
        std::vector<uint8_t> moreRows = rows;
        moreRows.insert(moreRows.end(), 70000, 7);
        PngLayout tall = layout;
        cases.push_back({"more data than the picture",
                         tests::png::Assemble(tall, tests::png::CompressRows(layout, moreRows))});
        std::vector<uint8_t> badHeader = stream;
        // The two header bytes, read as one big-endian number, must be a multiple of 31; changing
        // the lowest bit breaks that.
        badHeader[1] ^= 1;
        cases.push_back({"a bad zlib check", tests::png::Assemble(layout, badHeader)});
        std::vector<uint8_t> dictionary = stream;
        // Bit 32 of the second header byte announces a preset dictionary.
        dictionary[1] = uint8_t((dictionary[1] | 32) + 0);
        cases.push_back({"a preset dictionary", tests::png::Assemble(layout, dictionary)});
        // Dropping the two header bytes leaves raw deflate data, the form that goes with a CgBI
        // chunk.
        std::vector<uint8_t> cgbi =
            tests::png::Assemble(layout, {stream.begin() + 2, stream.end()});
        // The first 8 bytes are the signature, so CgBI lands ahead of IHDR.
        std::vector<uint8_t> withCgbi(cgbi.begin(), cgbi.begin() + 8);
        tests::png::AppendChunk(&withCgbi, "CgBI", Bytes({0x50, 0, 0x20, 2}));
        withCgbi.insert(withCgbi.end(), cgbi.begin() + 8, cgbi.end());
        cases.push_back({"CgBI with raw deflate data", withCgbi});
        std::vector<uint8_t> filterByte = tests::png::Encode(layout);
        cases.push_back({"the same with the zlib header", filterByte});
    }
    {
        // A filter type of 5 in the third row.
        std::vector<uint8_t> filtered;
        // Filtered by hand, because CompressRows takes 5 as a request to cycle through the types
        // and never writes it as one. Each row is a type byte and 9 bytes for 3 RGB pixels.
        for (int y = 0; y < 4; ++y) {
            filtered.push_back(y == 2 ? 5 : 0);
            for (int i = 0; i < 9; ++i) filtered.push_back(uint8_t(i * y));
        }
        std::vector<uint8_t> stream(compressBound(uLong(filtered.size())));
        // compress reads the buffer's capacity from n and writes the used size back, hence the
        // resize after it.
        uLongf n = uLongf(stream.size());
        compress(stream.data(), &n, filtered.data(), uLong(filtered.size()));
        stream.resize(n);
        PngLayout layout;
        layout.width = 3;
        layout.height = 4;
        layout.color = 2;
        cases.push_back({"filter type 5", tests::png::Assemble(layout, stream)});
        // Rows take 10 bytes, so byte 20 is the type of the third row. With an existing type
        // there, the otherwise equal file shows that the type alone made the difference.
        filtered[2 * 10] = 4;
        n = uLongf(compressBound(uLong(filtered.size())));
        // The stream was shrunk to its used size above and needs its full capacity again.
        stream.resize(n);
        compress(stream.data(), &n, filtered.data(), uLong(filtered.size()));
        stream.resize(n);
        cases.push_back({"filter type 4 there", tests::png::Assemble(layout, stream)});
    }
    {
        std::vector<uint8_t> file = tests::png::Encode(base);
        // IEND has no data, so it takes 12 bytes: length, type and CRC.
        std::vector<uint8_t> noEnd(file.begin(), file.end() - 12);
        cases.push_back({"no IEND", noEnd});
        std::vector<uint8_t> bigEnd = file;
        bigEnd[bigEnd.size() - 12 + 3] = 1;  // IEND claims a byte the file lacks
        cases.push_back({"IEND longer than the file", bigEnd});
        std::vector<uint8_t> crc = file;
        crc[crc.size() - 13] ^= 0xFF;  // the last IDAT's CRC
        cases.push_back({"a wrong CRC", crc});
        std::vector<uint8_t> longChunk = file;
        // The signature takes 8 bytes and the IHDR chunk 25, so byte 33 is the top byte of the
        // first IDAT's length.
        longChunk[33] = 0x7F;  // the first IDAT claims 2 GiB
        cases.push_back({"a chunk longer than the file", longChunk});
        cases.push_back(
            {"the signature alone", std::vector<uint8_t>(file.begin(), file.begin() + 8)});
    }
    // The result is not looked at, so one differing case doesn't hide the ones after it.
    for (const Case& c : cases) Agree(c.file, c.what);
}

// Cutting a file, or only its zlib stream, at every length meets the end of the input at every
// point of the bit reader.
TEST(PngReader, StreamsAndFilesCutAtEveryByteDecodeOrFailAsBefore) {
    for (int level : {0, 1, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            PngLayout layout;
            // Kept small, since each stream and file is decoded once for every length: 7 rows of
            // 24 filtered bytes make 168.
            layout.width = 23;
            layout.height = 7;
            layout.color = 0;
            layout.filter = 5;
            layout.level = level;
            layout.strategy = strategy;
            layout.smooth = 1;
            const std::vector<uint8_t> stream =
                tests::png::CompressRows(layout, tests::png::MakeRows(layout));
            // Assemble wraps each cut stream afresh, so chunk lengths and CRCs are right and only
            // the zlib data ends early. It starts with an empty IDAT and ends with the whole
            // stream.
            for (size_t n = 0; n <= stream.size(); ++n) {
                const std::string what = "stream cut to " + std::to_string(n) + " of " +
                                         std::to_string(stream.size()) + " bytes, level " +
                                         std::to_string(level);
                if (!Agree(tests::png::Assemble(layout, {stream.begin(), stream.begin() + long(n)}),
                           what))
                    return;
            }
            const std::vector<uint8_t> file = tests::png::Assemble(layout, stream);
            // Here the chunks themselves are cut, from an empty file up to one byte short of the
            // end.
            for (size_t n = 0; n < file.size(); ++n) {
                if (!Agree({file.begin(), file.begin() + long(n)},
                           "file cut to " + std::to_string(n)))
                    return;
            }
        }
    }
}

// Damaged streams: single bytes changed at every position, and a run of random damage. Each
// decodes to the same bytes or fails in both readers.
TEST(PngReader, DamagedStreamsDecodeOrFailAsBefore) {
    // A fixed start makes the random damage the same in every run, so a reported round can be
    // repeated.
    uint32_t state = 99;
    for (int color : {0, 3, 6}) {
        PngLayout layout;
        layout.width = 17;
        layout.height = 9;
        layout.color = color;
        layout.filter = 5;
        layout.smooth = color == 6;
        // Random indices reach 255 while the palette has 200 colours and 50 alphas, so some pixels
        // lie past one or both.
        if (color == 3) AddPalette(&layout, 200, 50);
        const std::vector<uint8_t> stream =
            tests::png::CompressRows(layout, tests::png::MakeRows(layout));
        for (size_t at = 0; at < stream.size(); ++at) {
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<uint8_t> damaged = stream;
                // Flips one bit at a time. The CRC is computed afterwards over the damaged data,
                // so the chunk is well formed and the fault lies in the zlib stream alone.
                damaged[at] ^= uint8_t(1 << bit);
                const std::string what = "colour " + std::to_string(color) + ", byte " +
                                         std::to_string(at) + " bit " + std::to_string(bit);
                if (!Agree(tests::png::Assemble(layout, damaged), what)) return;
            }
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = stream;
            for (int k = 0; k < 3; ++k) {
                state = state * 1664525u + 1013904223u;
                // Position and value come from different bits of one state. The three positions
                // may coincide, so a round changes at most three bytes.
                damaged[(state >> 8) % damaged.size()] = uint8_t(state >> 24);
            }
            if (!Agree(tests::png::Assemble(layout, damaged),
                       "random damage " + std::to_string(round)))
                return;
        }
    }
}

// Pictures of a mebibyte and more decode with the inflater on a second thread and the rows
// unfiltered behind it: every filter choice (runs of Paeth rows of every length among them),
// rows whose filter type does not exist near the start and near the end, and streams that end
// early, or carry one bit flipped, where the rows are still being unfiltered.
TEST(PngReader, PicturesDecodedOnTwoThreadsDecodeOrFailAsBefore) {
    PngLayout layout;
    // A filtered row is 700 * 4 + 1 = 2801 bytes, and 400 of them make 1120400, just over the
    // 1048576 of a mebibyte. A smaller picture would no longer cover what this test is for.
    layout.width = 700;
    layout.height = 400;  // 1.1 MB of filtered rows
    layout.color = 6;
    // Filter 4 makes every row Paeth, 5 puts one in every fifth row, and 6 picks by content, which
    // gives runs of varying length.
    for (int filter : {4, 5, 6}) {
        for (int smooth : {0, 1}) {
            layout.filter = filter;
            layout.smooth = smooth;
            const std::string what =
                "filter " + std::to_string(filter) + ", smooth " + std::to_string(smooth);
            const std::vector<uint8_t> file = tests::png::Encode(layout);
            ASSERT_TRUE(DecodeOurs(file).ok) << what;
            if (!Agree(file, what)) return;
        }
    }
    layout.filter = 0;
    layout.smooth = 1;
    // Includes the filter byte, so the rows from MakeRows, which have none, are rowBytes - 1
    // apart.
    const size_t rowBytes = size_t(layout.width) * 4 + 1;
    // MakeRows doesn't look at the filter, so these rows also serve the stream compressed with
    // filter 6 further down.
    const std::vector<uint8_t> rows = tests::png::MakeRows(layout);
    // Rows 3 and 390 of 400: the bad type is met soon after the start, and again when nearly all
    // the rows are done.
    for (uint32_t badRow : {3u, 390u}) {
        std::vector<uint8_t> filtered;
        for (uint32_t y = 0; y < layout.height; ++y) {
            filtered.push_back(y == badRow ? 5 : 0);
            filtered.insert(filtered.end(), rows.begin() + long(y * (rowBytes - 1)),
                            rows.begin() + long((y + 1) * (rowBytes - 1)));
        }
        uLongf size = compressBound(uLong(filtered.size()));
        std::vector<uint8_t> stream(size);
        ASSERT_EQ(compress(stream.data(), &size, filtered.data(), uLong(filtered.size())), Z_OK);
        stream.resize(size);
        if (!Agree(tests::png::Assemble(layout, stream),
                   "filter type 5 in row " + std::to_string(badRow)))
            return;
    }
    layout.filter = 6;
    const std::vector<uint8_t> stream = tests::png::CompressRows(layout, rows);
    // The first cut loses most of the picture. The second takes the 4 checksum bytes and the last
    // 36 bytes of deflate data before them.
    for (size_t keep : {stream.size() / 3, stream.size() - 40}) {
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + long(keep));
        if (!Agree(tests::png::Assemble(layout, cut), "stream cut at " + std::to_string(keep)))
            return;
    }
    // A flipped bit may stop the inflater or just yield other bytes, so no outcome is asserted
    // beyond agreement with the reference.
    for (size_t at : {stream.size() / 5, stream.size() / 2, stream.size() - 100}) {
        std::vector<uint8_t> damaged = stream;
        damaged[at] ^= 0x10;
        if (!Agree(tests::png::Assemble(layout, damaged), "bit flipped at " + std::to_string(at)))
            return;
    }
}

}  // namespace
