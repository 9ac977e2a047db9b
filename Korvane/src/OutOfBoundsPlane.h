// Four vertical planes fencing a level along the world X and Z axes: where
// they stand, whether a point lies outside them, which way an impact on them
// points, and the animated grid drawn for each plane while the camera is near.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/EffectParams.h"
#include "Scene/AbstractEntity.h"
#include "Graphics/OutOfBoundsBounce.h"

class Effect;
class GeoChunk;
class IndexBuffer;
class ManagedTexture2;
class VertexBuffer;

class OutOfBoundsPlane : public AbstractEntity {
public:
    enum ePlaneId { PositiveX = 0, NegativeX = 1, PositiveZ = 2, NegativeZ = 3 };
    static constexpr int kPlanes = 4;
    static constexpr int kRenderStage = 8;
    static constexpr float kDefaultDistance = 1024.0f;
    static constexpr float kGridScale = 2.48f;
    // A plane is drawn while the camera is at most this far from it.
    static constexpr float kVisibleDistance = 70.0f;
    // Nearer than this to two planes at once counts as their corner.
    static constexpr float kCornerThreshold = 2.0f;
    static constexpr float kCornerComponent = 0.7071f;
    // The animation time starts again after this many seconds.
    static constexpr float kTimeWrap = 512.0f;
    static constexpr int kGridResolution = 140;
    static constexpr int kGridHalfSize = 10;
    static constexpr const char* kConfigFile = "/out_of_bounds_config.cfg";
    static constexpr const char* kDefaultNoiseTexture = "terrain\\PerlinNoise2d.png";
    static constexpr const char* kEffectName = "AssetBoundEffect";

    // The engine's list, so the fence technique reads what the players write.
    static inline std::vector<Point3D>& bounce_positions_ = OutOfBoundsBounce::positions_;

    OutOfBoundsPlane();
    OutOfBoundsPlane(const OutOfBoundsPlane& other);
    OutOfBoundsPlane& operator=(const OutOfBoundsPlane& other);
    ENTITY_TYPE_OPERATIONS(OutOfBoundsPlane)

    void Init(const char* argument) override;
    void RenderPrepass() override {}
    void Render() override {}
    void FrameMove(const FrameContext& frame) override;
    void UpdateFromCamera(const AbstractCamera* camera) override;

    bool isOutOfBounds(const Point3D& p) const;
    Point3D getImpactNormal(const Point3D& p) const;
    // False, changing nothing, when the folder's configuration is missing or
    // unreadable; a missing key leaves its plane where it was.
    bool loadFromSettings(const std::string& levelFolder);
    bool saveToSettings(const std::string& levelFolder) const;

    void setNoiseTexture(const std::string& path);
    ref_ptr<ManagedTexture2> getNoiseTexture() const;
    const std::string& getNoiseTexturePath() const { return noise_texture_path_; }
    void setPlanePositionOnAxis(ePlaneId plane, float position) { positions_[plane] = position; }
    float getPlanePosition(ePlaneId plane) const { return positions_[plane]; }
    void setOutOfBoundsDistance(float distance) { distance_ = distance; }
    float getOutOfBoundsDistance() const { return distance_; }
    void setFadeInScale(float scale) { fade_in_scale_ = scale; }
    float getFadeInScale() const { return fade_in_scale_; }
    void setGridColor(const Point3D& colour) { grid_colour_ = colour; }
    Point3D getGridColor() const { return grid_colour_; }
    float getTime() const { return time_; }
    bool isPlaneVisible(ePlaneId plane) const { return visible_[plane]; }
    const Point3D& getPlaneCentre(ePlaneId plane) const { return centres_[plane]; }
    const matrix_t& getPlaneMatrix(ePlaneId plane) const { return plane_matrices_[plane]; }
    Effect* getEffect() const { return effect_; }
    unsigned getQueuedDraws() const { return queued_draws_; }

    static OutOfBoundsPlane* current() { return out_of_bounds_plane_; }

    void FullRender() {}
    void initEffects() {}

protected:
    ~OutOfBoundsPlane() override;

private:
    static std::string configPath(const std::string& levelFolder);

    static OutOfBoundsPlane* out_of_bounds_plane_;

    ref_ptr<GeoChunk> grid_;
    ref_ptr<IndexBuffer> grid_indices_;
    ref_ptr<VertexBuffer> grid_vertices_;
    EffectParams params_;
    matrix_t matrix_;
    Effect* effect_ = nullptr;
    Point3D centres_[kPlanes];
    matrix_t orientations_[kPlanes];
    float positions_[kPlanes] = {0.0f, 0.0f, 0.0f, 0.0f};
    float distance_ = kDefaultDistance;
    float grid_scale_ = kGridScale;
    bool visible_[kPlanes] = {false, false, false, false};
    matrix_t plane_matrices_[kPlanes];
    ref_ptr<ManagedTexture2> noise_texture_;
    std::string noise_texture_path_;
    float fade_in_scale_ = 1.0f;
    float time_ = 0.0f;
    Point3D grid_colour_{0.4f, 1.0f, 0.5f};
    unsigned queued_draws_ = 0;
};
