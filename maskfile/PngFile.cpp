#include "PngFile.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "LargeBuffer.h"
#include "PngUnfilter.h"
#include "Workers.h"
#include "inflater/Inflate.h"
#include "maskfile/MaskFile.h"

namespace maskfile {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t ChunkType(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
           uint32_t(uint8_t(d));
}

// Grey below 8 bits is scaled to 0..255 by these factors (index: bit depth).
constexpr uint8_t kDepthScale[9] = {0, 0xFF, 0x55, 0, 0x11, 0, 0, 0, 0x01};

// Every failure says why, for the log.
bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = "PNG: " + text;
    return false;
}

std::string TypeName(uint32_t type) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char(type >> shift);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

// Reads as stb_image reads a file: every byte past its end is zero. A block at a time, so that
// walking a million chunks costs no more than reading their bytes.
class Reader {
public:
    explicit Reader(FILE* file) : file_(file) {}
    uint8_t Byte() {
        if (at_ == end_ && !Refill()) {
            ended_ = true;
            return 0;
        }
        return block_[at_++];
    }
    // True once a byte past the end of the file was asked for.
    bool Ended() const { return ended_; }
    uint32_t Be16() {
        const uint32_t high = Byte();
        return high << 8 | Byte();
    }
    uint32_t Be32() {
        const uint32_t high = Be16();
        return high << 16 | Be16();
    }
    // Skips `bytes` in the block where it can, by seeking past it otherwise.
    bool Skip(uint32_t bytes) {
        if (bytes <= end_ - at_) {
            at_ += bytes;
            return true;
        }
        const long beyond = long(bytes - (end_ - at_));
        at_ = end_ = 0;
        return std::fseek(file_, beyond, SEEK_CUR) == 0;
    }
    // True when all `bytes` were there. What the block does not hold comes through it, or
    // straight from the file when it is a block or more.
    bool Read(uint8_t* to, size_t bytes) {
        for (;;) {
            const size_t buffered = bytes < end_ - at_ ? bytes : end_ - at_;
            std::memcpy(to, block_.get() + at_, buffered);
            at_ += buffered;
            to += buffered;
            bytes -= buffered;
            if (bytes == 0) return true;
            if (bytes >= kBlock) return std::fread(to, 1, bytes, file_) == bytes;
            if (!Refill()) return false;
        }
    }

private:
    bool Refill() {
        at_ = 0;
        end_ = std::fread(block_.get(), 1, kBlock, file_);
        return end_ > 0;
    }

    static constexpr size_t kBlock = 65536;
    FILE* file_;
    std::unique_ptr<uint8_t[]> block_{new uint8_t[kBlock]};
    size_t at_ = 0, end_ = 0;
    bool ended_ = false;
};

// First look at the file, before anything is decoded: every chunk up to IEND must fit in what
// follows its header (a few hundred bytes must not be able to make the reader take gigabytes).
// Gives the IDAT bytes in all. The file position is restored.
bool ChunksFitFile(FILE* file, size_t* idatBytes, std::string* reason) {
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return Fail(reason, "cannot be read");
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start, SEEK_SET) != 0) return Fail(reason, "cannot be read");
    Reader in(file);
    uint8_t header[8];
    bool fits = true;
    *idatBytes = 0;
    if (in.Read(header, 8) && std::memcmp(header, kSignature, 8) == 0) {
        long position = start + 8;
        // Each chunk: length (4 bytes, big-endian), type (4), data (length), checksum (4).
        for (uint32_t index = 0; in.Read(header, 8); ++index) {
            if (index == kMaxPngChunks) {
                fits = Fail(reason, "more than " + std::to_string(kMaxPngChunks) +
                                        " chunks before IEND, the limit");
                break;
            }
            const unsigned long length = static_cast<unsigned long>(header[0]) << 24 |
                                         static_cast<unsigned long>(header[1]) << 16 |
                                         static_cast<unsigned long>(header[2]) << 8 | header[3];
            position += 8;
            if (length > static_cast<unsigned long>(end - position)) {
                fits = Fail(reason, "chunk " + std::to_string(index) + " (" +
                                        TypeName(uint32_t(header[4]) << 24 | header[5] << 16 |
                                                 header[6] << 8 | header[7]) +
                                        ") of " + std::to_string(length) +
                                        " bytes runs past the end of the file");
                break;
            }
            if (std::memcmp(header + 4, "IEND", 4) == 0) break;
            if (std::memcmp(header + 4, "IDAT", 4) == 0) *idatBytes += length;
            position += static_cast<long>(length) + 4;
            if (!in.Skip(uint32_t(length) + 4)) break;
        }
    }
    std::clearerr(file);
    if (std::fseek(file, start, SEEK_SET) != 0) return Fail(reason, "cannot be read");
    return fits;
}

