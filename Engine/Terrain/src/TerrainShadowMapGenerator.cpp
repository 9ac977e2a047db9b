/*
 * Fills the shadow byte of a terrain lighting map, either by having the lighting cooker cast it or
 * by reading it from a compressed file. setShadowMapJob stores the inputs, streamedIOLoading does
 * the work with them, and contextUnlocking lets go of the map. The map pointer doubles as the busy
 * flag, so a new job should be set only after the unlock. The two static functions hold the real
 * work and use none of the job's state.
 */
#include "Terrain/TerrainShadowMapGenerator.h"

#include <algorithm>
#include <cmath>

#include "Asset/lighting/LightingCooker.h"
#include "Kernel/Log.h"
#include "Graphics/AbstractHeightField.h"
#include "Terrain/TerrainMapFiles.h"

namespace {

constexpr int kPriorityClass = 2;

// A map coordinate of a world position, kept within [-1, W] before the cast
// so that no far or unset bound overflows an int.
int mapCoordinate(float c, uint32_t width) {
    // Clamp would let NaN through, and casting that to int is undefined. For a width of 1025, 3000
    // gives 1025 and -7 gives -1, so values off either side stay recognisable.
    if (std::isnan(c)) return -1;
    return static_cast<int>(std::floor(std::clamp(c, -1.0f, static_cast<float>(width))));
}

}  // namespace

TerrainShadowMapGenerator::TerrainShadowMapGenerator(AbstractHeightField* field)
    : OneShotLoader("TerrainShadowMapUpdater", false, kPriorityClass, 0), field_(field) {}

void TerrainShadowMapGenerator::setShadowMapJob(uint8_t* map, int rowPitch, const std::string& shadowFileBase,
                                                const Point3D& sunDirection, const AABB& bounds, bool recompute) {
    map_ = map;
    row_pitch_ = rowPitch;
    shadow_file_base_ = shadowFileBase;
    sun_direction_ = sunDirection;
    bounds_ = bounds;
    recompute_ = recompute;
    // Cleared so that a job that never runs, or has no map, does not report the previous job's
    // success.
    last_result_ = false;
}

void TerrainShadowMapGenerator::streamedIOLoading() {
    if (map_ == nullptr || field_ == nullptr) return;
    last_result_ = recompute_ ? computeShadowMap(*field_, shadow_file_base_, sun_direction_, map_, row_pitch_, bounds_)
                              : readShadowMapIntoTexture(*field_, shadow_file_base_, map_, row_pitch_);
}

// The map is not owned, so nothing is freed.
void TerrainShadowMapGenerator::contextUnlocking() { map_ = nullptr; }

bool TerrainShadowMapGenerator::readShadowMapIntoTexture(const AbstractHeightField& field,
                                                         const std::string& shadowFileBase, uint8_t* map,
                                                         int rowPitch) {
    // Texels stand for cells between samples: 1025 samples give 1024 texels, and a row pitch of
    // 4096 bytes.
    const int columns = static_cast<int>(field.getWidth()) - 1, rows = static_cast<int>(field.getHeight()) - 1;
    if (map == nullptr || columns <= 0 || rows <= 0 || rowPitch != columns * kTexelBytes) return false;
    return readCompressedMapChannel(map, columns, rows, kTexelBytes, kShadowChannel, shadowFileBase + kFileEnding);
}

bool TerrainShadowMapGenerator::computeShadowMap(AbstractHeightField& field, const std::string& shadowFileBase,
                                                 const Point3D& sunDirection, uint8_t* map, int rowPitch,
                                                 const AABB& bounds) {
    const uint32_t width = field.getWidth();
    if (map == nullptr || width < 2) return false;
    if (field.getHeight() != width) {
        LOG_ERROR(Log::LOADING, "the terrain shadow map needs a square grid; " + std::to_string(width) + " x " +
                                    std::to_string(field.getHeight()) + " is not");
        return false;
    }
    // Serves both as the highest sample index and as the number of texels a side.
    const int last = static_cast<int>(width) - 1;
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
    field.worldToMapF(bounds.GetMin().x, bounds.GetMin().z, minX, minZ);
    field.worldToMapF(bounds.GetMax().x, bounds.GetMax().z, maxX, maxZ);
    int x0 = mapCoordinate(minX, width), z0 = mapCoordinate(minZ, width);
    int x1 = mapCoordinate(maxX, width), z1 = mapCoordinate(maxZ, width);
    // Bounds west of the map, or empty ones, stand for the whole map.
    if (x1 < 0 || x1 < x0 || z1 < z0) {
        x0 = z0 = 0;
        x1 = z1 = last;
    }
    // One cell is added on each side, then kept on the grid: 10 to 20 becomes 9 to 21, while a
    // start of 0 stays 0.
    x0 = std::clamp(x0 - 1, 0, last);
    z0 = std::clamp(z0 - 1, 0, last);
    x1 = std::clamp(x1 + 1, 0, last);
    z1 = std::clamp(z1 + 1, 0, last);
    if (rowPitch != last * kTexelBytes) return false;
    if (LightingCooker::getInstance() == nullptr) LightingCooker::createInstance();
    if (!LightingCooker::getInstance()->fillShadowMapData(sunDirection, field, map, last, x0, z0, x1, z1,
                                                          kShadowChannel)) {
        return false;
    }
    // Reached only after a successful cast. The whole map is saved, not just the region, so texels
    // outside the bounds go to the file with whatever shadow the map already held.
    return writeCompressedMapChannel(map, last, last, kTexelBytes, shadowFileBase + kFileEnding);
}
