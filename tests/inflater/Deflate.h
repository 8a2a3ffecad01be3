// zlib's encoder as the inflater's tests use it: a whole buffer in one call.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace tests::inflater {

// windowBits as deflateInit2 takes them: 15 zlib, -15 bare deflate, 31 gzip.
inline std::vector<uint8_t> Compress(const uint8_t* data, size_t size, int level, int strategy,
                                     int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, uLong(size)) + 64);
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace tests::inflater
