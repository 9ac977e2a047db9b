#include "ParticleModule/src/TerrainTrack.h"

#include <algorithm>
#include <utility>

TerrainTrack::TerrainTrack(int32_t maxVertices, float minSpacing, ref_ptr<ManagedTexture2> textureA,
                           ref_ptr<ManagedTexture2> textureB, TrackType type)
    : max_vertices_(std::max(maxVertices, 0)),
      min_spacing_(minSpacing),
      texture_a_(std::move(textureA)),
      texture_b_(std::move(textureB)),
      type_(type) {}
