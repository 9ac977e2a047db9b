// The terrain's occlusion and shadow maps: four bytes per texel, row after
// row, one byte written per operation and texel.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Kernel/Log.h"
#include "Kernel/StopWatch.h"
#include "Graphics/AbstractHeightField.h"

#include "Asset/lighting/LightingCooker.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DScene.h"

namespace {

// Valid channels are 0 to 3; checkRectangle refuses others, since they would reach into the next
// texel.
constexpr int kTexelBytes = 4;
// Byte that fillOcclusionData gives to the sun term. It is written after the ambient byte, so with
// sun samples on, a caller who passes channel 3 ends up with the sun term there.
constexpr int kSunChannel = 3;
constexpr float kByteScale = 255.0f;
constexpr float kTexelCentre = 0.5f;
// The 3 x 3 smoothing kernel: centre 2, edges 1, corners 1/sqrt(2), scaled to sum to 1.
constexpr float kCentreWeight = 2.0f;
constexpr float kCornerWeight = 0.70710677f;
// The weights add up to about 8.83, and 8.83 times this scale is about 1, so a fully lit
// neighbourhood of 255 stays at 255.
constexpr float kSmoothingScale = 0.11332086f;
// Sub-sample offsets of the asset rays run from -0.5 to just below 0.5.
constexpr float kSubSampleStart = -0.5f;
// Ends just short of 0.5 so that rounding in the repeated addition cannot add a sample on the far
// edge: a spacing of 0.5 gives the offsets -0.5 and 0, not a third one at 0.5.
constexpr float kSubSampleEnd = 0.4999f;
// The estimate samples a 16 x 16 grid of the rectangle.
constexpr int kEstimateDivisions = 16;
// Below this the light has no horizontal part to march along.
constexpr float kVerticalEpsilon = 1e-6f;

// Cuts off the fraction, so 0.5 becomes 127, and holds values above 1 at 255. There is no lower
// clamp: the value must not be negative.
uint8_t toByte(float value) { return static_cast<uint8_t>(std::min(value * kByteScale, kByteScale)); }

// Widened before multiplying, so that large maps do not overflow an int. With size 512, texel (3,
// 2) lies at (2 * 512 + 3) * 4 = 4108.
size_t texelOffset(int size, int x, int y) {
    return (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * kTexelBytes;
}

}  // namespace

// Rectangles are half-open: x1 and y1 may equal size, and an empty rectangle passes. The length of
// the buffer is not known here, so the caller must provide size * size * 4 bytes.
bool LightingCooker::checkRectangle(const char* operation, const uint8_t* map, int size, int x0, int y0, int x1, int y1,
                                    int channel) const {
    if (!map || size <= 0 || x0 < 0 || y0 < 0 || x1 > size || y1 > size || x0 > x1 || y0 > y1 || channel < 0 ||
        channel >= kTexelBytes) {
        LOG_ERROR(Log::NO_NAME, std::string(operation) + ": the rectangle or channel does not fit the map");
        return false;
    }
    return true;
}

// Writes straight into the map, so a cancel leaves the finished rows changed, unlike
// fillShadowMapData. Each texel is lit like a mesh vertex, by computeVertexLighting at the
// terrain's height and normal; the ambient share goes to channel and the sun share to its own
// byte.
bool LightingCooker::fillOcclusionData(const AbstractHeightField& field, int, uint8_t* map, int size, int x0, int y0,
                                       int x1, int y1, int channel) {
    if (!checkRectangle("fillOcclusionData", map, size, x0, y0, x1, y1, channel)) return false;
    buildOcclusionTriangleTree(AABB());
    if (!occlusion_tree_) {
        LOG_ERROR(Log::NO_NAME, "fillOcclusionData: no occlusion tree, the map is left as it was");
        return false;
    }
    // The sun term is cast against the shadow casters, so their tree is needed too.
    if (diffuse_num_samples_ > 0) buildShadowTriangleTreeAll();
    StopWatch timer("OcclSamples", __FILE__, __LINE__);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Point3D normal;
            field.getDiscreteNormal(static_cast<uint32_t>(x), static_cast<uint32_t>(y), normal);
            float wx, wz;
            field.mapToWorld(x, y, wx, wz);
            const float height = field.getHeightAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const Point4D light = computeVertexLighting(Point3D(wx, height, wz), normal);
            uint8_t* texel = map + texelOffset(size, x, y);
            texel[channel] = toByte(light.y);
            if (diffuse_num_samples_ > 0) texel[kSunChannel] = toByte(light.z);
        }
        const float done = static_cast<float>(y - y0) / static_cast<float>(y1 - y0);
        if (!smartProgressReporter("building occlusion", 1, 1, done)) {
            LOG_INFO(Log::NO_NAME, "fillOcclusionData cancelled; the rows written so far stay");
            return false;
        }
    }
    return true;
}

