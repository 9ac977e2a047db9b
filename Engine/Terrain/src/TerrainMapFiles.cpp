/*
 * Moves terrain maps between memory and files through the IO engine, either as whole buffers or as
 * one channel of an interleaved buffer, raw or run-length coded. Each reader and writer first
 * sizes the map with texelCount, where 0 stands for unusable dimensions. The writers all end in
 * writeBytes, which refuses names outside the media folders. The coding itself works on memory
 * alone, and the compressed file functions wrap it. The rest builds hourly file names and takes
 * paths apart.
 */
#include "Terrain/TerrainMapFiles.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <vector>

#include "FileIO/IOEngine.h"
#include "Kernel/Log.h"

namespace {

constexpr uint8_t kDark = 0;
constexpr uint8_t kLit = 255;
constexpr int kCompressedTexelBytes = 4;
constexpr int kCompressedChannel = 3;
// No map of the terrain is larger than this many texels.
constexpr uint64_t kMaxTexels = uint64_t{1} << 26;

// width * height, or 0 when either is not positive or the map is too large.
uint64_t texelCount(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    // The product is taken in 64 bits, so two large ints cannot overflow it. 8192 x 8192 is
    // exactly the limit and passes, while 8192 x 8193 gives 0.
    const uint64_t n = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return n > kMaxTexels ? 0 : n;
}

// Empty when the IO engine maps the name to no folder: a map is then not
// written beside the program under its bare name.
std::string nativePath(const std::string& fileName) {
    IOEngine* io = IOEngine::getInstance();
    std::string native = io ? io->getNativeFilePath(fileName, false) : std::string();
    // The engine's backslash separators are this file system's slashes.
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

bool writeBytes(const std::string& fileName, const std::string& bytes) {
    const std::string native = nativePath(fileName);
    // An empty path also covers a missing IO engine, so the instance used below is not null.
    if (native.empty()) {
        LOG_ERROR(Log::LOADING, "terrain map: cannot write " + fileName + ", which lies in no media folder");
        return false;
    }
    // Replaced only once the new map is written whole, so a failed or cut write leaves the old one.
    if (IOEngine::getInstance()->writeEntireFileBlocking(fileName, bytes) != IOSTATUS_OK) {
        LOG_ERROR(Log::LOADING, "terrain map: cannot write " + fileName + "; the file there is left as it was");
        return false;
    }
    return true;
}

std::string hourName(const std::string& base, const char* middle, float time) {
    // A time of 12.5 gives "12" and "5", and hours below ten get no leading zero. Both values are
    // whole floats, so the stream prints them without a decimal point, and the classic locale
    // keeps the digits the same on any system.
    const float hours = std::floor(time);
    const float tenths = std::floor((time - hours) * 10.0f);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << base << middle << hours << "_" << tenths;
    return text.str();
}

}  // namespace

bool fillFileMapData(uint8_t* data, int width, int height, int bytesPerTexel, const std::string& fileName) {
    const uint64_t texels = texelCount(width, height);
    IOEngine* io = IOEngine::getInstance();
    if (data == nullptr || texels == 0 || bytesPerTexel <= 0 || io == nullptr) return false;
    IOFileHandleType* file = io->openFile(fileName, IO_ACCESS_READ, IODISPOSITION_OPEN_EXISTING);
    if (file == nullptr) return false;
    const uint64_t count = texels * static_cast<uint64_t>(bytesPerTexel);
    uint64_t read = 0;
    // The status alone is not enough: the byte count must match too. Bytes of the file past the
    // count are not read.
    const bool whole = io->readFileBlocking(file, data, count, read) == IOSTATUS_OK && read == count;
    io->closeFile(file);
    return whole;
}

bool writeMapFile(const uint8_t* data, int width, int height, int bytesPerTexel, const std::string& fileName) {
    const uint64_t texels = texelCount(width, height);
    if (data == nullptr || texels == 0 || bytesPerTexel <= 0) return false;
    return writeBytes(fileName, std::string(reinterpret_cast<const char*>(data),
                                            static_cast<size_t>(texels * static_cast<uint64_t>(bytesPerTexel))));
}

bool readMapChannel(uint8_t* data, int width, int height, int stride, int offset, const std::string& fileName) {
    const uint64_t texels = texelCount(width, height);
    IOEngine* io = IOEngine::getInstance();
    // With the offset inside the stride, the last byte touched lies within texels * stride, the
    // size the caller's buffer must have.
    if (data == nullptr || texels == 0 || stride <= 0 || offset < 0 || offset >= stride || io == nullptr) return false;
    std::string bytes;
    // A file longer than the map is accepted and its extra bytes are ignored. A shorter one is
    // refused before the loop, so the buffer is never half filled.
    if (io->readEntireFileBlocking(fileName, bytes, std::max(texels, IOEngine::kDefaultReadLimit)) != IOSTATUS_OK ||
        bytes.size() < texels)
        return false;
    for (uint64_t k = 0; k < texels; ++k)
        data[offset + k * static_cast<uint64_t>(stride)] = static_cast<uint8_t>(bytes[k]);
    return true;
}

bool writeMapChannel(const uint8_t* data, int width, int height, int stride, int offset, const std::string& fileName) {
    const uint64_t texels = texelCount(width, height);
    if (data == nullptr || texels == 0 || stride <= 0 || offset < 0 || offset >= stride) return false;
    std::string bytes(static_cast<size_t>(texels), '\0');
    for (uint64_t k = 0; k < texels; ++k)
        bytes[k] = static_cast<char>(data[offset + k * static_cast<uint64_t>(stride)]);
    return writeBytes(fileName, bytes);
}

// The bytes 7, 255, 3, 0, 1 decode to 7, 255, 255, 255, 0. Bytes left over after the last texel
// are ignored.
bool decodeCompressedChannel(const uint8_t* bytes, size_t size, uint8_t* data, int width, int height, int offset) {
    const uint64_t texels = texelCount(width, height);
    if (data == nullptr || texels == 0 || offset < 0 || offset >= kCompressedTexelBytes) return false;
    size_t at = 0;
    uint64_t k = 0;
    while (k < texels) {
        if (at >= size) return false;
        const uint8_t b = bytes[at++];
        // The value is stored before its count is read, so the loop below starts at 1 and a count
        // of 0 acts like 1.
        data[offset + k++ * kCompressedTexelBytes] = b;
        if (b != kDark && b != kLit) continue;
        // A dark or lit value needs its count byte even at the last texel. Without it the result
        // is false, although that texel is already written.
        if (at >= size) return false;
        const uint8_t n = bytes[at++];
        // A run past the last texel is cut there.
        for (int r = 1; r < n && k < texels; ++r) data[offset + k++ * kCompressedTexelBytes] = b;
    }
    return true;
}

// Only byte 3 of the texels is read. The values 9, 0, 0 become the bytes 9, 0, 2. Null data or
// unusable dimensions give an empty string.
std::string encodeCompressedChannel(const uint8_t* data, int width, int height) {
    const uint64_t texels = texelCount(width, height);
    std::string out;
    if (data == nullptr) return out;
    // A runValue of -1 means that no run is open. It lies outside the byte range, so no texel can
    // match it.
    int runValue = -1, count = 0;
    const auto flush = [&] {
        if (runValue < 0) return;
        out.push_back(static_cast<char>(runValue));
        out.push_back(static_cast<char>(count));
        runValue = -1;
        count = 0;
    };
    for (uint64_t k = 0; k < texels; ++k) {
        const uint8_t v = data[kCompressedChannel + k * kCompressedTexelBytes];
        // A run that reaches the limit is closed and a new one is opened with the same value: 300
        // dark texels become 0, 254, 0, 46.
        if (runValue >= 0 && v == runValue && count < terrain_maps::kMaxRun) {
            ++count;
            continue;
        }
        // The open run has to go out before the new value is handled, or the bytes would land out
        // of order.
        flush();
        if (v == kDark || v == kLit) {
            runValue = v;
            count = 1;
        } else {
            out.push_back(static_cast<char>(v));
        }
    }
    // A run that reaches the end of the map is still open here and would be lost without this
    // call.
    flush();
    return out;
}

bool readCompressedMapChannel(uint8_t* data, int width, int height, int, int offset, const std::string& fileName) {
    IOEngine* io = IOEngine::getInstance();
    std::string bytes;
    // At most two bytes a texel (a dark or lit texel and its run of one) are read; more is no map of this size.
    const uint64_t most = std::max<uint64_t>(2 * texelCount(width, height), IOEngine::kDefaultReadLimit);
    // Unusable dimensions are not caught here. decodeCompressedChannel refuses them after the
    // read.
    if (io == nullptr || io->readEntireFileBlocking(fileName, bytes, most) != IOSTATUS_OK) return false;
    return decodeCompressedChannel(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), data, width, height,
                                   offset);
}

bool writeCompressedMapChannel(const uint8_t* data, int width, int height, int, const std::string& fileName) {
    // The encoder answers bad arguments with an empty string, so without this test an empty file
    // would replace the old map.
    if (data == nullptr || texelCount(width, height) == 0) return false;
    return writeBytes(fileName, encodeCompressedChannel(data, width, height));
}

std::string createShadowMapFilename(const std::string& base, float time) {
    return hourName(base, "_shadow_maps/shadow_map_", time);
}

std::string createPanoramaFilename(const std::string& base, float time) {
    return hourName(base, "_panorama/panorama_", time);
}

std::string getLowerCaseFileExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) {
        // Only the letters A to Z are changed, whatever the locale, and other bytes stay as they
        // are. A path that ends in a dot gives an empty extension.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

std::string getFileDirectory(const std::string& path) {
    // The last separator of either kind counts: "maps/hill.raw" gives "maps", and "/hill.raw"
    // gives an empty string.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(0, slash);
}
