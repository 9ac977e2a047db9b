/*
 * Builds the convex hull of a point cloud and hands it to the caller's result. The points are
 * checked, welded and scaled back to input units; then growHull gives triangles directly, or
 * cropHull gives faces when a skin or polygons are wanted. Both routes fill one index list and set
 * one pointer to the vertices it refers to, which are then compacted, reversed if asked and copied
 * out. The result is written only after the last step that can fail, so a failed build leaves it
 * as it was.
 */
#include "Asset/ms3d/ConvexHull.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Asset/ms3d/HullCrop.h"
#include "Asset/ms3d/HullGrowth.h"

namespace {

constexpr uint32_t kMinWorkingPoints = 8;
constexpr uint32_t kMaxFaceSize = std::numeric_limits<uint8_t>::max();

// Coordinates that are not finite, or a box too large for float arithmetic, would make every plane meaningless.
bool pointsAreUsable(const ConvexHullParams& params) {
    if (params.points == nullptr) {
        return false;
    }
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    const unsigned char* base = reinterpret_cast<const unsigned char*>(params.points);
    for (uint32_t i = 0; i < params.pointCount; ++i) {
        float xyz[3];
        // The stride need not keep the floats aligned, so the coordinates are copied out as bytes.
        // The offset is computed in size_t because index times stride can exceed 32 bits.
        std::memcpy(xyz, base + static_cast<size_t>(i) * params.stride, sizeof(xyz));
        for (int a = 0; a < 3; ++a) {
            if (!std::isfinite(xyz[a])) {
                return false;
            }
            lo[a] = i == 0 ? xyz[a] : std::min(lo[a], xyz[a]);
            hi[a] = i == 0 ? xyz[a] : std::max(hi[a], xyz[a]);
        }
    }
    for (int a = 0; a < 3; ++a) {
        // Two finite bounds can still lie too far apart: -3e38 and 3e38 differ by 6e38, which
        // overflows a float to infinity.
        if (!std::isfinite(hi[a] - lo[a])) {
            return false;
        }
    }
    // A skin that is not a number would move every plane to nowhere.
    return (params.flags & HULL_SKIN_WIDTH) == 0 || std::isfinite(params.skinWidth);
}

// Renumbers the vertices in order of first use by the index list and drops the unused ones.
uint32_t compactHullVertices(const std::vector<HullVec>& vertices, std::vector<HullVec>& out,
                             std::vector<uint32_t>& indices) {
    // -1 marks a vertex not seen yet. Indices 5, 2, 5, 7 become 0, 1, 0, 2, and out then holds the
    // old vertices 5, 2 and 7.
    std::vector<int32_t> renumber(vertices.size(), -1);
    out.clear();
    out.reserve(vertices.size());
    for (uint32_t& i : indices) {
        if (renumber[i] < 0) {
            renumber[i] = static_cast<int32_t>(out.size());
            out.push_back(vertices[i]);
        }
        i = static_cast<uint32_t>(renumber[i]);
    }
    return static_cast<uint32_t>(out.size());
}

}  // namespace

