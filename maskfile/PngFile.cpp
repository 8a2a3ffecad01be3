#include "PngFile.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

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

// Reads as stb_image reads a file: every byte past its end is zero.
class Reader {
public:
    explicit Reader(FILE* file) : file_(file) {}
    uint8_t Byte() {
        const int c = std::getc(file_);
        return c == EOF ? 0 : uint8_t(c);
    }
    uint32_t Be16() {
        const uint32_t high = Byte();
        return high << 8 | Byte();
    }
    uint32_t Be32() {
        const uint32_t high = Be16();
        return high << 16 | Be16();
    }
    bool Skip(uint32_t bytes) { return std::fseek(file_, long(bytes), SEEK_CUR) == 0; }
    bool Read(uint8_t* to, size_t bytes) { return std::fread(to, 1, bytes, file_) == bytes; }

private:
    FILE* file_;
};

// First look at the file, before anything is decoded: every chunk up to IEND must fit in what
// follows its header (a few hundred bytes must not be able to make the reader take gigabytes).
// Gives the IDAT bytes in all. The file position is restored.
bool ChunksFitFile(FILE* file, size_t* idatBytes) {
    const long start = std::ftell(file);
    if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, start, SEEK_SET) != 0) return false;
    uint8_t header[8];
    bool fits = true;
    *idatBytes = 0;
    if (std::fread(header, 1, 8, file) == 8 && std::memcmp(header, kSignature, 8) == 0) {
        long position = start + 8;
        // Each chunk: length (4 bytes, big-endian), type (4), data (length), checksum (4).
        while (std::fread(header, 1, 8, file) == 8) {
            const unsigned long length = static_cast<unsigned long>(header[0]) << 24 |
                                         static_cast<unsigned long>(header[1]) << 16 |
                                         static_cast<unsigned long>(header[2]) << 8 | header[3];
            position += 8;
            if (length > static_cast<unsigned long>(end - position)) {
                fits = false;
                break;
            }
            if (std::memcmp(header + 4, "IEND", 4) == 0) break;
            if (std::memcmp(header + 4, "IDAT", 4) == 0) *idatBytes += length;
            position += static_cast<long>(length) + 4;
            if (std::fseek(file, position, SEEK_SET) != 0) break;
        }
    }
    std::clearerr(file);
    return std::fseek(file, start, SEEK_SET) == 0 && fits;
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

// Decompresses, unfilters and converts the image data.
bool BuildImage(const Picture& p, const uint8_t* data, size_t size, std::vector<uint8_t>& pixels) {
    const Pass* passes = p.interlaced ? kAdam7 : &kWhole;
    const int passCount = p.interlaced ? 7 : 1;
    size_t needed = 0;
    for (int i = 0; i < passCount; ++i) {
        const uint32_t w = PassSide(p.width, passes[i].x0, passes[i].dx);
        const uint32_t h = PassSide(p.height, passes[i].y0, passes[i].dy);
        if (w == 0 || h == 0) continue;
        // Sub-byte colour rows longer than one byte a pixel are refused (stb_image unpacks them
        // in place, into room for one byte a pixel).
        if (p.depth < 8 && RowBytes(p, w) > w) return false;
        needed += (RowBytes(p, w) + 1) * h;
    }
    // Deflate writes at most 258 bytes for every two bits (a length code and a distance code of
    // one bit each), and stb_image's reader takes at most 32 zero bits past the input: data that
    // cannot fill the rows is refused before the rows take any memory.
    if (needed / 1032 > size + 8) return false;
    const inflater::Wrapper wrapper =
        p.rawDeflate ? inflater::Wrapper::kRaw : inflater::Wrapper::kZlib;
    const size_t bpp = p.depth < 8 ? 1 : size_t(p.channels) * size_t(p.depth / 8);
    const size_t imageBytes = size_t(p.width) * p.height * 4;

    if (!p.interlaced && p.depth == 8 && p.channels == 4) {
        // The rows are their own result: inflate into the pixels, then move each row down over
        // the filter-type bytes while unfiltering it.
        ResizeForOverwrite(pixels, needed);
        if (!InflateRgbaRows(data, size, wrapper, pixels.data(), needed, size_t(p.width) * 4,
                             p.height))
            return false;
        pixels.resize(imageBytes);
        return true;
    }

    std::unique_ptr<uint8_t[]> rows(new uint8_t[needed]);
    AdviseLargePages(rows.get(), needed);
    const inflater::Result r =
        inflater::Inflate(data, size, wrapper, rows.get(), needed, inflater::Excess::kDiscard);
    if (r.status != inflater::Status::kOk || r.total < needed) return false;
    ResizeForOverwrite(pixels, imageBytes);
    uint8_t* raw = rows.get();
    for (int i = 0; i < passCount; ++i) {
        const Pass& pass = passes[i];
        const uint32_t w = PassSide(p.width, pass.x0, pass.dx);
        const uint32_t h = PassSide(p.height, pass.y0, pass.dy);
        if (w == 0 || h == 0) continue;
        const size_t rowBytes = RowBytes(p, w);
        for (uint32_t y = 0; y < h; ++y, raw += rowBytes + 1) {
            if (raw[0] > 4) return false;
            Unfilter(raw[0], raw + 1, raw + 1, y ? raw + 1 - (rowBytes + 1) : nullptr, rowBytes,
                     bpp);
            uint8_t* out =
                pixels.data() + ((size_t(pass.y0) + size_t(y) * pass.dy) * p.width + pass.x0) * 4;
            ConvertRow(p, raw + 1, w, out, size_t(pass.dx) * 4);
        }
    }
    return true;
}

