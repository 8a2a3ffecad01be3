#include "PngUnfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "simd/Simd.h"

#ifdef SIMD_SSE2
#define VELCORA_PNG_SSE2 1
#endif

namespace maskfile {

namespace {

int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

#ifdef VELCORA_PNG_SSE2
__m128i Load4(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
void Store4(uint8_t* p, __m128i v) {
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
}

// Each pixel depends on the one to its left, so the four bytes of a pixel go together: sixteen
// bit lanes, the left pixel kept in a register.
void Sub4(const uint8_t* raw, uint8_t* row, size_t length) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < length; i += 4) {
        left = _mm_add_epi8(Load4(raw + i), left);
        Store4(row + i, left);
    }
}

void Average4(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    const __m128i zero = _mm_setzero_si128();
    __m128i left = zero;
    for (size_t i = 0; i < length; i += 4) {
        const __m128i up = _mm_unpacklo_epi8(Load4(prior + i), zero);
        const __m128i bytes = _mm_unpacklo_epi8(Load4(raw + i), zero);
        const __m128i average = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        left = _mm_and_si128(_mm_add_epi16(bytes, average), _mm_set1_epi16(0xFF));
        Store4(row + i, _mm_packus_epi16(left, left));
    }
}

// Sixteen bytes at a time; each load comes before the store that may overwrite it when the row
// moves down in place.
void Up16(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i sum =
            _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
    }
    for (; i < length; ++i) row[i] = uint8_t(raw[i] + prior[i]);
}

// Each pixel waits for the one to its left, so only the steps that use it count: everything that
// depends on the row above alone (b, c, |b - c|) is worked out beside that chain.
// One Paeth step on 16-bit lanes: the new left pixel from the filtered bytes, the left (a), upper
// (b) and upper-left (c) pixels, each lane 0..255.
inline __m128i PaethStep(__m128i bytes, __m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i e = _mm_sub_epi16(b, c);  // p - a
    const __m128i pa = _mm_max_epi16(e, _mm_sub_epi16(zero, e));
    const __m128i eMinusC = _mm_sub_epi16(e, c), cMinusE = _mm_sub_epi16(c, e);
    const __m128i pb = _mm_max_epi16(_mm_sub_epi16(a, c), _mm_sub_epi16(c, a));  // |p - b|
    const __m128i pc =
        _mm_max_epi16(_mm_add_epi16(a, eMinusC), _mm_sub_epi16(cMinusE, a));  // |p - c|
    // a loses where pa exceeds the smaller of pb and pc.
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    // b where pb <= pc, else c.
    const __m128i bOrC = _mm_add_epi16(c, _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), e));
    const __m128i predictor = _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
    // Both high bytes are zero, so a byte-wise add wraps the sum as the filter does and leaves
    // them zero.
    return _mm_add_epi8(bytes, predictor);
}

inline __m128i Widen(const uint8_t* p) {
    return _mm_unpacklo_epi8(Load4(p), _mm_setzero_si128());
}

void Paeth4(const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length) {
    __m128i a = _mm_setzero_si128(), c = a;  // left and upper left
    for (size_t i = 0; i < length; i += 4) {
        const __m128i b = Widen(prior + i);
        a = PaethStep(Widen(raw + i), a, b, c);
        c = b;
        Store4(row + i, _mm_packus_epi16(a, a));
    }
}
#endif

}  // namespace

