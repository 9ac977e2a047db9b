#include "ParticleModule/src/VertexTrailManager.h"

VertexTrailManager::VertexTrailManager() : AbstractEntity("VertexTrailManager") { instance_ = this; }

VertexTrailManager::~VertexTrailManager() {
    if (instance_ == this) instance_ = nullptr;
}

void VertexTrailManager::Init(const char*) {}

// The textures are held by value and go with the call.
ref_ptr<TerrainTrack> VertexTrailManager::createTrack(int32_t, float, ref_ptr<ManagedTexture2>,
                                                      ref_ptr<ManagedTexture2>, TerrainTrack::TrackType) {
    return {};
}

// No trail is listed, so there is none to take off a list.
void VertexTrailManager::removeTrack(ref_ptr<TerrainTrack>) {}