uint32_t buildConvexHull(const ConvexHullParams& params, ConvexHullResult& result) {
    if (params.pointCount == 0 || !pointsAreUsable(params)) {
        return kConvexHullFailed;
    }
    // Weld, then restore the input's units.
    std::vector<HullVec> kept;
    kept.reserve(std::max(params.pointCount, kMinWorkingPoints));
    HullVec scale;
    if (!weldHullPoints(params.pointCount, params.points, params.stride, kept, params.weldTolerance, scale)) {
        return kConvexHullFailed;
    }
    for (HullVec& v : kept) {
        v = {v.x * scale.x, v.y * scale.y, v.z * scale.z};
    }

    const float skin = (params.flags & HULL_SKIN_WIDTH) != 0 ? params.skinWidth : 0.0f;
    const bool triangles = (params.flags & HULL_TRIANGLES) != 0;
    HullWorkspace ws;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> faceSizes;
    uint32_t faceCount = 0;
    std::vector<HullVec> hullVertices;
    const std::vector<HullVec>* source = &kept;

    // Only triangles without a skin take this route. A skin moves the planes, so triangles with
    // one are cut from the cropped polygons below.
    if (skin == 0.0f && triangles) {
        // The grown hull's own triangles, over the welded points.
        if (!growHull(ws, kept, params.vertexLimit)) {
            ws.clearTriangles();
            return kConvexHullFailed;
        }
        for (const HullTriangle& t : ws.triangles) {
            if (t.present) {
                indices.insert(indices.end(), {uint32_t(t.v[0]), uint32_t(t.v[1]), uint32_t(t.v[2])});
                ++faceCount;
            }
        }
        ws.clearTriangles();
    } else {
        HullCropOutput crop;
        if (!cropHull(ws, kept, kHullMaxCropPlanes, kHullBevelAngleDegrees, skin, params.vertexLimit, crop)) {
            ws.clearTriangles();
            return kConvexHullFailed;
        }
        ws.clearTriangles();
        hullVertices = std::move(crop.vertices);
        source = &hullVertices;
        // The face list is flat: the face count, then for each face its size and its vertex
        // indices. So 2, 3, a, b, c, 4, d, e, f, g is a triangle and a quad.
        const int32_t faces = crop.faces.empty() ? 0 : crop.faces[0];
        size_t at = 1;
        for (int32_t f = 0; f < faces; ++f) {
            const uint32_t k = static_cast<uint32_t>(crop.faces[at++]);
            const int32_t* fv = &crop.faces[at];
            at += k;
            if (triangles) {
                // A fan around the first vertex: the quad 0, 1, 2, 3 gives 0, 1, 2 and 0, 2, 3,
                // which keeps the polygon's winding.
                for (uint32_t j = 2; j < k; ++j) {
                    indices.insert(indices.end(), {uint32_t(fv[0]), uint32_t(fv[j - 1]), uint32_t(fv[j])});
                    ++faceCount;
                }
            } else {
                if (k > kMaxFaceSize) {
                    return kConvexHullFailed;  // a face size must fit its byte
                }
                for (uint32_t j = 0; j < k; ++j) {
                    indices.push_back(static_cast<uint32_t>(fv[j]));
                }
                faceSizes.push_back(static_cast<uint8_t>(k));
                ++faceCount;
            }
        }
    }

    std::vector<HullVec> compacted;
    // Runs before any reversal, so the vertices are numbered alike for both windings.
    const uint32_t vertexCount = compactHullVertices(*source, compacted, indices);

    if ((params.flags & HULL_REVERSE_ORDER) != 0) {
        if (triangles) {
            for (size_t i = 0; i + 2 < indices.size(); i += 3) {
                // Swapping the outer two turns a, b, c into c, b, a, the opposite winding.
                std::swap(indices[i], indices[i + 2]);
            }
        } else {
            size_t at = 0;
            for (uint8_t k : faceSizes) {
                std::reverse(indices.begin() + at, indices.begin() + at + k);
                at += k;
            }
        }
    }

    result.polygons = !triangles;
    result.vertexCount = vertexCount;
    result.vertices.resize(static_cast<size_t>(vertexCount) * 3);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        result.vertices[i * 3 + 0] = compacted[i].x;
        result.vertices[i * 3 + 1] = compacted[i].y;
        result.vertices[i * 3 + 2] = compacted[i].z;
    }
    result.faceCount = faceCount;
    result.indexCount = static_cast<uint32_t>(indices.size());
    result.indices = std::move(indices);
    result.faceSizes = triangles ? std::vector<uint8_t>{} : std::move(faceSizes);
    return kConvexHullOk;
}

// Empties the arrays and zeroes the counts; the polygons flag keeps its value.
uint32_t releaseConvexHull(ConvexHullResult& result) {
    result.vertices = {};
    result.indices = {};
    result.faceSizes = {};
    result.vertexCount = 0;
    result.faceCount = 0;
    result.indexCount = 0;
    return kConvexHullOk;
}
