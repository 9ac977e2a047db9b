// The engine entity that owns the game's vertex trails: tyre tracks and the
// beam trails of particle systems, kept in one list per track type, culled
// against the camera and drawn with the three trail effects. This build hands
// out no trails: createTrack gives an empty reference and every caller skips
// its trail work when it holds none, so the lists stay empty.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Renderer/ManagedTexture2.h"
#include "Scene/AbstractEntity.h"
#include "ParticleModule/TerrainTrack.h"

class AbstractCamera;
class ChunkShadowMapChache;
class Effect;

class VertexTrailManager : public AbstractEntity {
public:
    static constexpr const char* kTerrainTrackEffectName = "TerrainDecalDiffuseNormalTrailEffect";
    static constexpr const char* kBeamEffectName = "TerrainDecalTrailBeamTexturedEffect";
    static constexpr const char* kBeamColorVarianceEffectName = "TerrainDecalTrailBeamColorVarianceEffect";
    // The passes that draw beams; the depth passes keep the culls' caches; the terrain cache pass does not cull.
    static constexpr int kForwardPass = 0;
    static constexpr int kDeferredPass = 1;
    static constexpr int kShadowPass = 2;
    static constexpr int kDepthPass = 3;
    static constexpr int kNoCullPass = 5;
    static constexpr int kFrustumPoints = 12;

    using TrackList = std::vector<ref_ptr<TerrainTrack>>;

    // Becomes the instance.
    VertexTrailManager();
    ENTITY_TYPE_OPERATIONS(VertexTrailManager)

    // The manager of the running level, or null.
    static VertexTrailManager* getInstance() { return instance_; }

    // Looks the trail effects up and checks the renderer takes the track vertices.
    void Init(const char* argument) override;
    void UpdateFromCamera(const AbstractCamera* camera) override;
    void Render() override;
    // Culls for the pass (the current effect pass) unless it is the terrain cache pass, and draws the visible
    // beams in the forward and deferred passes.
    void createRenderCommands(const AbstractCamera* camera);
    void createRenderCommands(const AbstractCamera* camera, int pass);
    void updateThreaded() {}

    // No trail is handed out: an empty reference, the textures let go.
    ref_ptr<TerrainTrack> createTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                                      ref_ptr<ManagedTexture2> textureB, TerrainTrack::TrackType type);
    // Takes the track off the list of its type; one not listed empties that type's visible list.
    void removeTrack(ref_ptr<TerrainTrack> track);

    // A terrain track whose bound holds the point and whose last point lies within 1 of it.
    bool onTrack(const Point3D& point) const;
    // A terrain track's points added since its upload overlap the box.
    bool isRegionDirty(const AABB& box) const;
    // A terrain track near the box has vertices waiting for upload.
    bool isVBDirty(const AABB& box) const;
    void setCascades(ChunkShadowMapChache* cascades) { cascades_ = cascades; }
    ChunkShadowMapChache* getCascades() const { return cascades_; }

    const TrackList& getTracks(TerrainTrack::TrackType type) const { return tracks_[index(type)]; }
    const TrackList& getVisibleTracks(TerrainTrack::TrackType type) const { return visible_[index(type)]; }

    static inline Effect* terrain_track_effect_ = nullptr;
    static inline Effect* beam_effect_ = nullptr;
    static inline Effect* beam_color_variance_effect_ = nullptr;
    static inline float track_width_ = 1.0f;

protected:
    // Stops being the instance when it is the current one.
    ~VertexTrailManager() override;

private:
    // Overlap on every axis: the centre distance at most half the sum of the extents.
    static bool boxesOverlap(const AABB& a, const AABB& b);
    static size_t index(TerrainTrack::TrackType type) {
        return type >= 0 && type < TerrainTrack::kTrackTypeCount ? static_cast<size_t>(type) : 0;
    }
    void cull(const AbstractCamera* camera, int pass);
    void clearFrustumCaches();

    std::array<TrackList, TerrainTrack::kTrackTypeCount> tracks_;
    std::array<TrackList, TerrainTrack::kTrackTypeCount> visible_;
    ChunkShadowMapChache* cascades_ = nullptr;
    // The frustum corners of the last beam cull and of the last terrain cull.
    std::array<std::array<Point3D, kFrustumPoints>, 2> frustum_cache_{};
    std::array<bool, 2> frustum_cached_{};

    static inline VertexTrailManager* instance_ = nullptr;
};
