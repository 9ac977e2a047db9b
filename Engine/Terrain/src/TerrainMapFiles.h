// Per-texel terrain maps as files: whole raw buffers, single channels of an
// interleaved buffer (raw, or run-length coded as ".compressed" shadow maps),
// the per-hour shadow-map and panorama names, and two path helpers.
//
// A compressed channel has no header: a byte other than 0 and 255 stands for
// itself; 0 or 255 is followed by a count byte N (1 to 254), N copies of it.
#pragma once

#include <cstdint>
#include <string>

namespace terrain_maps {
// The longest run one count byte holds.
constexpr int kMaxRun = 254;
}  // namespace terrain_maps

// Reads width * height * bytesPerTexel bytes of the file (through the IO
// engine) into data; true only when all of them came.
bool fillFileMapData(uint8_t* data, int width, int height, int bytesPerTexel, const std::string& fileName);
// Writes the whole buffer to the file's native path (the name itself when it
// maps to none); true only when every byte was written.
bool writeMapFile(const uint8_t* data, int width, int height, int bytesPerTexel, const std::string& fileName);
// File byte k goes to data[offset + k * stride] when the file holds at least
// width * height bytes; otherwise nothing is written and the result is false.
bool readMapChannel(uint8_t* data, int width, int height, int stride, int offset, const std::string& fileName);
// Writes data[offset + k * stride] for every texel; false, logged, when the
// file cannot be written.
bool writeMapChannel(const uint8_t* data, int width, int height, int stride, int offset, const std::string& fileName);
// Decodes a compressed channel into byte `offset` of 4-byte texels (the
// stride is not used). False when the file cannot be read or ends before every
// texel is decoded; the texels decoded so far stay written.
bool readCompressedMapChannel(uint8_t* data, int width, int height, int stride, int offset,
                              const std::string& fileName);
// Encodes byte 3 of each 4-byte texel; false, logged, when the file cannot be written.
bool writeCompressedMapChannel(const uint8_t* data, int width, int height, int, const std::string& fileName);

// The coding alone, over memory: decode is false when the bytes end early.
bool decodeCompressedChannel(const uint8_t* bytes, size_t size, uint8_t* data, int width, int height, int offset);
std::string encodeCompressedChannel(const uint8_t* data, int width, int height);

// base + "_shadow_maps/shadow_map_" + H + "_" + T, with H the whole hours and
// T the tenths of the time (6.25 gives "6" and "2").
std::string createShadowMapFilename(const std::string& base, float time);
std::string createPanoramaFilename(const std::string& base, float time);
// The text after the last '.', in lower case; empty without a '.'.
std::string getLowerCaseFileExtension(const std::string& path);
// The path before its last '/' or '\'; the whole path without either.
std::string getFileDirectory(const std::string& path);
