// A generated terrain's sky visibility, written into the occlusion byte of
// its normal map from the terrain's own horizon scan.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Renderer/GlobalIlluminationObject.h"
#include "Terrain/ChunkedTerrain.h"

namespace terrain_occlusion {

// Each texel takes the visibility at the middle of its cell, `spacing` units across.
inline void fill(ChunkedTerrain& terrain, float spacing) {
    uint8_t* texels = nullptr;
    int width = 0, height = 0;
    if (!terrain.getNormalMapBytes(texels, width, height)) return;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            GlobalIlluminationObject probe;
            float x = 0.0f, z = 0.0f;
            terrain.mapToWorld(i, j, x, z);
            probe.position_ = Point3D(x + 0.5f * spacing, 0.0f, z + 0.5f * spacing);
            terrain.getGlobalIllumination(&probe);
            const float visible = std::fmin(std::fmax(probe.horizon_visibility_, 0.0f), 1.0f);
            texels[(static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i)) *
                       ChunkedTerrain::kNormalBytes +
                   ChunkedTerrain::kOcclusionByte] = static_cast<uint8_t>(std::lround(visible * 255.0f));
        }
    }
}

}  // namespace terrain_occlusion
