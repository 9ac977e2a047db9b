#include "Graphics/gfx/CascadedShadowMaps.h"

#include <d3d9_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Kernel/Log.h"
#include "Renderer/AbstractRenderer.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/EffectTools.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/AbstractHeightField.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/Scene3D.h"
#include "Graphics/gfx/SceneRenderJob.h"
#include "Graphics/gfx/ShadowDepthMask.h"
#include "Graphics/gfx/ShadowMapEngine.h"

CascadedShadowMaps* CascadedShadowMaps::instance = nullptr;

namespace {

// The depth a cleared partition starts at: the largest there is.
constexpr float kClearDepth = 1.0f;
// Below this length a light direction has no direction.
constexpr float kMinLightLength = 1e-6f;
// Added to a whole count of texels before it becomes a fraction of the atlas, which the viewport truncates.
constexpr float kViewportRounding = 0.25f;
// Below this length the cross product with x is too short to give a stable upward axis.
constexpr float kMinCrossLength = 1e-3f;
// A light that drops less than this per unit it travels meets the ground too far away to bound its sweep.
constexpr float kMinSweepDrop = 0.05f;
// The sweep's floor is lowered this many times to the ground under the sweep it gives before the sweep is taken
// as endless.
constexpr int kFloorRounds = 4;
// The ground drawn at a point is made of height samples up to a coarse chunk's step away: the lowest ground of a
// rectangle looks this far round it.
constexpr float kGroundReach = 16.0f;
// More height samples than this under one sweep and its floor is not looked for.
constexpr int64_t kMaxGroundSamples = 4096;
// Nor more than this under a whole slice.
constexpr int64_t kMaxSliceGroundSamples = 65536;

struct PartitionSetup {
    float nearDist;
    float farDist;
    float depthBiasOffset;
    float depthBiasWFactor;
    float lightOffset;
    float margin;
    float farExtra;
};

constexpr PartitionSetup kPartitions[CascadedShadowMaps::kPartitionCount] = {
    {0.0f, 16.0f, 0.00003f, 0.0173f, -200.0f, 0.0f, 0.0f},
    {16.0f, 80.0f, 0.00003f, 0.025f, -200.0f, 0.0f, 0.0f},
    {80.0f, 256.0f, 0.00003f, 0.025f, -200.0f, 0.0f, 0.0f},
};

// p · first · second, with row vectors.
matrix_t then(const matrix_t& first, const matrix_t& second) {
    matrix_t out;
    MatrixMultiply(out, second, first);
    return out;
}

matrix_t inverse(const matrix_t& m) {
    matrix_t out;
    MatrixInverse(out, m);
    return out;
}

EffectTools* tools() {
    if (!Effect::Tools()) gfx::GetNumEffects();
    return Effect::Tools();
}

struct Box {
    Point3D min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    Point3D max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max()};
    void add(const Point3D& p) {
        min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    // The centre of the face at the largest z.
    Point3D topFaceCentre() const { return Point3D(0.5f * (min.x + max.x), 0.5f * (min.y + max.y), max.z); }
};

Box lightSpaceBox(const Point3D corners[8], const matrix_t& toLight) {
    Box box;
    for (int i = 0; i < 8; ++i) box.add(toLight * corners[i]);
    return box;
}

}  // namespace

// ---- partition ----------------------------------------------------------------

CSMPartition::CSMPartition(float nearDist, float farDist, int index, float depthBiasOffset, float depthBiasWFactor,
                           float lightOffset, float margin, float farExtra)
    : near_(nearDist),
      far_(farDist),
      depth_bias_w_factor_(depthBiasWFactor),
      depth_bias_offset_(depthBiasOffset),
      light_offset_(lightOffset),
      margin_(margin),
      far_extra_(farExtra),
      index_(index) {}

// ---- cascade camera ----------------------------------------------------------------

bool ShadowCascadeCam::mayShadowSlice(const AABB& box) const {
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    const Point3D half = (mx - mn) * 0.5f;
    const Point3D centre = mn + half;
    for (const Point4D& wall : caster_walls_) {
        const float reach = std::fabs(wall.x) * half.x + std::fabs(wall.y) * half.y + std::fabs(wall.z) * half.z;
        if (wall.x * centre.x + wall.y * centre.y + wall.z * centre.z + wall.w + reach < 0.0f) return false;
    }
    // The sweep is the box and the box moved `length` along the light, and all between: wholly outside a face
    // when both ends are. Its length is looked for only once a face needs it.
    float length = -1.0f;
    for (const Point4D& face : slice_faces_) {
        const float reach = std::fabs(face.x) * half.x + std::fabs(face.y) * half.y + std::fabs(face.z) * half.z;
        const float nearest = face.x * centre.x + face.y * centre.y + face.z * centre.z + face.w + reach;
        if (nearest >= 0.0f) continue;
        const float along = face.x * light_travel_.x + face.y * light_travel_.y + face.z * light_travel_.z;
        if (!(along > 0.0f)) return false;
        if (length < 0.0f) length = sweepLength(box);
        if (!std::isfinite(length)) continue;
        if (nearest + along * length < 0.0f) return false;
    }
    return true;
}

