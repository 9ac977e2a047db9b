// The sun's cascaded shadow maps: each view camera is cut along its viewing
// direction into three slices, and each slice gets an orthographic light
// camera and a third of one atlas texture. The light cameras are fitted,
// stabilised and snapped to the texel grid so that the shadow holds still
// while the camera moves; every slice becomes a depth job of the scene.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Point4D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/AbstractRenderTarget.h"
#include "Renderer/CameraMatrixCalculator.h"
#include "Renderer/ViewportDesc.h"
#include "Graphics/cameras/AbstractCamera.h"

class AbstractRenderer;
class Scene3D;

// One slice of the view and its place in the atlas.
class CSMPartition : public Referenced {
public:
    CSMPartition(float nearDist, float farDist, int index, float depthBiasOffset, float depthBiasWFactor,
                 float lightOffset, float margin, float farExtra);

    float near_;
    float far_;
    // The depth bias of the cascade's depth job, a distance along the light in world units: the offset plus the
    // w factor per unit of w (1 in the orthographic light projection). The job gets them in the projection's depth
    // units as its depth-pass constants B and A.
    float depth_bias_w_factor_;
    float depth_bias_offset_;
    // Distance term of the light camera placement; negative pulls it towards the light.
    float light_offset_;
    // Added on every side of the orthographic window.
    float margin_;
    float far_extra_;
    int32_t index_;
    ViewportDesc viewport_{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};

protected:
    ~CSMPartition() override = default;
};

// The light camera of one cascade. Its position is the viewer's, so that
// distance-based choices made while its depth job draws match the view.
class ShadowCascadeCam : public AbstractCamera {
public:
    static constexpr const char* kName = "ShadowCascadeCam";

    ShadowCascadeCam() : AbstractCamera(kName) {}
    void FrameMove(const FrameContext&) override {}
    Point3D getPosition() const override { return position_; }
    void setPosition(const Point3D& position) { position_ = position; }

    // Walls along the light round the view's slice as the light sees it, widened by the lookup's reach: the
    // view reads this cascade only inside them, so a box wholly outside one of them casts nothing it reads.
    // Each is (normal, distance), the inside where normal . p + distance >= 0; none leaves every box in.
    void setCasterWalls(std::vector<Point4D> walls) { caster_walls_ = std::move(walls); }
    const std::vector<Point4D>& getCasterWalls() const { return caster_walls_; }

    // The lowest ground over the rectangle [minX, maxX] x [minZ, maxZ]; false where it is not known.
    using GroundFloor = std::function<bool(float minX, float minZ, float maxX, float maxZ, float& lowest)>;
    // The slice's faces widened by the lookup's reach (each (normal, distance), the inside where
    // normal . p + distance >= 0), the way the light travels and the ground that stops it. A caster's shadow is
    // the box swept along the light until the ground takes the light; when that sweep stays outside one face no
    // point the view reads this cascade for lies in it. No faces, no sweep test; no ground, an endless sweep.
    void setSliceSweep(std::vector<Point4D> faces, const Point3D& lightTravel, GroundFloor ground) {
        slice_faces_ = std::move(faces);
        light_travel_ = lightTravel;
        ground_ = std::move(ground);
    }
    const std::vector<Point4D>& getSliceFaces() const { return slice_faces_; }
    // The side of the cascade's texels across the light, the finer of its window's two; 0 where not known.
    void setTexelSize(float size) { texel_size_ = size; }
    float getTexelSize() const { return texel_size_; }
    bool mayShadowSlice(const AABB& box) const;

protected:
    ~ShadowCascadeCam() override = default;

private:
    // How far along the light the box's shadow can reach before the ground stops it; infinity when unknown.
    float sweepLength(const AABB& box) const;

    Point3D position_{0.0f, 0.0f, 0.0f};
    float texel_size_ = 0.0f;
    std::vector<Point4D> caster_walls_;
    std::vector<Point4D> slice_faces_;
    Point3D light_travel_{0.0f, -1.0f, 0.0f};
    GroundFloor ground_;
};

