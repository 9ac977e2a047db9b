// The terrain and level names the terrain keeps for the whole program: a
// test that loads a terrain clears them when it ends.
#pragma once

#include "Graphics/AbstractTerrain.h"

namespace terrain_test {

inline void clearCurrentTerrain() {
    AbstractTerrain::current_terrain_ = nullptr;
    AbstractTerrain::current_terrain_name_.clear();
    AbstractTerrain::current_terrain_path_.clear();
    AbstractTerrain::occlusion_map_name_.clear();
    AbstractTerrain::default_panorama_name_.clear();
}

}  // namespace terrain_test