float ShadowCascadeCam::sweepLength(const AABB& box) const {
    constexpr float kEndless = std::numeric_limits<float>::infinity();
    const float drop = -light_travel_.y;
    if (!ground_ || !(drop >= kMinSweepDrop)) return kEndless;
    const Point3D& mn = box.GetMin();
    const Point3D& mx = box.GetMax();
    float floor = 0.0f;
    if (!ground_(mn.x, mn.z, mx.x, mx.z, floor)) return kEndless;
    // A floor is safe once the ground under the whole sweep down to it lies no lower: every ray of the sweep has
    // met the ground by the time it comes down to the floor.
    for (int round = 0; round < kFloorRounds; ++round) {
        const float length = std::max(0.0f, (mx.y - floor) / drop);
        const float dx = light_travel_.x * length, dz = light_travel_.z * length;
        float lower = 0.0f;
        if (!std::isfinite(length) || !ground_(std::min(mn.x, mn.x + dx), std::min(mn.z, mn.z + dz),
                                               std::max(mx.x, mx.x + dx), std::max(mx.z, mx.z + dz), lower))
            return kEndless;
        if (lower >= floor) return length;
        floor = lower;
    }
    return kEndless;
}

// ---- cascade renderer ------------------------------------------------------------

CascadedShadowMapRenderer::CascadedShadowMapRenderer() = default;

bool CascadedShadowMapRenderer::init(AbstractRenderer* renderer, int cascadeCount, int cascadeSize) {
    if (!renderer) {
        LOG_ERROR(Log::GFX, "the cascaded shadow maps have no renderer: no shadows are drawn");
        return false;
    }
    const int64_t atlasWidth = static_cast<int64_t>(cascadeSize) * cascadeCount;
    if (cascadeCount < 1 || cascadeSize < 1 || atlasWidth > std::numeric_limits<int32_t>::max()) {
        LOG_ERROR(Log::GFX, "the shadow map resolution " + std::to_string(cascadeSize) + " for " +
                                std::to_string(cascadeCount) + " cascades is not usable: no shadows are drawn");
        return false;
    }
    projection_calculator_ = renderer->createCameraMatrixCalculator();
    if (!projection_calculator_) {
        LOG_ERROR(Log::GFX, "the renderer gave the cascaded shadow maps no matrix calculator: no shadows are drawn");
        return false;
    }
    // A camera per cascade of every view: a view's jobs are drawn after every view has queued its own, and each
    // culls with its own slice's frustum and walls. The first view's come first.
    cameras_.clear();
    for (int i = 0; i < cascadeCount * kMaxViewports; ++i) cameras_.push_back(new ShadowCascadeCam());
    cascade_count_ = cascadeCount;
    cascade_size_ = cascadeSize;
    atlas_width_ = static_cast<int>(atlasWidth);

    RenderTargetDesc desc(kTargetName);
    desc.has_depth = true;
    desc.num_textures = kMaxViewports;
    desc.width = static_cast<uint32_t>(atlas_width_);
    desc.height = static_cast<uint32_t>(cascade_size_);
    desc.resolve = true;
    desc.target = Texture::TARGET_RENDER_COLOR;
    desc.color_format = Texture::FORMAT_R32F;
    desc.depth_format = Texture::FORMAT_DEPTH32;
    target_ = renderer->createRenderTarget();
    if (!target_ || !target_->create(desc)) {
        LOG_ERROR(Log::GFX, "the render target \"" + std::string(kTargetName) + "\" of " +
                                std::to_string(atlas_width_) + " x " + std::to_string(cascade_size_) +
                                " texels could not be created: no shadows are drawn");
        target_ = nullptr;
        return false;
    }
    publishShadowMaps();
    return true;
}

void CascadedShadowMapRenderer::publishShadowMaps() {
    if (!target_) return;
    // Every job index gets its own map, whether or not its viewport is
    // active yet: a player joining split screen finds a map waiting.
    EffectTools* state = tools();
    for (int j = 0; j < kMaxViewports; ++j) state->setJobShadowMap(j, 0, ref_ptr<Texture>(target_->getTexture(j)));
}

ref_ptr<ShadowCascadeCam> CascadedShadowMapRenderer::getCamera(int index, int jobIndex) const {
    if (index < 0 || index >= cascade_count_ || jobIndex < 0 || jobIndex >= kMaxViewports) return nullptr;
    const size_t slot = static_cast<size_t>(jobIndex * cascade_count_ + index);
    return slot < cameras_.size() ? cameras_[slot] : nullptr;
}

const CascadeFitState* CascadedShadowMapRenderer::getFitState(int partitionIndex) const {
    auto it = fits_.find(partitionIndex);
    return it == fits_.end() ? nullptr : &it->second;
}