// What fitting keeps between frames for one cascade: the stabilised window
// and the anchor the texel grid is snapped to. It belongs to the partition,
// so every view, eye and capture face that uses the partition shares it.
struct CascadeFitState {
    float width = 0.0f;
    float height = 0.0f;
    Point3D anchor{0.0f, 0.0f, 0.0f};
};

class CascadedShadowMapRenderer : public Referenced {
public:
    // A colour texture per viewport the frame can have, so every split-screen
    // player (and each job index the techniques read) has a map of its own.
    static constexpr int kMaxViewports = 4;
    static constexpr const char* kTargetName = "cascaded shadow map";
    // The window grows at once by this factor and shrinks only when the
    // stored size is more than the shrink band too large.
    static constexpr float kWindowGrowth = 1.05f;
    static constexpr float kWindowShrinkBand = 1.1f;
    // Snapping works on a grid of this many cells across the texture and
    // moves the image in steps of this many cells.
    static constexpr float kSnapGridCells = 512.0f;
    static constexpr float kSnapStepCells = 3.0f;
    // The anchor follows the slice only after it has moved this far.
    static constexpr float kAnchorDistance = 300.0f;
    // How far round its slice, in the cascade's texels, the view may read a cascade: the lookup's normal offset
    // and its two-by-two gather, with room to spare.
    static constexpr float kCasterWallTexels = 4.0f;

    CascadedShadowMapRenderer();

    // False, logged, when the target cannot be made or the sizes are not positive.
    bool init(AbstractRenderer* renderer, int cascadeCount, int cascadeSize);
    // Fits, publishes and queues the depth job of one cascade for one view; false when nothing was queued. With
    // clearAtlas the job first clears the whole atlas (the view's colour map and the shared depth), else nothing.
    bool renderCascade(Scene3D& scene, const ref_ptr<CSMPartition>& partition, const Point3D& lightDirection,
                       AbstractCamera* camera, int jobIndex, float shadowDistance, bool clearAtlas = true);

    int getCascadeCount() const { return cascade_count_; }
    int getCascadeSize() const { return cascade_size_; }
    int getAtlasWidth() const { return atlas_width_; }
    ref_ptr<AbstractRenderTarget> getTarget() const { return target_; }
    // The camera of a cascade of the view that queues its jobs as render job `jobIndex`: each view has its own.
    ref_ptr<ShadowCascadeCam> getCamera(int index, int jobIndex = 0) const;
    // Null until the partition was fitted once.
    const CascadeFitState* getFitState(int partitionIndex) const;

    // The window rule: the new stored size for a stored size and a measured extent.
    static float stabiliseExtent(float stored, float extent);
    // The texture-space offset that moves a projected coordinate (in grid cells) onto the snap grid.
    static float snapOffset(float projectedCells);
    // The anchor kept, or the face centre when the slice has moved beyond the anchor distance.
    static Point3D updateAnchor(const Point3D& anchor, const Point3D& faceCentre);
    // The light's basis (sideways, upward, forward; no translation): a camera with
    // it looks along the light. A light along x, of zero length or not finite still
    // gets an orthonormal basis.
    static matrix_t lightBasis(const Point3D& lightDirection, bool* degenerate = nullptr);
    // The walls round the corners seen along the light (the basis' sideways and upward axes): the edges of their
    // convex outline moved outwards by the margin; none when the outline has no area.
    static std::vector<Point4D> casterWalls(const Point3D* corners, int count, const matrix_t& basis, float margin);
    // The faces of a slice of the view (its near quad, then its far quad, as AbstractCamera::CalculateFrustumPoints
    // gives them), each moved outwards by the margin; a face without area (the near face of a slice starting at
    // the eye) gives none, and corners that are not finite give no faces at all.
    static std::vector<Point4D> sliceFaces(const Point3D corners[8], float margin);
    // The lowest height of the terrain's height field over a rectangle: false when no terrain has one or the
    // rectangle reaches off the grid or over too many of its vertices.
    static bool lowestTerrainGround(float minX, float minZ, float maxX, float maxZ, float& lowest);
    // The same over more samples: the ground under a whole slice, looked for once a cascade.
    static bool lowestTerrainGroundUnder(float minX, float minZ, float maxX, float maxZ, int64_t maxSamples,
                                         float& lowest);
    // The part of a slice (its eight corners as sliceFaces takes them) at or above the height: the corners above it
    // and where the slice's edges cross it. No lit pixel lies under the ground, so below the lowest ground of the
    // slice the view reads no cascade. Empty when no corner lies above.
    static std::vector<Point3D> sliceAbove(const Point3D corners[8], float height);

