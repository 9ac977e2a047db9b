// The engine entity that owns the game's vertex trails: tyre tracks and the
// beam trails of particle systems. This build hands out no trails yet:
// createTrack gives an empty reference and every caller skips its trail work
// when it holds none, so nothing is drawn.
#pragma once

#include <cstdint>

#include "Core/Kernel/ref_ptr.h"
#include "Core/Renderer/ManagedTexture2.h"
#include "Engine/AbstractEntity.h"
#include "ParticleModule/src/TerrainTrack.h"

class VertexTrailManager : public AbstractEntity {
public:
    // Becomes the instance.
    VertexTrailManager();
    ENTITY_TYPE_OPERATIONS(VertexTrailManager)

    // The manager of the running level, or null.
    static VertexTrailManager* getInstance() { return instance_; }

    void Init(const char* argument) override;
    void Render() override {}

    // No trail is handed out: an empty reference, the textures let go.
    ref_ptr<TerrainTrack> createTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                                      ref_ptr<ManagedTexture2> textureB, TerrainTrack::TrackType type);
    // Gives a trail back; an empty one is ignored.
    void removeTrack(ref_ptr<TerrainTrack> track);

protected:
    // Stops being the instance when it is the current one.
    ~VertexTrailManager() override;

private:
    static inline VertexTrailManager* instance_ = nullptr;
};