float CascadedShadowMapRenderer::stabiliseExtent(float stored, float extent) {
    if (extent > stored || stored > kWindowShrinkBand * extent) return kWindowGrowth * extent;
    return stored;
}

float CascadedShadowMapRenderer::snapOffset(float projectedCells) {
    return (kSnapStepCells * std::floor(projectedCells / kSnapStepCells) - projectedCells) / kSnapGridCells;
}

Point3D CascadedShadowMapRenderer::updateAnchor(const Point3D& anchor, const Point3D& faceCentre) {
    return (anchor - faceCentre).mag_exact() > kAnchorDistance ? faceCentre : anchor;
}

matrix_t CascadedShadowMapRenderer::lightBasis(const Point3D& lightDirection, bool* degenerate) {
    Point3D forward = -lightDirection;
    const float length = forward.mag_exact();
    const bool usable = std::isfinite(length) && length >= kMinLightLength;
    if (degenerate) *degenerate = !usable;
    // A light of no direction shines straight down.
    forward = usable ? forward * (1.0f / length) : Point3D(0.0f, 1.0f, 0.0f);
    Point3D upward = Point3D(1.0f, 0.0f, 0.0f).cross(forward);
    // A light along x: the upward axis comes from z instead, with the same handedness.
    if (upward.mag_exact() < kMinCrossLength) upward = Point3D(0.0f, 0.0f, 1.0f).cross(forward);
    upward.normalize();
    Point3D sideways = forward.cross(upward);
    sideways.normalize();
    matrix_t basis;
    basis.setSideways(sideways);
    basis.setUpward(upward);
    basis.setForward(forward);
    basis.setTrans(0.0f, 0.0f, 0.0f);
    return basis;
}

std::vector<Point4D> CascadedShadowMapRenderer::casterWalls(const Point3D* corners, int count, const matrix_t& basis,
                                                            float margin) {
    std::vector<Point4D> walls;
    if (!corners || count < 3 || !(margin >= 0.0f)) return walls;
    const Point3D sideways = basis.getSideways();
    const Point3D upward = basis.getUpward();
    struct Flat {
        float u, v;
    };
    std::vector<Flat> points;
    for (int i = 0; i < count; ++i) {
        const float u = sideways.dot(corners[i]), v = upward.dot(corners[i]);
        if (!std::isfinite(u) || !std::isfinite(v)) return walls;
        points.push_back({u, v});
    }
    std::sort(points.begin(), points.end(),
              [](const Flat& a, const Flat& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); });
    // The outline counter-clockwise in (u, v), by the monotone chain.
    const auto turn = [](const Flat& o, const Flat& a, const Flat& b) {
        return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u);
    };
    std::vector<Flat> outline(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(outline[k - 2], outline[k - 1], points[i]) <= 0.0f) --k;
        outline[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(outline[k - 2], outline[k - 1], points[i]) <= 0.0f) --k;
        outline[k++] = points[i];
    }
    outline.resize(k > 0 ? k - 1 : 0);
    if (outline.size() < 3) return walls;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Flat& a = outline[i];
        const Flat& b = outline[(i + 1) % outline.size()];
        const float du = b.u - a.u, dv = b.v - a.v;
        const float length = std::sqrt(du * du + dv * dv);
        if (!(length > 0.0f)) continue;
        // Inwards is to the left of a counter-clockwise edge.
        const float nu = -dv / length, nv = du / length;
        const Point3D normal = sideways * nu + upward * nv;
        walls.emplace_back(normal.x, normal.y, normal.z, margin - (nu * a.u + nv * a.v));
    }
    if (walls.size() < 3) walls.clear();
    return walls;
}

std::vector<Point4D> CascadedShadowMapRenderer::sliceFaces(const Point3D corners[8], float margin) {
    std::vector<Point4D> faces;
    if (!corners || !(margin >= 0.0f) || !std::isfinite(margin)) return faces;
    Point3D centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 8; ++i) {
        if (!std::isfinite(corners[i].x) || !std::isfinite(corners[i].y) || !std::isfinite(corners[i].z)) return {};
        centre += corners[i];
    }
    centre *= 1.0f / 8.0f;
    float size2 = 0.0f;
    for (int i = 0; i < 8; ++i) size2 = std::max(size2, (corners[i] - centre).magsquared());
    constexpr int kFaces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& face : kFaces) {
        // Newell's normal: sound where two of the face's corners coincide, as the eye's corners do.
        Point3D normal(0.0f, 0.0f, 0.0f), middle(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 4; ++k) {
            const Point3D& a = corners[face[k]];
            const Point3D& b = corners[face[(k + 1) % 4]];
            normal.x += (a.y - b.y) * (a.z + b.z);
            normal.y += (a.z - b.z) * (a.x + b.x);
            normal.z += (a.x - b.x) * (a.y + b.y);
            middle += a;
        }
        middle *= 0.25f;
        const float length = normal.mag_exact();
        if (!(length > 1e-6f * size2)) continue;
        normal *= 1.0f / length;
        if (normal.dot(centre - middle) < 0.0f) normal = -normal;
        faces.emplace_back(normal.x, normal.y, normal.z, margin - normal.dot(middle));
    }
    return faces;
}