// Turns the light around to point toward the sun and scales it so that the larger of |x| and |z|
// is 1. A light of (0.5, -1, 0.25) gives (-1, 2, -0.5), so the result is usually not of unit
// length. The input must have a length, which fillShadowMapData checks first.
Point3D LightingCooker::marchingDirection(const Point3D& lightDirection) {
    Point3D d = -lightDirection;
    d.normalize();
    const float main = std::max(std::fabs(d.x), std::fabs(d.z));
    // A vertical light has no axis to step along: it marches straight toward the sun.
    return main > kVerticalEpsilon ? d / main : Point3D(0.0f, d.y >= 0.0f ? 1.0f : -1.0f, 0.0f);
}

// True means blocked; without a tree nothing blocks. x and y are map coordinates and may be
// fractional. The start offset is multiplied by a direction that may be longer than 1: with (-1,
// 2, -0.5), an offset of 0.1 moves the start by about 0.23.
bool LightingCooker::singleSceneRay(float x, float y, const Point3D& direction, const AbstractHeightField& field,
                                    const M3DBoundNodeTriangleClass* tree) const {
    if (!tree) return false;
    float wx, wz;
    field.mapToWorldF(x, y, wx, wz);
    const float s = field.getVertexSpacing();
    const float height = field.getHeight(x * s, y * s);
    const Ray ray{Point3D(wx, height, wz) + direction * quality_.ray_start_offset, direction};
    return quality_.no_back_faces ? tree->raycastNoBackFace(ray) : tree->raycast(ray);
}

float LightingCooker::getTerrainAlignedSceneShadowFast(float x, float y, const Point3D& direction,
                                                       const AbstractHeightField& field,
                                                       const M3DBoundNodeTriangleClass* tree) const {
    return singleSceneRay(x, y, direction, field, tree) ? 0.0f : 1.0f;
}

// Returns the share of open rays over a grid within the texel. A spacing of 0.5 casts 2 x 2 rays,
// and one blocked ray among them gives 0.75. The first offset is always below the end, so the
// division never meets zero rays.
float LightingCooker::getTerrainAlignedSceneShadowAA(float x, float y, const Point3D& direction,
                                                     const AbstractHeightField& field,
                                                     const M3DBoundNodeTriangleClass* tree) const {
    // A spacing of 0 or less would never end the sub-sample loops: one ray then.
    const float spacing = quality_.asset_sample_spacing > 0.0f ? quality_.asset_sample_spacing : 1.0f;
    int rays = 0, open = 0;
    for (float u = kSubSampleStart; u < kSubSampleEnd; u += spacing) {
        for (float v = kSubSampleStart; v < kSubSampleEnd; v += spacing) {
            ++rays;
            if (!singleSceneRay(x + u, y + v, direction, field, tree)) ++open;
        }
    }
    return static_cast<float>(open) / static_cast<float>(rays);
}

