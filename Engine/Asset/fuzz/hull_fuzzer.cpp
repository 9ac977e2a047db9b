// Builds hulls of points taken from the input bytes: a 4-byte header (flags, vertex limit, weld tolerance and
// skin width codes) followed by x, y, z floats. Every result must index only its own vertices.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Asset/ms3d/ConvexHull.h"

namespace {

constexpr size_t kHeaderBytes = 4;
constexpr size_t kPointBytes = 3 * sizeof(float);
constexpr size_t kMaxPoints = 4096;
// The first input byte can set any of eight bits; those outside these three flags are cleared
// before the builder sees them.
constexpr uint32_t kFlagMask = HULL_TRIANGLES | HULL_REVERSE_ORDER | HULL_SKIN_WIDTH;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderBytes) {
        return 0;
    }
    // The division drops a trailing partial point: an input of 30 bytes leaves 26 after the
    // header, which is two points and 2 unused bytes.
    const size_t count = std::min((size - kHeaderBytes) / kPointBytes, kMaxPoints);
    std::vector<float> points(count * 3);
    if (count > 0) {
        // Copied because the floats start 4 bytes into a byte buffer of no known alignment. Any
        // bit pattern passes, so NaN and infinity reach the builder too.
        std::memcpy(points.data(), data + kHeaderBytes, count * kPointBytes);
    }
    ConvexHullParams params;
    params.flags = data[0] & kFlagMask;
    params.vertexLimit = data[1];
    // One byte spans 0 to 255 / 1024, about 0.249; the skin width below spans 0 to about 0.996.
    params.weldTolerance = static_cast<float>(data[2]) / 1024.0f;
    params.skinWidth = static_cast<float>(data[3]) / 256.0f;
    params.pointCount = static_cast<uint32_t>(count);
    params.points = points.empty() ? nullptr : points.data();
    params.stride = kPointBytes;

    ConvexHullResult r;
    if (buildConvexHull(params, r) != kConvexHullOk) {
        check(r.vertices.empty() && r.indices.empty() && r.vertexCount == 0);
        return 0;
    }
    check(r.vertices.size() == size_t(r.vertexCount) * 3);
    check(r.indices.size() == r.indexCount);
    for (uint32_t i : r.indices) {
        check(i < r.vertexCount);
    }
    if (r.polygons) {
        check(r.faceSizes.size() == r.faceCount);
        size_t total = 0;
        // Faces follow one another in the index list: sizes 4, 4 and 3 need 11 indices.
        for (uint8_t k : r.faceSizes) {
            total += k;
        }
        check(total == r.indexCount);
    } else {
        check(r.indexCount == r.faceCount * 3);
    }
    releaseConvexHull(r);
    return 0;
}