bool CascadedShadowMapRenderer::lowestTerrainGround(float minX, float minZ, float maxX, float maxZ, float& lowest) {
    return lowestTerrainGroundUnder(minX, minZ, maxX, maxZ, kMaxGroundSamples, lowest);
}

std::vector<Point3D> CascadedShadowMapRenderer::sliceAbove(const Point3D corners[8], float height) {
    std::vector<Point3D> out;
    if (!corners || !std::isfinite(height)) return out;
    for (int i = 0; i < 8; ++i) {
        if (corners[i].y >= height) out.push_back(corners[i]);
    }
    if (out.empty()) return out;
    // The near quad's edges, the far quad's, and the four between them.
    constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges) {
        const Point3D& a = corners[edge[0]];
        const Point3D& b = corners[edge[1]];
        if ((a.y >= height) == (b.y >= height)) continue;
        const float t = (height - a.y) / (b.y - a.y);
        out.push_back(a + (b - a) * t);
    }
    return out;
}

bool CascadedShadowMapRenderer::lowestTerrainGroundUnder(float minX, float minZ, float maxX, float maxZ,
                                                         int64_t maxSamples, float& lowest) {
    AbstractTerrain* terrain = AbstractTerrain::current();
    const AbstractHeightField* field = terrain ? terrain->getHeightField() : nullptr;
    if (!field || field->getWidth() < 2 || field->getHeight() < 2 || !(field->getVertexSpacing() > 0.0f)) return false;
    float c0 = 0.0f, r0 = 0.0f, c1 = 0.0f, r1 = 0.0f;
    field->worldToMapF(minX - kGroundReach, minZ - kGroundReach, c0, r0);
    field->worldToMapF(maxX + kGroundReach, maxZ + kGroundReach, c1, r1);
    c0 = std::floor(c0);
    r0 = std::floor(r0);
    c1 = std::ceil(c1);
    r1 = std::ceil(r1);
    // Off the grid the ground is another's (the land round it, the sea): not known here.
    if (!(c0 >= 0.0f && r0 >= 0.0f && c1 <= static_cast<float>(field->getWidth() - 1) &&
          r1 <= static_cast<float>(field->getHeight() - 1)))
        return false;
    const int64_t columns = static_cast<int64_t>(c1 - c0) + 1, rows = static_cast<int64_t>(r1 - r0) + 1;
    if (columns * rows > maxSamples) return false;
    float low = std::numeric_limits<float>::max();
    const uint32_t first = static_cast<uint32_t>(c0), last = static_cast<uint32_t>(c1);
    // The plain grid keeps its samples row after row: read so, the query is cheap enough for every caster of every
    // cascade.
    const auto* plain = dynamic_cast<const HeightFieldT<float*>*>(field);
    const float* samples = plain ? plain->getDataAt(0) : nullptr;
    for (uint32_t r = static_cast<uint32_t>(r0); r <= static_cast<uint32_t>(r1); ++r) {
        if (samples) {
            const float* row = samples + static_cast<size_t>(r) * field->getWidth();
            for (uint32_t c = first; c <= last; ++c) low = std::min(low, row[c]);
        } else {
            for (uint32_t c = first; c <= last; ++c) low = std::min(low, field->getHeightAt(c, r));
        }
    }
    if (!std::isfinite(low)) return false;
    lowest = low;
    return true;
}

CascadedShadowMapRenderer::TexelRect CascadedShadowMapRenderer::readRect(const Point3D* corners, int count,
                                                                         const matrix_t& lightView, float halfWidth,
                                                                         float halfHeight, int size, float margin) {
    TexelRect whole;
    whole.column1 = whole.row1 = std::max(size, 0);
    if (!corners || count < 1 || size < 1 || !(halfWidth > 0.0f) || !(halfHeight > 0.0f) || !(margin >= 0.0f) ||
        !std::isfinite(halfWidth) || !std::isfinite(halfHeight) || !std::isfinite(margin))
        return whole;
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minY = minX, maxY = -minX;
    for (int i = 0; i < count; ++i) {
        const Point3D p = lightView * corners[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return whole;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Light x runs from -halfWidth at column 0 to halfWidth at column `size`; light y from halfHeight at row 0 down
    // to -halfHeight at row `size`. Rounded out in double so that a corner on a texel's edge keeps its texel.
    const double n = static_cast<double>(size);
    const auto column = [&](float x) { return (static_cast<double>(x) + halfWidth) / (2.0 * halfWidth) * n; };
    const auto row = [&](float y) { return (static_cast<double>(halfHeight) - y) / (2.0 * halfHeight) * n; };
    const auto clampTo = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, n)); };
    TexelRect rect;
    rect.column0 = clampTo(std::floor(column(minX - margin)));
    rect.column1 = clampTo(std::ceil(column(maxX + margin)));
    rect.row0 = clampTo(std::floor(row(maxY + margin)));
    rect.row1 = clampTo(std::ceil(row(minY - margin)));
    return rect;
}