// What the chunks before IEND said about the picture.
struct Picture {
    uint32_t width = 0, height = 0;
    int depth = 0, color = 0;
    bool interlaced = false;
    bool rawDeflate = false;  // CgBI files: no zlib header
    int channels = 0;         // samples a pixel in the rows (1 for palette indices)
    bool indexed = false;
    uint8_t palette[256 * 4] = {};  // RGBA; entries past the palette read as 0, 0, 0, 0
    bool keyed = false;             // a tRNS colour key for grey or RGB
    uint8_t key8[3] = {};
    uint16_t key16[3] = {};
};

struct Pass {
    uint32_t x0, y0, dx, dy;
};
constexpr Pass kWhole = {0, 0, 1, 1};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t PassSide(uint32_t side, uint32_t origin, uint32_t step) {
    return (side - origin + step - 1) / step;
}
size_t RowBytes(const Picture& p, uint32_t w) {
    return (size_t(p.channels) * w * size_t(p.depth) + 7) >> 3;
}

// One unfiltered row of `w` pixels to straight RGBA, `step` bytes from one output pixel to the
// next, as stb_image converts them.
void ConvertRow(const Picture& p, const uint8_t* row, uint32_t w, uint8_t* out, size_t step) {
    const int n = p.channels;
    if (p.depth == 8 && !p.indexed) {
        for (uint32_t i = 0; i < w; ++i, row += n, out += step) {
            if (n == 4) {
                std::memcpy(out, row, 4);
            } else if (n == 3) {
                const bool clear =
                    p.keyed && row[0] == p.key8[0] && row[1] == p.key8[1] && row[2] == p.key8[2];
                out[0] = row[0], out[1] = row[1], out[2] = row[2], out[3] = clear ? 0 : 255;
            } else {
                const uint8_t alpha = n == 2 ? row[1] : (p.keyed && row[0] == p.key8[0]) ? 0 : 255;
                out[0] = out[1] = out[2] = row[0], out[3] = alpha;
            }
        }
        return;
    }
    if (p.depth == 8) {
        for (uint32_t i = 0; i < w; ++i, out += step)
            std::memcpy(out, p.palette + size_t(row[i]) * 4, 4);
        return;
    }
    const uint8_t scale = (p.color == 0) ? kDepthScale[p.depth < 8 ? p.depth : 8] : 1;
    const unsigned mask = (1u << p.depth) - 1;
    size_t s = 0;  // sample index along the row
    for (uint32_t i = 0; i < w; ++i, out += step) {
        uint32_t v[4] = {};
        bool clear = p.keyed;
        for (int k = 0; k < n; ++k, ++s) {
            if (p.depth == 16) {
                const uint32_t full = uint32_t(row[2 * s]) << 8 | row[2 * s + 1];
                clear = clear && (k >= 3 || full == p.key16[k]);
                v[k] = full >> 8;
            } else {
                const size_t bit = s * size_t(p.depth);
                const unsigned sample = (row[bit >> 3] >> (8 - p.depth - int(bit & 7))) & mask;
                v[k] = uint8_t(sample * scale);
                clear = clear && (k >= 3 || v[k] == p.key8[k]);
            }
        }
        if (p.indexed) {
            std::memcpy(out, p.palette + size_t(v[0]) * 4, 4);
        } else if (n >= 3) {
            out[0] = uint8_t(v[0]), out[1] = uint8_t(v[1]), out[2] = uint8_t(v[2]);
            out[3] = n == 4 ? uint8_t(v[3]) : clear ? 0 : 255;
        } else {
            out[0] = out[1] = out[2] = uint8_t(v[0]);
            out[3] = n == 2 ? uint8_t(v[1]) : clear ? 0 : 255;
        }
    }
}

