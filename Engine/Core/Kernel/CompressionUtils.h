// Whole-buffer compression as one plain zlib stream (header, deflate data,
// checksum), nothing around it.
#pragma once

#include <cstdint>
#include <string>

namespace CompressionUtils {

bool compress(const void* input, uint32_t size, std::string& out);
// The array comes from new[] and is the caller's; untouched outs on failure.
bool compressToArray(const void* input, uint32_t size, uint8_t*& out, uint32_t& outSize);
// Fails on damaged data and on a stream that ends before its end marker.
// expectedSize is the output size when the caller has it stored (0 when not):
// the string is then sized once instead of grown; a wrong value changes
// nothing but the speed.
bool decompress(const void* input, uint32_t size, std::string& out, uint32_t expectedSize = 0);
bool decompressToArray(const void* input, uint32_t size, uint8_t*& out, uint32_t& outSize);

}  // namespace CompressionUtils