matrix_t CascadedShadowMapRenderer::cropProjection(const matrix_t& projection, const TexelRect& rect, int size) {
    if (size < 1 || rect.empty()) return projection;
    // Clip space onto the part of it over the rectangle: its edges go to clip space's, rows counted down from y = 1.
    const double n = static_cast<double>(size);
    const double left = -1.0 + 2.0 * rect.column0 / n, right = -1.0 + 2.0 * rect.column1 / n;
    const double top = 1.0 - 2.0 * rect.row0 / n, bottom = 1.0 - 2.0 * rect.row1 / n;
    matrix_t crop;
    crop(0, 0) = static_cast<float>(2.0 / (right - left));
    crop(3, 0) = static_cast<float>(-(left + right) / (right - left));
    crop(1, 1) = static_cast<float>(2.0 / (top - bottom));
    crop(3, 1) = static_cast<float>(-(top + bottom) / (top - bottom));
    return then(projection, crop);
}

ViewportDesc CascadedShadowMapRenderer::rectViewport(const ViewportDesc& window, const TexelRect& rect, int width,
                                                     int height) {
    if (width < 1 || height < 1) return window;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The viewport truncates fractions to texels: a quarter texel over each whole count keeps them.
    const float left = static_cast<float>(std::lround(window.x * w)) + static_cast<float>(rect.column0);
    const float top = static_cast<float>(std::lround(window.y * h)) + static_cast<float>(rect.row0);
    ViewportDesc out = window;
    out.x = (left + kViewportRounding) / w;
    out.y = (top + kViewportRounding) / h;
    out.width = (static_cast<float>(rect.column1 - rect.column0) + kViewportRounding) / w;
    out.height = (static_cast<float>(rect.row1 - rect.row0) + kViewportRounding) / h;
    return out;
}