// Unfilters 8-bit RGBA rows from row `y` on, as far as their filtered bytes lie below `ready`,
// moving each row down over the filter-type bytes (`base` holds the filtered rows, each one byte
// longer than the `rowBytes` of a pixel row). `y` becomes the first row not done. False at a
// filter type that does not exist. Up and Paeth rows (below the first row, which has no row
// above) go in groups of up to kMaxRowsSideBySide with two to kMaxPaethSideBySide Paeth rows; the
// rows after the first of a group wait in `lines` (allocated on first use; std::bad_alloc
// propagates) until the group is done, as their places still hold filtered bytes of the group.
bool UnfilterRgbaRows(uint8_t* base, size_t rowBytes, uint32_t height, size_t ready, uint32_t& y,
                      std::unique_ptr<uint8_t[]>& lines) {
    const size_t available = ready / (rowBytes + 1);  // rows whose filtered bytes are all there
    const uint32_t end = available < height ? uint32_t(available) : height;
    while (y < end) {
        const uint8_t* raw = base + y * (rowBytes + 1);
        if (raw[0] > 4) return false;
        uint8_t* row = base + y * rowBytes;
        uint8_t types[kMaxRowsSideBySide];
        int count = 0, paeth = 0;
        while (y > 0 && count < kMaxRowsSideBySide && y + uint32_t(count) < end) {
            const uint8_t type = raw[size_t(count) * (rowBytes + 1)];
            if (type != 2 && (type != 4 || paeth == kMaxPaethSideBySide)) break;
            paeth += type == 4;
            types[count++] = type;
        }
        if (paeth >= 2) {
            if (!lines) lines.reset(new uint8_t[(kMaxRowsSideBySide - 1) * rowBytes]);
            const uint8_t* raws[kMaxRowsSideBySide];
            uint8_t* rows[kMaxRowsSideBySide] = {row};
            for (int k = 0; k < count; ++k) raws[k] = raw + size_t(k) * (rowBytes + 1) + 1;
            for (int k = 1; k < count; ++k) rows[k] = lines.get() + size_t(k - 1) * rowBytes;
            UnfilterUpPaethRows(count, types, raws, rows, row - rowBytes, rowBytes);
            // Each copy lands over filtered bytes of the group that are used up.
            for (int k = 1; k < count; ++k) std::memcpy(row + k * rowBytes, rows[k], rowBytes);
            y += uint32_t(count);
            continue;
        }
        Unfilter(raw[0], raw + 1, row, y ? row - rowBytes : nullptr, rowBytes, 4);
        ++y;
    }
    return true;
}

// Inflates 8-bit RGBA rows into `base` (`needed` bytes) and unfilters them in place. Where the
// picture is large and there is a second core, the inflater runs on a helper thread and this
// thread unfilters each row as soon as the inflater is done with its bytes: the two take about
// as long as each other, so the decode takes about as long as the slower of them.
bool InflateRgbaRows(const uint8_t* data, size_t size, inflater::Wrapper wrapper, uint8_t* base,
                     size_t needed, size_t rowBytes, uint32_t height) {
    std::unique_ptr<uint8_t[]> lines;
    uint32_t y = 0;
    if (detail::WorkerCount() >= 2 && needed >= detail::kThreadingMinBytes) {
        inflater::Progress progress;
        inflater::Result r;
        std::thread helper;
        try {
            helper = std::thread([&] {
                r = inflater::Inflate(data, size, wrapper, base, needed, inflater::Excess::kDiscard,
                                      &progress);
            });
        } catch (const std::exception&) {
            // No helper: decode on this thread alone, below.
        }
        if (helper.joinable()) {
            struct Join {
                std::thread& thread;
                ~Join() {
                    if (thread.joinable()) thread.join();
                }
            } join{helper};
            bool rowsOk = true;
            for (;;) {
                // `finished` first: once it is seen, `settled` holds the final count.
                const bool finished = progress.finished.load(std::memory_order_acquire);
                const size_t ready = progress.settled.load(std::memory_order_acquire);
                const uint32_t before = y;
                if (!UnfilterRgbaRows(base, rowBytes, height, ready, y, lines)) {
                    rowsOk = false;
                    break;
                }
                if (finished || y == height) break;
                if (y == before) std::this_thread::yield();
            }
            helper.join();
            return rowsOk && r.status == inflater::Status::kOk && r.total >= needed && y == height;
        }
    }
    const inflater::Result r =
        inflater::Inflate(data, size, wrapper, base, needed, inflater::Excess::kDiscard);
    if (r.status != inflater::Status::kOk || r.total < needed) return false;
    return UnfilterRgbaRows(base, rowBytes, height, needed, y, lines);
}

