// The level's sea: whether it is on and the height of its surface, for the
// terrain's surface-height query and the water techniques. Its settings file
// belongs to the weather subsystem, which this build does not have: loading
// one is refused, logged, and the sea stays off.
#pragma once

#include <mutex>
#include <string>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/ref_ptr.h"
#include "Engine/AbstractEntity.h"

class TerrainRenderMaterial;

class SeaWaterLevel : public AbstractEntity {
public:
    SeaWaterLevel();
    ENTITY_TYPE_OPERATIONS(SeaWaterLevel)
    void Init(const char*) override {}
    void Render() override {}

    // The sea of the level, the one made last that still exists, or none.
    static SeaWaterLevel* current() { return current_; }
    bool isEnabled() const { return enabled_; }
    float getLevelHeight() const { return level_height_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    void setLevelHeight(float height) { level_height_ = height; }
    bool loadFromSettingsFile(const std::string& path);

    // The ground material under the water at a point: the deep-water one
    // where the water above the terrain is deeper than the threshold, else the
    // shallow one; both are the current terrain material manager's, by id,
    // and kept after their first use. None without them.
    ref_ptr<TerrainRenderMaterial> getTerrainRenderMaterial(const Point3D& position);
    void setTerrainMaterialIds(int deepId, int shallowId);
    void setDeepWaterDepth(float depth) { deep_water_depth_ = depth; }

protected:
    ~SeaWaterLevel() override;

private:
    static inline SeaWaterLevel* current_ = nullptr;
    bool enabled_ = false;
    float level_height_ = 0.0f;
    // Material ids of the terrain material file; -1 for none.
    int deep_material_id_ = -1;
    int shallow_material_id_ = -1;
    float deep_water_depth_ = 1.0f;
    ref_ptr<TerrainRenderMaterial> deep_material_;
    ref_ptr<TerrainRenderMaterial> shallow_material_;
    // Ground queries come from the vehicle, particle and sound threads.
    std::mutex material_mutex_;
};