#ifdef VELCORA_PNG_SSE2
namespace {

// A group works in steps of kChunk pixels of every row, row k running k chunks behind row 0, so
// that in each step the pixels above (and above left of) a row's chunk were finished in an
// earlier step and the rows of one step are independent of each other. The Paeth rows are the
// lane groups of two registers, lanes 0..3 and 4..7 of register p holding Paeth rows 2p and
// 2p + 1: each register is one dependent chain of pixels, and the two chains run side by side in
// the core. Up rows have no chain and are added sixteen bytes at a time between. A lane group
// outside its row (before its first chunk, after its last, or with no row) sees zeros, which is
// what its row's left edge needs when it begins.
constexpr size_t kChunk = 16;

struct PaethLane {
    int k = -1;  // the row in the group, or -1 for none
    const uint8_t* upper = nullptr;
    const uint8_t* raw = nullptr;
    uint8_t* out = nullptr;
    size_t pixels = 0;  // pixels of the row in this step (0 outside it)
};

// One step of a register's two lane groups: their pixel i.
template <bool kFull>
inline void PaethLanesStep(const uint8_t* upper0, const uint8_t* raw0, uint8_t* out0, bool live0,
                           const uint8_t* upper1, const uint8_t* raw1, uint8_t* out1, bool live1,
                           size_t i, __m128i& a, __m128i& c) {
    const __m128i zero = _mm_setzero_si128();
    live0 = kFull || live0;
    live1 = kFull || live1;
    const __m128i upper = _mm_unpacklo_epi64(live0 ? Widen(upper0 + 4 * i) : zero,
                                             live1 ? Widen(upper1 + 4 * i) : zero);
    const __m128i bytes =
        _mm_unpacklo_epi64(live0 ? Widen(raw0 + 4 * i) : zero, live1 ? Widen(raw1 + 4 * i) : zero);
    a = PaethStep(bytes, a, upper, c);
    c = upper;
    const __m128i packed = _mm_packus_epi16(a, a);
    if (live0) Store4(out0 + 4 * i, packed);
    if (live1) Store4(out1 + 4 * i, _mm_srli_si128(packed, 4));
}

// kChunk steps of both registers' lane groups, each at its own place. kFull: every lane group
// has the whole chunk, so none is tested. The places are copied into locals first: the stores
// are of bytes, which may alias anything, and would otherwise reload them after every pixel.
template <bool kFull>
void PaethChunk(const PaethLane* lanes, __m128i* a, __m128i* c) {
    const uint8_t *u0 = lanes[0].upper, *u1 = lanes[1].upper, *u2 = lanes[2].upper,
                  *u3 = lanes[3].upper;
    const uint8_t *r0 = lanes[0].raw, *r1 = lanes[1].raw, *r2 = lanes[2].raw, *r3 = lanes[3].raw;
    uint8_t *o0 = lanes[0].out, *o1 = lanes[1].out, *o2 = lanes[2].out, *o3 = lanes[3].out;
    const size_t n0 = lanes[0].pixels, n1 = lanes[1].pixels, n2 = lanes[2].pixels,
                 n3 = lanes[3].pixels;
    __m128i a0 = a[0], a1 = a[1], c0 = c[0], c1 = c[1];
    for (size_t i = 0; i < kChunk; ++i) {
        PaethLanesStep<kFull>(u0, r0, o0, i < n0, u1, r1, o1, i < n1, i, a0, c0);
        PaethLanesStep<kFull>(u2, r2, o2, i < n2, u3, r3, o3, i < n3, i, a1, c1);
    }
    a[0] = a0, a[1] = a1, c[0] = c0, c[1] = c1;
}

void GroupRows(int count, const uint8_t* types, const uint8_t* const* raw, uint8_t* const* row,
               const uint8_t* prior, size_t w) {
    PaethLane lanes[4];
    int paeth = 0;
    for (int k = 0; k < count; ++k) {
        if (types[k] == 4) lanes[paeth++].k = k;
    }
    const size_t chunks = (w + kChunk - 1) / kChunk;
    __m128i a[2] = {}, c[2] = {};
    for (size_t j = 0; j < chunks + size_t(count) - 1; ++j) {
        // The chunk of row k in this step, when it has one.
        const auto chunkOf = [j, chunks](int k, size_t* chunk) {
            if (j < size_t(k) || j - size_t(k) >= chunks) return false;
            *chunk = j - size_t(k);
            return true;
        };
        for (int k = 0; k < count; ++k) {
            size_t chunk = 0;
            if (types[k] != 2 || !chunkOf(k, &chunk)) continue;
            const size_t from = chunk * kChunk * 4;
            const size_t to = std::min(w, (chunk + 1) * kChunk) * 4;
            const uint8_t* upper = k == 0 ? prior : row[k - 1];
            Up16(raw[k] + from, row[k] + from, upper + from, to - from);
        }
        bool full = true;
        for (PaethLane& lane : lanes) {
            size_t chunk = 0;
            if (lane.k < 0 || !chunkOf(lane.k, &chunk)) {
                lane.pixels = 0;
                full = false;
                continue;
            }
            const size_t at = chunk * kChunk * 4;
            lane.upper = (lane.k == 0 ? prior : row[lane.k - 1]) + at;
            lane.raw = raw[lane.k] + at;
            lane.out = row[lane.k] + at;
            lane.pixels = std::min(kChunk, w - chunk * kChunk);
            full = full && lane.pixels == kChunk;
        }
        if (full) {
            PaethChunk<true>(lanes, a, c);
        } else {
            PaethChunk<false>(lanes, a, c);
        }
    }
}

}  // namespace
#endif

void UnfilterUpPaethRows(int count, const uint8_t* types, const uint8_t* const* raw,
                         uint8_t* const* row, const uint8_t* prior, size_t length) {
#ifdef VELCORA_PNG_SSE2
    GroupRows(count, types, raw, row, prior, length / 4);
#else
    for (int k = 0; k < count; ++k)
        Unfilter(types[k], raw[k], row[k], k ? row[k - 1] : prior, length, 4);
#endif
}

void UnfilterReference(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior,
                       size_t length, size_t bpp) {
    for (size_t i = 0; i < length; ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = prior ? prior[i] : 0;
        const int c = prior && i >= bpp ? prior[i - bpp] : 0;
        int predictor = 0;
        if (type == 1) {
            predictor = a;
        } else if (type == 2) {
            predictor = b;
        } else if (type == 3) {
            predictor = (a + b) >> 1;
        } else if (type == 4) {
            predictor = Paeth(a, b, c);
        }
        row[i] = uint8_t(raw[i] + predictor);
    }
}

void Unfilter(int type, const uint8_t* raw, uint8_t* row, const uint8_t* prior, size_t length,
              size_t bpp) {
    if (type == 0 || (type == 2 && !prior)) {
        if (row != raw) std::memmove(row, raw, length);
        return;
    }
    if (type == 2) {
#ifdef VELCORA_PNG_SSE2
        return Up16(raw, row, prior, length);
#else
        for (size_t i = 0; i < length; ++i) row[i] = uint8_t(raw[i] + prior[i]);
        return;
#endif
    }
    const size_t head = bpp < length ? bpp : length;
    if (type == 1 || !prior) {
        // Sub; and average and Paeth against a row of zeros: (a >> 1) and a.
#ifdef VELCORA_PNG_SSE2
        if (type != 3 && bpp == 4 && length % 4 == 0) return Sub4(raw, row, length);
#endif
        for (size_t i = 0; i < head; ++i) row[i] = raw[i];
        if (type == 3) {
            for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(raw[i] + (row[i - bpp] >> 1));
        } else {
            for (size_t i = bpp; i < length; ++i) row[i] = uint8_t(raw[i] + row[i - bpp]);
        }
        return;
    }
#ifdef VELCORA_PNG_SSE2
    if (bpp == 4 && length % 4 == 0) {
        if (type == 3) return Average4(raw, row, prior, length);
        return Paeth4(raw, row, prior, length);
    }
#endif
    UnfilterReference(type, raw, row, prior, length, bpp);
}

}  // namespace maskfile