// The bytes of the rows the inflater must give (a filter-type byte before each row of each
// pass), or 0 for sub-byte colour rows longer than one byte a pixel, which are refused
// (stb_image unpacks them in place, into room for one byte a pixel).
size_t RowsBytes(const Picture& p) {
    const Pass* passes = p.interlaced ? kAdam7 : &kWhole;
    const int passCount = p.interlaced ? 7 : 1;
    size_t needed = 0;
    for (int i = 0; i < passCount; ++i) {
        const uint32_t w = PassSide(p.width, passes[i].x0, passes[i].dx);
        const uint32_t h = PassSide(p.height, passes[i].y0, passes[i].dy);
        if (w == 0 || h == 0) continue;
        if (p.depth < 8 && RowBytes(p, w) > w) return 0;
        needed += (RowBytes(p, w) + 1) * h;
    }
    return needed;
}

// Takes the rows from the inflater as they come, pass after pass, and unfilters and converts
// each one as soon as it is whole: two rows of memory however large the picture.
class PassRows final : public inflater::Sink {
public:
    PassRows(const Picture& p, uint8_t* pixels) : p_(p), pixels_(pixels) {
        passes_ = p.interlaced ? kAdam7 : &kWhole;
        passCount_ = p.interlaced ? 7 : 1;
        bpp_ = p.depth < 8 ? 1 : size_t(p.channels) * size_t(p.depth / 8);
        const size_t longest = RowBytes(p, p.width) + 1;
        rows_.reset(new uint8_t[2 * longest]);
        row_ = rows_.get();
        prior_ = row_ + longest;
        StartPass();
    }

    bool Take(const uint8_t* data, size_t count) override {
        while (count > 0) {
            if (pass_ == passCount_) return true;  // past the rows: the inflater keeps counting
            const size_t n = count < rowBytes_ + 1 - have_ ? count : rowBytes_ + 1 - have_;
            std::memcpy(row_ + have_, data, n);
            have_ += n;
            data += n;
            count -= n;
            if (have_ == rowBytes_ + 1 && !FinishRow()) return badFilter_ = true, false;
        }
        return true;
    }

    bool badFilter() const { return badFilter_; }

private:
    // Skips the passes an image too small for them leaves empty.
    void StartPass() {
        for (; pass_ < passCount_; ++pass_) {
            w_ = PassSide(p_.width, passes_[pass_].x0, passes_[pass_].dx);
            h_ = PassSide(p_.height, passes_[pass_].y0, passes_[pass_].dy);
            if (w_ != 0 && h_ != 0) break;
        }
        rowBytes_ = pass_ < passCount_ ? RowBytes(p_, w_) : 0;
        y_ = 0;
        have_ = 0;
    }

    bool FinishRow() {
        if (row_[0] > 4) return false;
        Unfilter(row_[0], row_ + 1, row_ + 1, y_ ? prior_ + 1 : nullptr, rowBytes_, bpp_);
        const Pass& pass = passes_[pass_];
        uint8_t* out =
            pixels_ + ((size_t(pass.y0) + size_t(y_) * pass.dy) * p_.width + pass.x0) * 4;
        ConvertRow(p_, row_ + 1, w_, out, size_t(pass.dx) * 4);
        std::swap(row_, prior_);
        have_ = 0;
        if (++y_ == h_) {
            ++pass_;
            StartPass();
        }
        return true;
    }

    const Picture& p_;
    uint8_t* pixels_;
    const Pass* passes_;
    int passCount_;
    size_t bpp_;
    std::unique_ptr<uint8_t[]> rows_;
    uint8_t* row_;    // the row being filled, its filter-type byte first
    uint8_t* prior_;  // the row above it, unfiltered
    int pass_ = 0;
    uint32_t w_ = 0, h_ = 0, y_ = 0;
    size_t rowBytes_ = 0, have_ = 0;
    bool badFilter_ = false;
};

// The first 64 KiB of the rows must inflate before the picture takes its memory: a stream that
// fails in them fails into any buffer (the decoder meets the same bytes in the same state up to
// there), and a file of a few hundred bytes must not make us take a quarter of a GiB only to find
// that out. Smaller pictures go straight on.
bool FirstRowsInflate(const uint8_t* data, size_t size, inflater::Wrapper wrapper, size_t needed) {
    constexpr size_t kProbe = 65536;
    if (needed <= kProbe) return true;
    std::unique_ptr<uint8_t[]> rows(new uint8_t[kProbe]);
    const inflater::Result r =
        inflater::Inflate(data, size, wrapper, rows.get(), kProbe, inflater::Excess::kFail);
    return r.status == inflater::Status::kOutputFull;
}

