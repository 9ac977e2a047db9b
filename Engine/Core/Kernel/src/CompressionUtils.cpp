#include "Core/Kernel/CompressionUtils.h"

#include <zlib.h>

#include <cstring>

#include "Core/Kernel/Log.h"

namespace {

const uint32_t kChunk = 16384;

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

bool decompress(const void* input, uint32_t size, std::string& out) {
    if (input == nullptr || size == 0) return false;
    out.clear();
    z_stream strm;
    std::memset(&strm, 0, sizeof(strm));
    if (inflateInit_(&strm, "1.2.3", static_cast<int>(sizeof(z_stream))) != Z_OK) return false;
    unsigned char window[kChunk];
    const Bytef* src = static_cast<const Bytef*>(input);
    const uint32_t fullChunks = size / kChunk;
    bool ended = false;
    for (uint32_t i = 0; i <= fullChunks && !ended; ++i) {
        strm.next_in = const_cast<Bytef*>(src + static_cast<size_t>(i) * kChunk);
        strm.avail_in = i == fullChunks ? size % kChunk : kChunk;
        do {
            strm.next_out = window;
            strm.avail_out = kChunk;
            const int ret = inflate(&strm, Z_NO_FLUSH);
            LOG_ASSERT(Log::NO_NAME, ret != Z_STREAM_ERROR, "ret != Z_STREAM_ERROR");
            if (isFatal(ret)) {
                inflateEnd(&strm);
                return false;
            }
            out.append(reinterpret_cast<const char*>(window), kChunk - strm.avail_out);
            if (ret == Z_STREAM_END) ended = true;
        } while (strm.avail_out == 0 && !ended);
    }
    inflateEnd(&strm);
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
