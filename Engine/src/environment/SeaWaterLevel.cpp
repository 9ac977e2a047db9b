/*
 * Tracks the current sea and picks the ground material beneath it, looking each material up by id
 * once and keeping it under a lock.
 */
#include "Engine/environment/SeaWaterLevel.h"

#include "Core/Kernel/Log.h"
#include "Engine/AbstractTerrain.h"
#include "Engine/TerrainMaterialManager.h"

SeaWaterLevel::SeaWaterLevel() : AbstractEntity("SeaWaterLevel") { current_ = this; }

SeaWaterLevel::~SeaWaterLevel() {
    if (current_ == this) current_ = nullptr;
}

bool SeaWaterLevel::loadFromSettingsFile(const std::string& path) {
    LOG_ERROR(Log::LOADING,
              "the sea water settings " + path + " cannot be loaded: this build has no weather subsystem");
    enabled_ = false;
    return false;
}

void SeaWaterLevel::setTerrainMaterialIds(int deepId, int shallowId) {
    std::lock_guard<std::mutex> lock(material_mutex_);
    deep_material_id_ = deepId;
    shallow_material_id_ = shallowId;
    // Dropping the kept materials makes the next query look up the new ids.
    deep_material_ = nullptr;
    shallow_material_ = nullptr;
}

ref_ptr<TerrainRenderMaterial> SeaWaterLevel::getTerrainRenderMaterial(const Point3D& position) {
    float ground = 0.0f;
    const AbstractTerrain* terrain = AbstractTerrain::current();
    // Where no terrain height is known, the point's own height stands in for the ground.
    if (terrain == nullptr || !terrain->getHeight(position.x, position.z, ground)) ground = position.y;
    // With the surface at 10 and a threshold of 1, ground at 8.5 is deep; ground at 9 is exactly
    // at the threshold and counts as shallow.
    const bool deep = level_height_ - ground > deep_water_depth_;
    std::lock_guard<std::mutex> lock(material_mutex_);
    ref_ptr<TerrainRenderMaterial>& kept = deep ? deep_material_ : shallow_material_;
    // A lookup that finds nothing leaves this empty, so the next call tries again.
    if (!kept) {
        TerrainMaterialManager* materials = TerrainMaterialManager::getInstance();
        if (materials != nullptr)
            kept = materials->getDefaultRenderMaterial(deep ? deep_material_id_ : shallow_material_id_);
    }
    return kept;
}