// Decompresses, unfilters and converts the image data; `needed` is RowsBytes(p).
bool BuildImage(const Picture& p, size_t needed, const uint8_t* data, size_t size,
                std::vector<uint8_t>& pixels, std::string* reason) {
    // Deflate writes at most 258 bytes for every two bits (a length code and a distance code of
    // one bit each), and stb_image's reader takes at most 32 zero bits past the input: data that
    // cannot fill the rows is refused before the rows take any memory.
    if (needed / 1032 > size + 8) {
        return Fail(reason, "the image data of " + std::to_string(size) +
                                " bytes cannot fill the rows' " + std::to_string(needed));
    }
    const inflater::Wrapper wrapper =
        p.rawDeflate ? inflater::Wrapper::kRaw : inflater::Wrapper::kZlib;
    const size_t imageBytes = size_t(p.width) * p.height * 4;
    if (!FirstRowsInflate(data, size, wrapper, needed)) {
        return Fail(reason, "the image data does not inflate");
    }

    if (!p.interlaced && p.depth == 8 && p.channels == 4) {
        // The rows are their own result: inflate into the pixels, then move each row down over
        // the filter-type bytes while unfiltering it.
        ResizeForOverwrite(pixels, needed);
        if (!InflateRgbaRows(data, size, wrapper, pixels.data(), needed, size_t(p.width) * 4,
                             p.height))
            return Fail(reason, "the image data is damaged or ends before the rows are whole");
        pixels.resize(imageBytes);
        return true;
    }

    ResizeForOverwrite(pixels, imageBytes);
    PassRows rows(p, pixels.data());
    const inflater::Result r =
        inflater::InflateToSink(data, size, wrapper, rows, needed, inflater::Excess::kDiscard);
    if (rows.badFilter()) return Fail(reason, "a row has a filter type past 4");
    if (r.status == inflater::Status::kNoMemory) return Fail(reason, "out of memory");
    if (r.status != inflater::Status::kOk) return Fail(reason, "the image data does not inflate");
    if (r.total < needed) return Fail(reason, "the image data ends before the rows are whole");
    return true;
}