// Both passes work in a separate float buffer and the map is written only at the end, so a cancel
// in either pass leaves it untouched.
bool LightingCooker::fillShadowMapData(const Point3D& lightDirection, AbstractHeightField& field, uint8_t* map,
                                       int size, int x0, int y0, int x1, int y1, int channel) {
    if (!checkRectangle("fillShadowMapData", map, size, x0, y0, x1, y1, channel)) return false;
    if (lightDirection.magsquared() == 0.0f) {
        LOG_ERROR(Log::NO_NAME, "fillShadowMapData: the light direction has no length");
        return false;
    }
    buildShadowTriangleTreeAll();
    const M3DScene* scene = M3DScene::getInstance();
    const bool sceneHasStatics = scene && !scene->getStaticInstances().empty();
    field.calcMaxHeight();
    const Point3D d = marchingDirection(lightDirection);
    // Covers the whole map even for a small rectangle, so that map coordinates index it directly;
    // a size of 2048 takes 16 MB. Texels outside the rectangle stay 0.
    std::vector<float> shade(static_cast<size_t>(size) * static_cast<size_t>(size), 0.0f);
    const auto at = [&](int x, int y) -> float& { return shade[static_cast<size_t>(y) * size + x]; };
    const float rows = static_cast<float>(y1 - y0);

    // Terrain pass.
    {
        StopWatch timer("TerrainCast", __FILE__, __LINE__);
        // A spacing above one texel means a single march from the texel centre; otherwise the
        // field's averaging version is used and gets the texel's whole coordinates.
        const bool single = quality_.terrain_sample_spacing > 1.0f;
        const float k = quality_.terrain_step_factor;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                const float v = single ? field.getShadowValueFast(fx + kTexelCentre, fy + kTexelCentre, d, k)
                                       : field.getShadowValueAA(fx, fy, d, k);
                at(x, y) = std::min(v * kByteScale, kByteScale);
            }
            if (!smartProgressReporter("casting terrain shadows", 1, 2, static_cast<float>(y - y0) / rows)) {
                LOG_INFO(Log::NO_NAME, "fillShadowMapData cancelled; the map is left as it was");
                return false;
            }
        }
    }

    // Asset pass.
    if (sceneHasStatics && quality_.asset_shadows) {
        StopWatch timer("SceneCast", __FILE__, __LINE__);
        if (!shadow_tree_) LOG_ERROR(Log::NO_NAME, "fillShadowMapData: no shadow tree, assets cast no shadows");
        const bool single = quality_.asset_sample_spacing > 1.0f;
        // Without a shadow tree the loop does not run at all, and the terrain shadows alone go
        // into the map.
        for (int y = y0; y < y1 && shadow_tree_; ++y) {
            for (int x = x0; x < x1; ++x) {
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                // Multiplying joins the two shadows: a terrain value of 200 with three quarters of
                // the asset rays open becomes 150, and a texel dark from either side stays dark.
                at(x, y) *= single ? getTerrainAlignedSceneShadowFast(fx, fy, d, field, shadow_tree_)
                                   : getTerrainAlignedSceneShadowAA(fx, fy, d, field, shadow_tree_);
            }
            if (!smartProgressReporter("casting asset shadows", 2, 2, static_cast<float>(y - y0) / rows)) {
                LOG_INFO(Log::NO_NAME, "fillShadowMapData cancelled; the map is left as it was");
                return false;
            }
        }
    }

    // Write the map.
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float b = at(x, y);
            // The outermost texels of the rectangle are not smoothed: their neighbours outside it
            // were never computed and would darken them as zeros, or would lie outside the buffer.
            const bool interior = x > x0 && x < x1 - 1 && y > y0 && y < y1 - 1;
            float value = b;
            // Only texels with some light are smoothed, so shadow edges darken the lit side and
            // light does not bleed into full shadow. A lit texel of 255 with one dark edge
            // neighbour comes out as 226. Reading from the buffer and writing to the map keeps
            // smoothed values out of the next texel's sum.
            if (quality_.smooth_shadows && interior && b >= 1.0f) {
                const float edges = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1);
                const float corners = at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1);
                value = std::floor((kCentreWeight * b + edges + kCornerWeight * corners) * kSmoothingScale + 0.5f);
            }
            map[texelOffset(size, x, y) + channel] = static_cast<uint8_t>(std::min(value, kByteScale));
        }
    }
    return true;
}

// Runs real samples and throws away their light, keeping only the time. The trees are built before
// the timer starts, so the estimate leaves their cost out.
float LightingCooker::guessOcclusionCalculationTime(const AbstractHeightField& field, int, int x0, int y0, int x1,
                                                    int y1) {
    if (x1 <= x0 || y1 <= y0) return 0.0f;
    buildOcclusionTriangleTree(AABB());
    if (diffuse_num_samples_ > 0) buildShadowTriangleTreeAll();
    // Steps are at least 1, so a rectangle under 16 texels is still sampled.
    const int columnStep = std::max(1, (x1 - x0) / kEstimateDivisions);
    const int rowStep = std::max(1, (y1 - y0) / kEstimateDivisions);
    int samples = 0;
    StopWatch timer("TestSamples", __FILE__, __LINE__);
    // Starts one step inside the rectangle: 160 texels give a step of 10 and 15 positions per
    // axis, so 225 samples. A rectangle one texel wide or high yields none, and the estimate is 0.
    for (int y = y0 + rowStep; y < y1; y += rowStep) {
        for (int x = x0 + columnStep; x < x1; x += columnStep) {
            Point3D normal;
            field.getDiscreteNormal(static_cast<uint32_t>(x), static_cast<uint32_t>(y), normal);
            float wx, wz;
            field.mapToWorld(x, y, wx, wz);
            const float height = field.getHeightAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            computeVertexLighting(Point3D(wx, height, wz), normal);
            ++samples;
        }
    }
    const float seconds = timer.getTimeAndStop();
    if (samples == 0) return 0.0f;
    // Scales the measured time up to all texels: 160 x 160 texels over 225 samples is a factor of
    // about 114, so half a second of sampling predicts about 57 seconds.
    return static_cast<float>(y1 - y0) * static_cast<float>(x1 - x0) / static_cast<float>(samples) * seconds;
}