bool CascadedShadowMapRenderer::renderCascade(Scene3D& scene, const ref_ptr<CSMPartition>& partition,
                                              const Point3D& lightDirection, AbstractCamera* camera, int jobIndex,
                                              float shadowDistance, bool clearAtlas) {
    if (!partition || !camera || !target_ || !projection_calculator_) return false;
    const int index = partition->index_;
    ref_ptr<ShadowCascadeCam> cascadeCamera = getCamera(index, jobIndex);
    if (!cascadeCamera) {
        LOG_ERROR(Log::GFX, "no cascade camera for shadow partition " + std::to_string(index));
        return false;
    }

    // The slice and the whole shadowed range of the view.
    const matrix_t& view = camera->GetCameraMatrix();
    const Point3D position = camera->getPosition();
    const Point3D direction = -view.getForward();
    Point3D whole[8];
    Point3D slice[8];
    AbstractCamera::CalculateFrustumPoints(position, direction, view.getSideways(), view.getUpward(), camera->getFOV(),
                                           camera->getAspectRatio(), 0.0f, shadowDistance, whole);
    AbstractCamera::CalculateFrustumPoints(position, direction, view.getSideways(), view.getUpward(), camera->getFOV(),
                                           camera->getAspectRatio(), partition->near_, partition->far_, slice);

    bool degenerate = false;
    matrix_t light = lightBasis(lightDirection, &degenerate);
    if (degenerate && !warned_degenerate_light_) {
        LOG_ERROR(Log::GFX, "the sun's light direction has no usable length; its shadow falls straight down");
        warned_degenerate_light_ = true;
    }
    const Point3D forward = light.getForwardFast();
    const matrix_t toLight = inverse(light);
    const Box a = lightSpaceBox(slice, toLight);
    const Box b = lightSpaceBox(whole, toLight);
    const Point3D faceA = light * a.topFaceCentre();
    const Point3D faceB = light * b.topFaceCentre();
    const float reach = (faceB - faceA).mag_exact();
    const float depth = a.max.z - a.min.z;

    CascadeFitState& fit = fits_[index];
    fit.width = stabiliseExtent(fit.width, a.max.x - a.min.x);
    fit.height = stabiliseExtent(fit.height, a.max.y - a.min.y);

    // Behind the slice's face towards the light, looking back through it.
    light.setTrans(faceA - forward * partition->light_offset_ + forward * reach);
    matrix_t lightView = inverse(light);
    const float halfWidth = 0.5f * fit.width + partition->margin_;
    const float halfHeight = 0.5f * fit.height + partition->margin_;
    projection_calculator_->setOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.0f,
                                     partition->far_extra_ + depth - partition->light_offset_ + reach);
    const matrix_t projection = *projection_calculator_->getProjectionMatrix();

    // Moves the image in whole grid steps relative to an anchor that itself
    // moves only after the slice has travelled far, so the shadow does not shimmer.
    fit.anchor = updateAnchor(fit.anchor, faceA);
    const matrix_t toTexture = then(projection, clipToTextureMatrix());
    const Point4D anchor = then(lightView, toTexture).transform4D(fit.anchor);
    matrix_t snap;
    if (anchor.w != 0.0f) {
        snap.setTrans(snapOffset(kSnapGridCells * anchor.x / anchor.w),
                      snapOffset(kSnapGridCells * anchor.y / anchor.w), 0.0f);
    }
    lightView = then(then(then(lightView, toTexture), snap), inverse(toTexture));
    light = inverse(lightView);

    matrix_t shadowMatrix;
    makeTextureSpaceMatrix(shadowMatrix, lightView, projection);
    tools()->setJobMatrix(jobIndex, index, &shadowMatrix);

    cascadeCamera->setPosition(position);
    // The view reads the cascade only for points of its slice, each moved along its normal and gathered over two
    // by two texels; a light without a direction keeps every caster.
    const float texel = 2.0f * std::max(halfWidth, halfHeight) / static_cast<float>(cascade_size_);
    const float lookupReach = kCasterWallTexels * texel;
    cascadeCamera->setTexelSize(2.0f * std::min(halfWidth, halfHeight) / static_cast<float>(cascade_size_));
    // Only the part of the slice over its lowest ground holds lit pixels: the walls and the texels read hold that
    // part, which under a slanted sun is narrower seen along the light than the slice reaching under the ground.
    std::vector<Point3D> read(slice, slice + 8);
    Box footprint;
    for (const Point3D& corner : slice) footprint.add(corner);
    float ground = 0.0f;
    if (!degenerate && lowestTerrainGroundUnder(footprint.min.x, footprint.min.z, footprint.max.x, footprint.max.z,
                                                kMaxSliceGroundSamples, ground)) {
        std::vector<Point3D> above = sliceAbove(slice, ground - lookupReach);
        if (above.size() >= 3) read = std::move(above);
    }
    const int readCount = static_cast<int>(read.size());
    const std::vector<Point4D> walls =
        degenerate ? std::vector<Point4D>() : casterWalls(read.data(), readCount, light, lookupReach);
    cascadeCamera->setCasterWalls(walls);
    // Across the light the walls hold the casters; along it the slice's faces do, for what the light carries from
    // a caster to where the ground stops it: a car whose shadow falls wholly on the slice before is not drawn.
    cascadeCamera->setSliceSweep(degenerate ? std::vector<Point4D>() : sliceFaces(slice, lookupReach), -forward,
                                 &CascadedShadowMapRenderer::lowestTerrainGround);
    // Only the texels the view reads are drawn: the job's viewport is their rectangle and its projection that part
    // of the window, so each texel keeps its place and depth while the rest of the window is never rasterised (the
    // whole atlas is cleared). The culling frustum shrinks with it: along the light a caster outside the rectangle
    // falls on no texel inside it.
    const TexelRect texels =
        degenerate ? TexelRect{0, cascade_size_, 0, cascade_size_}
                   : readRect(read.data(), readCount, lightView, halfWidth, halfHeight, cascade_size_, lookupReach);
    const TexelRect rect = texels.empty() ? TexelRect{0, cascade_size_, 0, cascade_size_} : texels;
    const matrix_t drawProjection = cropProjection(projection, rect, cascade_size_);
    cascadeCamera->SetCameraMatrix(light);
    cascadeCamera->SetProjectionMatrix(drawProjection);
    cascadeCamera->CalculateFrustumFromProjectionMatrix();

    SceneRenderJob* job = new SceneRenderJob();
    job->kind_ = SceneRenderJob::KIND_SHADOW_MAP;
    job->viewport_ = rectViewport(partition->viewport_, rect, atlas_width_, cascade_size_);
    job->target_ = target_;
    job->color_index_ = jobIndex;
    job->viewport_index_ = jobIndex;
    job->camera_matrix_ = light;
    job->projection_ = drawProjection;
    job->camera_ = ref_ptr<AbstractCamera>(cascadeCamera.get());
    // The rest of the rectangle, outside the walls, is read by no lookup: its nearest depth refuses the casters'
    // fragments there before they are shaded.
    Point3D centre(0.0f, 0.0f, 0.0f);
    for (const Point3D& corner : read) centre += corner;
    centre *= 1.0f / static_cast<float>(readCount);
    job->depth_mask_ = shadow_depth_mask::outsideWalls(walls, forward, then(lightView, drawProjection), centre);
    // The view's first cascade clears the whole atlas at once and the later ones keep it: a clear of part of a
    // target is drawn as a quad by some GL drivers, a whole one is not, and the atlas ends the same.
    job->clear_ = clearAtlas;
    job->clear_whole_target_ = clearAtlas;
    job->clear_color_[0] = kClearDepth;
    job->clear_color_[1] = 0.0f;
    job->clear_color_[2] = 0.0f;
    job->clear_color_[3] = 0.0f;
    // The partition's bias is a distance along the light. The depth techniques add it to the projection's depth,
    // one unit of which spans the light camera's whole range, hundreds of metres as the camera stands far back
    // towards the light: it goes over in that unit, or it would be metres wide and no car would cast a shadow.
    const float depthPerUnit = std::fabs(projection(2, 2));
    job->depth_pass_constant_a_ = partition->depth_bias_offset_ * depthPerUnit;
    job->depth_pass_constant_b_ = partition->depth_bias_w_factor_ * depthPerUnit;
    job->job_matrix_slot_ = index;
    job->job_matrix_ = shadowMatrix;
    scene.addRenderJob(job, Scene3D::RJS_DEFAULT);

    publishShadowMaps();
    return true;
}

