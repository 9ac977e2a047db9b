#include "Kernel/CompressionUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Kernel/Log.h"

namespace {

const uint32_t kChunk = 16384;
// Decompression first reserves this much output for each input byte, up to
// kFirstOutput; once that is full, the ratio seen so far sizes the rest.
const size_t kExpectedRatio = 4;
const size_t kFirstOutput = 1u << 20;
const double kMaxGrowth = 128;
// Deflate cannot expand data by more than about 1032 to 1, so a stated output
// size beyond that is not believed.
const uint64_t kMaxInflateRatio = 1032;

// The output capacity after `capacity` bytes filled up with `consumed` of
// `total` input bytes read: the whole output at the ratio seen so far, with
// under one per cent to spare; never less than half as much again, so a poor
// guess still grows geometrically, and never more than kMaxGrowth times as
// much, so that a ratio seen on a short start (a run of zeros) cannot reserve
// far more than the data will need.
size_t grownCapacity(size_t capacity, uint64_t consumed, uint32_t total) {
    size_t grown = capacity + capacity / 2;
    if (consumed > 0) {
        double expected = static_cast<double>(capacity) * static_cast<double>(total) / static_cast<double>(consumed);
        expected += expected / 128 + kChunk;
        expected = std::min(expected, static_cast<double>(capacity) * kMaxGrowth);
        if (expected > static_cast<double>(grown) && expected < static_cast<double>(SIZE_MAX / 2))
            grown = static_cast<size_t>(expected);
    }
    return grown;
}

bool isFatal(int ret) { return ret == Z_MEM_ERROR || ret == Z_DATA_ERROR || ret == Z_NEED_DICT; }

bool toArray(const std::string& s, uint8_t*& out, uint32_t& outSize) {
    out = new uint8_t[s.size() ? s.size() : 1];
    if (!s.empty()) std::memcpy(out, s.data(), s.size());
    outSize = static_cast<uint32_t>(s.size());
    return true;
}

}  // namespace

namespace CompressionUtils {

bool compress(const void* input, uint32_t size, std::string& out) {
    if (input == nullptr || size == 0) return false;
    out.clear();
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    if (deflateInit_(&strm, Z_DEFAULT_COMPRESSION, "1.2.3", static_cast<int>(sizeof(z_stream))) != Z_OK) {
        return false;
    }
    unsigned char window[kChunk];
    const Bytef* src = static_cast<const Bytef*>(input);
    const uint32_t fullChunks = size / kChunk;
    for (uint32_t i = 0; i <= fullChunks; ++i) {
        const bool last = i == fullChunks;
        strm.next_in = const_cast<Bytef*>(src + static_cast<size_t>(i) * kChunk);
        strm.avail_in = last ? size % kChunk : kChunk;
        do {
            strm.next_out = window;
            strm.avail_out = kChunk;
            const int ret = deflate(&strm, last ? Z_FINISH : Z_NO_FLUSH);
            LOG_ASSERT(Log::NO_NAME, ret != Z_STREAM_ERROR, "ret != Z_STREAM_ERROR");
            if (isFatal(ret)) {
                deflateEnd(&strm);
                return false;
            }
            out.append(reinterpret_cast<const char*>(window), kChunk - strm.avail_out);
        } while (strm.avail_out == 0);
    }
    deflateEnd(&strm);
    return true;
}

bool compressToArray(const void* input, uint32_t size, uint8_t*& out, uint32_t& outSize) {
    std::string s;
    if (!compress(input, size, s)) return false;
    return toArray(s, out, outSize);
}

bool decompress(const void* input, uint32_t size, std::string& out, uint32_t expectedSize) {
    if (input == nullptr || size == 0) return false;
    out.clear();
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    if (inflateInit_(&strm, "1.2.3", static_cast<int>(sizeof(z_stream))) != Z_OK) return false;
    // zlib inflates straight into the string, so the output is neither copied
    // through a window nor appended piece by piece; the string is sized from
    // the input's size and grown as the ratio seen so far predicts.
    size_t capacity = std::clamp<size_t>(static_cast<size_t>(size) * kExpectedRatio, kChunk, kFirstOutput);
    // A known size is taken whole, with one byte over, so that the end of the
    // stream is seen without growing the string.
    if (expectedSize > 0 && expectedSize <= static_cast<uint64_t>(size) * kMaxInflateRatio + kChunk) {
        capacity = static_cast<size_t>(expectedSize) + 1;
    }
    out.resize(capacity);
    size_t produced = 0;
    // The whole input is given at once: it is in memory already, and zlib
    // copies the last 32 KiB it produced into its own window at the end of
    // every call, so feeding it slice by slice would copy twice the output.
    strm.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(input));
    strm.avail_in = size;
    bool ended = false;
    do {
        if (produced == capacity) {
            capacity = grownCapacity(capacity, strm.total_in, size);
            out.resize(capacity);
        }
        // avail_out is 32 bits wide: a huge output is produced in slices.
        const size_t room = std::min<size_t>(capacity - produced, UINT32_MAX);
        strm.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        strm.avail_out = static_cast<uInt>(room);
        const int ret = inflate(&strm, Z_NO_FLUSH);
        LOG_ASSERT(Log::NO_NAME, ret != Z_STREAM_ERROR, "ret != Z_STREAM_ERROR");
        if (isFatal(ret)) {
            inflateEnd(&strm);
            out.resize(produced);
            return false;
        }
        produced += room - strm.avail_out;
        if (ret == Z_STREAM_END) ended = true;
        // A call that filled the output may have more to give.
    } while (strm.avail_out == 0 && !ended);
    inflateEnd(&strm);
    out.resize(produced);
    // Data cut short would otherwise pass as a shorter, complete result.
    if (!ended) {
        LOG_ERROR(Log::NO_NAME, "compressed data ends before the end of its stream");
        return false;
    }
    return true;
}

bool decompressToArray(const void* input, uint32_t size, uint8_t*& out, uint32_t& outSize) {
    std::string s;
    if (!decompress(input, size, s)) return false;
    return toArray(s, out, outSize);
}

}  // namespace CompressionUtils