// The chunks in the order stb_image takes them, with the same rules; true at a sound IEND.
bool Decode(FILE* file, size_t idatBytes, const RasterLimits& limits, std::vector<uint8_t>& pixels,
            int32_t& width, int32_t& height, std::string* reason) {
    Reader in(file);
    uint8_t signature[8];
    if (!in.Read(signature, 8) || !IsPngSignature(signature)) return Fail(reason, "no signature");
    std::unique_ptr<Picture> p(new Picture);
    std::unique_ptr<uint8_t[]> idat;
    uint32_t idatSize = 0;
    size_t needed = 0;
    bool first = true;
    uint32_t paletteSize = 0;
    for (;;) {
        const uint32_t length = in.Be32();
        const uint32_t type = in.Be32();
        if (type == ChunkType('I', 'H', 'D', 'R')) {
            if (!first || length != 13) return Fail(reason, "a second or misshapen IHDR chunk");
            first = false;
            p->width = in.Be32();
            p->height = in.Be32();
            if (p->width == 0 || p->height == 0 || p->width > uint32_t(kMaxRasterSide) ||
                p->height > uint32_t(kMaxRasterSide)) {
                return Fail(reason, "picture of " + std::to_string(p->width) + " x " +
                                        std::to_string(p->height) +
                                        " pixels, outside 1 to 8192 a side");
            }
            if (uint64_t(p->width) * p->height > limits.maxPixels) {
                return Fail(reason, "picture of " + std::to_string(p->width) + " x " +
                                        std::to_string(p->height) +
                                        " pixels, more than the limit of " +
                                        std::to_string(limits.maxPixels) + " pixels");
            }
            p->depth = in.Byte();
            p->color = in.Byte();
            const int compression = in.Byte(), filter = in.Byte(), interlace = in.Byte();
            if ((p->depth != 1 && p->depth != 2 && p->depth != 4 && p->depth != 8 &&
                 p->depth != 16) ||
                p->color > 6 || (p->color == 3 && p->depth == 16) ||
                (p->color != 3 && (p->color & 1))) {
                return Fail(reason, "colour type " + std::to_string(p->color) + " at " +
                                        std::to_string(p->depth) + " bits is not read");
            }
            if (compression != 0 || filter != 0 || interlace > 1)
                return Fail(reason, "unknown compression, filter or interlace method");
            p->interlaced = interlace == 1;
            p->indexed = p->color == 3;
            p->channels = p->indexed ? 1 : (p->color & 2 ? 3 : 1) + (p->color & 4 ? 1 : 0);
        } else if (type == ChunkType('C', 'g', 'B', 'I')) {
            p->rawDeflate = true;
            if (!in.Skip(length)) return Fail(reason, "cannot be read");
        } else if (first) {
            return Fail(reason, TypeName(type) + " chunk before the IHDR chunk");
        } else if (type == ChunkType('P', 'L', 'T', 'E')) {
            if (length > 256 * 3 || length % 3 != 0) return Fail(reason, "misshapen palette");
            paletteSize = length / 3;
            for (uint32_t i = 0; i < paletteSize; ++i) {
                p->palette[i * 4 + 0] = in.Byte();
                p->palette[i * 4 + 1] = in.Byte();
                p->palette[i * 4 + 2] = in.Byte();
                p->palette[i * 4 + 3] = 255;
            }
        } else if (type == ChunkType('t', 'R', 'N', 'S')) {
            if (idatSize != 0) return Fail(reason, "tRNS chunk after the image data");
            if (p->indexed) {
                if (paletteSize == 0 || length > paletteSize)
                    return Fail(reason, "tRNS chunk does not fit the palette");
                for (uint32_t i = 0; i < length; ++i) p->palette[i * 4 + 3] = in.Byte();
            } else {
                if (!(p->channels & 1) || length != uint32_t(p->channels) * 2)
                    return Fail(reason, "tRNS chunk does not fit the colour type");
                p->keyed = true;
                for (int k = 0; k < p->channels; ++k) {
                    const uint32_t key = in.Be16();
                    p->key16[k] = uint16_t(key);
                    p->key8[k] = uint8_t((key & 255) * kDepthScale[p->depth < 8 ? p->depth : 8]);
                }
            }
        } else if (type == ChunkType('I', 'D', 'A', 'T')) {
            if (p->indexed && paletteSize == 0) return Fail(reason, "no palette before IDAT");
            if (int32_t(idatSize + length) < int32_t(idatSize))
                return Fail(reason, "image data past 2 GiB");
            if (idatSize + size_t(length) > idatBytes) return Fail(reason, "the file changed");
            if (!idat) {
                needed = RowsBytes(*p);
                if (needed == 0) return Fail(reason, "sub-byte colour rows are not read");
                const size_t most = needed + needed / 8 + kPngDataRoomBytes;
                if (idatBytes > most) {
                    return Fail(reason, "image data of " + std::to_string(idatBytes) +
                                            " bytes, more than the " + std::to_string(most) +
                                            " its rows can need");
                }
                idat.reset(new uint8_t[idatBytes ? idatBytes : 1]);
            }
            if (!in.Read(idat.get() + idatSize, length)) return Fail(reason, "truncated chunk");
            idatSize += length;
        } else if (type == ChunkType('I', 'E', 'N', 'D')) {
            if (idatSize == 0) return Fail(reason, "no image data before IEND");
            if (!BuildImage(*p, needed, idat.get(), idatSize, pixels, reason)) return false;
            width = int32_t(p->width);
            height = int32_t(p->height);
            return true;
        } else {
            if (in.Ended()) return Fail(reason, "the file ends before the IEND chunk");
            if (!(type & (1u << 29)))
                return Fail(reason, "unknown critical chunk " + TypeName(type));
            if (!in.Skip(length)) return Fail(reason, "cannot be read");
        }
        in.Be32();  // the CRC, unchecked
    }
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes) {
    return std::memcmp(bytes, kSignature, 8) == 0;
}

bool DecodePngFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height,
                   const RasterLimits& limits, std::string* reason) {
    size_t idatBytes = 0;
    if (ChunksFitFile(file, &idatBytes, reason) &&
        Decode(file, idatBytes, limits, pixels, width, height, reason))
        return true;
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

}  // namespace maskfile