// ---- cascades --------------------------------------------------------------------

CascadedShadowMaps::CascadedShadowMaps() : renderer_(new CascadedShadowMapRenderer()) { instance = this; }

CascadedShadowMaps::~CascadedShadowMaps() {
    if (instance == this) instance = nullptr;
}

bool CascadedShadowMaps::init(AbstractRenderer* renderer, int resolution) {
    partitions_.clear();
    count_ = 0;
    for (int i = 0; i < kPartitionCount; ++i) {
        const PartitionSetup& s = kPartitions[i];
        partitions_.push_back(new CSMPartition(s.nearDist, s.farDist, i, s.depthBiasOffset, s.depthBiasWFactor,
                                               s.lightOffset, s.margin, s.farExtra));
    }
    if (!renderer_->init(renderer, kPartitionCount, resolution)) {
        partitions_.clear();
        return false;
    }
    const float n = static_cast<float>(kPartitionCount);
    for (int i = 0; i < kPartitionCount; ++i) {
        partitions_[static_cast<size_t>(i)]->viewport_ =
            ViewportDesc{static_cast<float>(i) / n, 0.0f, 1.0f / n, 1.0f, 0.0f, 1.0f};
    }
    count_ = kPartitionCount;
    return true;
}

bool CascadedShadowMaps::update(Scene3D& scene, const Point3D& lightDirection, AbstractCamera* camera, int jobIndex) {
    if (count_ == 0 || !camera) return false;
    if (jobIndex < 0 || jobIndex >= CascadedShadowMapRenderer::kMaxViewports) {
        LOG_ERROR(Log::GFX, "no shadow map exists for render job " + std::to_string(jobIndex));
        return false;
    }
    const float shadowDistance = partitions_.size() >= 2 ? partitions_.back()->far_ : 0.0f;
    // Until one is queued, each cascade is the first of the view and clears the atlas.
    bool clearAtlas = true;
    for (const ref_ptr<CSMPartition>& partition : partitions_) {
        if (renderer_->renderCascade(scene, partition, lightDirection, camera, jobIndex, shadowDistance, clearAtlas))
            clearAtlas = false;
    }
    const size_t n = static_cast<size_t>(count_);
    if (split_distances_.size() != n) split_distances_.resize(n, 0.0f);
    if (atlas_offsets_.size() != n) atlas_offsets_.resize(n, 0.0f);
    for (size_t i = 0; i < n && i < partitions_.size(); ++i) {
        split_distances_[i] = partitions_[i]->far_;
        atlas_offsets_[i] = partitions_[i]->viewport_.x;
    }
    return true;
}