    // The texels of a cascade the view can read, [column0, column1) x [row0, row1) with rows counted down from the
    // top as the viewport counts them.
    struct TexelRect {
        int column0 = 0, column1 = 0, row0 = 0, row1 = 0;
        bool empty() const { return column1 <= column0 || row1 <= row0; }
    };
    // The rectangle of a window of `size` texels a side and half extents halfWidth, halfHeight round the light
    // view's axis that holds the corners seen along the light, widened by the margin (world units) and rounded out
    // to whole texels, within the window; the whole window for corners or sizes that are not finite.
    static TexelRect readRect(const Point3D* corners, int count, const matrix_t& lightView, float halfWidth,
                              float halfHeight, int size, float margin);
    // The projection of a window of `size` texels a side narrowed to the rectangle: drawn into the rectangle's
    // viewport, every point lands on the texel and at the depth the whole projection gives it.
    static matrix_t cropProjection(const matrix_t& projection, const TexelRect& rect, int size);
    // The viewport of the rectangle of a window (a viewport of a target `width` by `height` texels, its rows
    // counted down from the top), as fractions that truncate to the rectangle's texels.
    static ViewportDesc rectViewport(const ViewportDesc& window, const TexelRect& rect, int width, int height);

protected:
    ~CascadedShadowMapRenderer() override = default;

private:
    void publishShadowMaps();

    ref_ptr<CameraMatrixCalculator> projection_calculator_;
    int cascade_count_ = 0;
    int atlas_width_ = 0;
    int cascade_size_ = 0;
    std::vector<ref_ptr<ShadowCascadeCam>> cameras_;
    ref_ptr<AbstractRenderTarget> target_;
    // Keyed by partition index, shared by every job that fits the partition.
    std::map<int, CascadeFitState> fits_;
    bool warned_degenerate_light_ = false;
};

class CascadedShadowMaps {
public:
    static constexpr int kPartitionCount = 3;
    // Read by the light techniques.
    static CascadedShadowMaps* instance;

    CascadedShadowMaps();
    ~CascadedShadowMaps();
    CascadedShadowMaps(const CascadedShadowMaps&) = delete;
    CascadedShadowMaps& operator=(const CascadedShadowMaps&) = delete;

    // The three partitions and the atlas of "resolution" texels per cascade side.
    bool init(AbstractRenderer* renderer, int resolution);
    // The cascades of one camera, stored as the shadow maps and matrices of
    // the render job "jobIndex"; false, logged, for a job index no map exists for.
    bool update(Scene3D& scene, const Point3D& lightDirection, AbstractCamera* camera, int jobIndex);

    int getCount() const { return count_; }
    const std::vector<ref_ptr<CSMPartition>>& getPartitions() const { return partitions_; }
    ref_ptr<CascadedShadowMapRenderer> getRenderer() const { return renderer_; }
    const std::vector<float>& getSplitDistances() const { return split_distances_; }
    const std::vector<float>& getAtlasOffsets() const { return atlas_offsets_; }

private:
    std::vector<ref_ptr<CSMPartition>> partitions_;
    int count_ = 0;
    ref_ptr<CascadedShadowMapRenderer> renderer_;
    std::vector<float> split_distances_;
    std::vector<float> atlas_offsets_;
};
