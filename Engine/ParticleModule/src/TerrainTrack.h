// A trail of points on the ground or in the air: a tyre track pressed into the
// terrain or a particle system's beam. Its owner marks it when the trail is
// broken (a wheel leaving the ground), so the next point starts a new strip.
#pragma once

#include <cstdint>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/ManagedTexture2.h"

class TerrainTrack : public Referenced {
public:
    enum TrackType : int32_t {
        TERRAIN_TRACK = 0,
        BEAM = 1,
        BEAM_COLOR_VARIANCE = 2,
    };
    static constexpr int32_t kTrackTypeCount = 3;

    TerrainTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                 ref_ptr<ManagedTexture2> textureB, TrackType type);

    // The trail is broken here; cleared again when a gap is written.
    void markTrailDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    TrackType getType() const { return type_; }
    int32_t getMaxVertices() const { return max_vertices_; }
    float getMinSpacing() const { return min_spacing_; }
    const ref_ptr<ManagedTexture2>& getTextureA() const { return texture_a_; }
    const ref_ptr<ManagedTexture2>& getTextureB() const { return texture_b_; }

protected:
    ~TerrainTrack() override = default;

private:
    int32_t max_vertices_;
    float min_spacing_;
    ref_ptr<ManagedTexture2> texture_a_;
    ref_ptr<ManagedTexture2> texture_b_;
    TrackType type_;
    bool dirty_ = false;
};