namespace shadow_depth_mask {
namespace {

struct Flat {
    float x, y;
};

Flat operator+(Flat a, Flat b) { return {a.x + b.x, a.y + b.y}; }
Flat operator-(Flat a, Flat b) { return {a.x - b.x, a.y - b.y}; }
Flat operator*(Flat a, float s) { return {a.x * s, a.y * s}; }
float dot(Flat a, Flat b) { return a.x * b.x + a.y * b.y; }

bool toClip(const matrix_t& viewProjection, const Point3D& p, Flat* out) {
    const Point4D c = viewProjection.transform4D(p);
    if (!(c.w > 0.0f) || !std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    *out = {c.x / c.w, c.y / c.w};
    return true;
}

// The clip square, a little over its edges so that its border pixels are held; the viewport clips the rest.
constexpr float kSquareEdge = 1.001f;

// The part of the convex polygon on the side of the line through `a` that `normal` points to (or the other side).
std::vector<Flat> clipPolygon(const std::vector<Flat>& polygon, Flat a, Flat normal, bool beyond) {
    std::vector<Flat> out;
    const float sign = beyond ? 1.0f : -1.0f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Flat p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        const float dp = sign * dot(p - a, normal), dq = sign * dot(q - a, normal);
        if (dp >= 0.0f) out.push_back(p);
        if ((dp >= 0.0f) != (dq >= 0.0f)) out.push_back(p + (q - p) * (dp / (dp - dq)));
    }
    return out;
}

}  // namespace

std::vector<Point3D> outsideWalls(const std::vector<Point4D>& walls, const Point3D& lightDirection,
                                  const matrix_t& viewProjection, const Point3D& inside) {
    std::vector<Point3D> triangles;
    Flat centre{};
    if (walls.size() < 3 || !toClip(viewProjection, inside, &centre)) return triangles;
    // What is left of the square inside the walls so far: each wall takes the part beyond it, so the pieces
    // never overlap and every pixel outside is filled once.
    std::vector<Flat> left = {{-kSquareEdge, -kSquareEdge},
                              {kSquareEdge, -kSquareEdge},
                              {kSquareEdge, kSquareEdge},
                              {-kSquareEdge, kSquareEdge}};
    for (const Point4D& wall : walls) {
        const Point3D normal(wall.x, wall.y, wall.z);
        const float length2 = normal.magsquared();
        // A point the walls do not hold inside would turn a wall's outside in: no mask rather than a wrong one.
        if (!(length2 > 0.0f) || !(normal.dot(inside) + wall.w > 0.0f)) return {};
        // The wall's line in clip space: its point nearest the world's origin, and one further along it across
        // the light.
        const Point3D onWall = normal * (-wall.w / length2);
        Point3D across = lightDirection.cross(normal);
        if (!(across.magsquared() > 0.0f)) return {};
        across.normalize();
        Flat a{}, b{};
        if (!toClip(viewProjection, onWall, &a) || !toClip(viewProjection, onWall + across, &b)) return {};
        const Flat along = b - a;
        if (!(dot(along, along) > 0.0f)) return {};
        Flat out{-along.y, along.x};
        const float side = dot(centre - a, out);
        if (side == 0.0f) return {};
        if (side > 0.0f) out = out * -1.0f;
        const std::vector<Flat> piece = clipPolygon(left, a, out, true);
        for (size_t i = 1; i + 1 < piece.size(); ++i)
            for (const Flat& p : {piece[0], piece[i], piece[i + 1]}) triangles.emplace_back(p.x, p.y, 0.0f);
        left = clipPolygon(left, a, out, false);
        if (left.size() < 3) break;
    }
    return triangles;
}

bool draw(IDirect3DDevice9* device, const std::vector<Point3D>& triangles) {
    if (!device || triangles.size() < 3) return false;
    static const D3DVERTEXELEMENT9 kElements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    if (FAILED(device->CreateVertexDeclaration(kElements, &declaration)) || !declaration) return false;
    static const D3DRENDERSTATETYPE kStates[] = {
        D3DRS_ZENABLE,         D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,         D3DRS_COLORWRITEENABLE,  D3DRS_ALPHABLENDENABLE,
        D3DRS_ALPHATESTENABLE, D3DRS_CULLMODE,     D3DRS_STENCILENABLE, D3DRS_SCISSORTESTENABLE, D3DRS_FILLMODE};
    static const DWORD kValues[] = {D3DZB_TRUE, TRUE,         D3DCMP_ALWAYS, 0,     FALSE,
                                    FALSE,      D3DCULL_NONE, FALSE,         FALSE, D3DFILL_SOLID};
    constexpr size_t kCount = sizeof kStates / sizeof kStates[0];
    DWORD saved[kCount] = {};
    for (size_t i = 0; i < kCount; ++i) {
        if (FAILED(platform::d3d9::heldRenderState(device, kStates[i], &saved[i])))
            device->GetRenderState(kStates[i], &saved[i]);
        device->SetRenderState(kStates[i], kValues[i]);
    }
    IDirect3DVertexDeclaration9* previous = nullptr;
    device->GetVertexDeclaration(&previous);
    IDirect3DVertexBuffer9* stream = nullptr;
    UINT offset = 0, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    std::vector<float> vertices;
    vertices.reserve(triangles.size() * 3);
    for (const Point3D& p : triangles) vertices.insert(vertices.end(), {p.x, p.y, p.z});
    device->SetVertexDeclaration(declaration);
    const HRESULT hr = device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3),
                                               vertices.data(), 3 * sizeof(float));
    device->SetVertexDeclaration(previous);
    if (previous) previous->Release();
    device->SetStreamSource(0, stream, offset, stride);
    if (stream) stream->Release();
    for (size_t i = 0; i < kCount; ++i) device->SetRenderState(kStates[i], saved[i]);
    declaration->Release();
    return SUCCEEDED(hr);
}

bool drawOnCurrentRenderer(const std::vector<Point3D>& triangles) {
    auto* renderer = dynamic_cast<RendererXBox*>(AbstractRenderer::getCurrentRenderer());
    return renderer && draw(renderer->getDevice(), triangles);
}

}  // namespace shadow_depth_mask