// The chunks in the order stb_image takes them, with the same rules; true at a sound IEND.
bool Decode(FILE* file, size_t idatBytes, std::vector<uint8_t>& pixels, int32_t& width,
            int32_t& height) {
    Reader in(file);
    uint8_t signature[8];
    if (!in.Read(signature, 8) || !IsPngSignature(signature)) return false;
    std::unique_ptr<Picture> p(new Picture);
    std::unique_ptr<uint8_t[]> idat;
    uint32_t idatSize = 0;
    bool first = true;
    uint32_t paletteSize = 0;
    for (;;) {
        const uint32_t length = in.Be32();
        const uint32_t type = in.Be32();
        if (type == ChunkType('I', 'H', 'D', 'R')) {
            if (!first || length != 13) return false;
            first = false;
            p->width = in.Be32();
            p->height = in.Be32();
            if (p->width == 0 || p->height == 0 || p->width > uint32_t(kMaxRasterSide) ||
                p->height > uint32_t(kMaxRasterSide))
                return false;
            p->depth = in.Byte();
            p->color = in.Byte();
            const int compression = in.Byte(), filter = in.Byte(), interlace = in.Byte();
            if (p->depth != 1 && p->depth != 2 && p->depth != 4 && p->depth != 8 && p->depth != 16)
                return false;
            if (p->color > 6 || (p->color == 3 && p->depth == 16)) return false;
            if (p->color != 3 && (p->color & 1)) return false;
            if (compression != 0 || filter != 0 || interlace > 1) return false;
            p->interlaced = interlace == 1;
            p->indexed = p->color == 3;
            p->channels = p->indexed ? 1 : (p->color & 2 ? 3 : 1) + (p->color & 4 ? 1 : 0);
        } else if (type == ChunkType('C', 'g', 'B', 'I')) {
            p->rawDeflate = true;
            if (!in.Skip(length)) return false;
        } else if (first) {
            return false;  // every other chunk must follow IHDR
        } else if (type == ChunkType('P', 'L', 'T', 'E')) {
            if (length > 256 * 3 || length % 3 != 0) return false;
            paletteSize = length / 3;
            for (uint32_t i = 0; i < paletteSize; ++i) {
                p->palette[i * 4 + 0] = in.Byte();
                p->palette[i * 4 + 1] = in.Byte();
                p->palette[i * 4 + 2] = in.Byte();
                p->palette[i * 4 + 3] = 255;
            }
        } else if (type == ChunkType('t', 'R', 'N', 'S')) {
            if (idatSize != 0) return false;
            if (p->indexed) {
                if (paletteSize == 0 || length > paletteSize) return false;
                for (uint32_t i = 0; i < length; ++i) p->palette[i * 4 + 3] = in.Byte();
            } else {
                if (!(p->channels & 1) || length != uint32_t(p->channels) * 2) return false;
                p->keyed = true;
                for (int k = 0; k < p->channels; ++k) {
                    const uint32_t key = in.Be16();
                    p->key16[k] = uint16_t(key);
                    p->key8[k] = uint8_t((key & 255) * kDepthScale[p->depth < 8 ? p->depth : 8]);
                }
            }
        } else if (type == ChunkType('I', 'D', 'A', 'T')) {
            if (p->indexed && paletteSize == 0) return false;
            if (int32_t(idatSize + length) < int32_t(idatSize)) return false;
            if (idatSize + size_t(length) > idatBytes) return false;  // the file changed under us
            if (!idat) idat.reset(new uint8_t[idatBytes ? idatBytes : 1]);
            if (!in.Read(idat.get() + idatSize, length)) return false;
            idatSize += length;
        } else if (type == ChunkType('I', 'E', 'N', 'D')) {
            if (idatSize == 0) return false;
            if (!BuildImage(*p, idat.get(), idatSize, pixels)) return false;
            width = int32_t(p->width);
            height = int32_t(p->height);
            return true;
        } else {
            if (!(type & (1u << 29))) return false;  // an unknown critical chunk
            if (!in.Skip(length)) return false;
        }
        in.Be32();  // the CRC, unchecked
    }
}

}  // namespace

bool IsPngSignature(const uint8_t* bytes) {
    return std::memcmp(bytes, kSignature, 8) == 0;
}

bool DecodePngFile(FILE* file, std::vector<uint8_t>& pixels, int32_t& width, int32_t& height) {
    size_t idatBytes = 0;
    if (ChunksFitFile(file, &idatBytes) && Decode(file, idatBytes, pixels, width, height))
        return true;
    pixels.clear();
    width = 0;
    height = 0;
    return false;
}

}  // namespace maskfile
