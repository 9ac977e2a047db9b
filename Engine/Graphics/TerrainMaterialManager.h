// All ground materials of one terrain: one configuration per name, read from
// and written back to the terrain material file, one render material per
// material id, and the static queries that answer which material lies at a
// world position (sea water, decals, the terrain's own blend) for vehicles,
// wheel particles, particle systems and sound.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Graphics/TerrainMaterialConfig.h"
#include "Graphics/TerrainRenderMaterial.h"

class TiXmlElement;

class TerrainMaterialManager {
public:
    static constexpr const char* kDefaultFile = "media:/materials/DTML.tml";
    static constexpr int MAT_HASH_SIZE = 535;
    // Physics material id of the queries that find no material.
    static constexpr int32_t kNoPhysicMaterial = -2;
    using CacheEntry = std::pair<int32_t, ref_ptr<TerrainRenderMaterial>>;

    TerrainMaterialManager();
    ~TerrainMaterialManager();
    TerrainMaterialManager(const TerrainMaterialManager&) = delete;
    TerrainMaterialManager& operator=(const TerrainMaterialManager&) = delete;

    // The manager made last, until it goes.
    static TerrainMaterialManager* getInstance() { return current_instance_; }

    // Replaces the configurations by those of the file; false, logged, for a
    // file that cannot be read, is not UTF-8 text or has no root element.
    bool loadMaterials(const std::string& fileName);
    // Writes every configuration to the file; false, logged, when it could
    // not be written whole.
    bool saveMaterials(const std::string& fileName) const;
    // Reads the configuration's own entry of the stored material file again.
    bool reloadMaterial(const ref_ptr<TerrainMaterialConfig>& config);
    // Forgets the configurations; the render materials stay.
    void clear();
    // Keeps an earlier configuration of the same name; the render material
    // at the id is replaced.
    void addTerrainMaterialConfig(const ref_ptr<TerrainMaterialConfig>& config);
    // False, logged, when the old name is unknown or the new one is taken.
    bool renameTerrainMaterialConfig(const std::string& oldName, const std::string& newName);
    void removeTerrainMaterialConfig(const std::string& name);
    void removeTerrainMaterialConfig(const ref_ptr<TerrainMaterialConfig>& config);
    // By the name up to its first '#', else up to its first '.'.
    ref_ptr<TerrainMaterialConfig> getTerrainMaterialConfig(const std::string& name) const;
    // The first in name order with that id, or an empty reference.
    const ref_ptr<TerrainMaterialConfig>& getTerrainMaterialConfig(int id) const;
    const ref_ptr<TerrainRenderMaterial>& getDefaultRenderMaterial(int id) const;
    const std::map<std::string, ref_ptr<TerrainMaterialConfig>>& getMaterialMap() const { return configs_; }
    const std::vector<ref_ptr<TerrainRenderMaterial>>& getRenderMaterials() const { return render_materials_; }
    const std::string& getMaterialFileName() const { return file_name_; }

    // The material at a world position: the sea's while the point lies under
    // its surface, else the current terrain's, which is cached per unit cell
    // of x and z. Any thread.
    static ref_ptr<TerrainRenderMaterial> getCurrentRenderMaterial(const Point3D& position);
    static int getCurrentPhysicMaterialId(const Point3D& position);
    // The sea's material under water, else that of the decal there with the
    // height taken into account; not cached.
    static ref_ptr<TerrainRenderMaterial> getUnalignedRenderMaterialYAccurate(const Point3D& position);
    static int getUnalignedPhysicMaterialIdYAccurate(const Point3D& position);
    // The material of the terrain decal at the position, if any.
    static ref_ptr<TerrainRenderMaterial> getCurrentDecalRenderMaterial(const Point3D& position);
    static int getCurrentDecalPhysicId(const Point3D& position);
    static void getCacheHits(int& hits, int& misses, bool reset);
    static void clearMaterialCache();
    // The cache slot and key of a position: x and z moved by 2048 and truncated.
    static uint32_t cacheKey(const Point3D& position);

private:
    // The child elements of a "TERRAIN_MATERIAL" into the configuration.
    static void readMaterialData(const TiXmlElement* element, TerrainMaterialConfig& config, float missingOffset);
    static bool readDocument(const std::string& fileName, std::string& text);
    static int physicIdOf(const ref_ptr<TerrainRenderMaterial>& material);
    // The sea's material when the position lies under its surface, else none.
    static ref_ptr<TerrainRenderMaterial> seaWaterMaterial(const Point3D& position);
    static ref_ptr<TerrainRenderMaterial> instanceMaterial(int id);

    static inline TerrainMaterialManager* current_instance_ = nullptr;
    static inline std::mutex cache_mutex_;
    static inline CacheEntry material_cache_[MAT_HASH_SIZE];
    static inline int dbg_cache_hits_ = 0;
    static inline int dbg_cache_misses_ = 0;

    std::map<std::string, ref_ptr<TerrainMaterialConfig>> configs_;
    std::vector<ref_ptr<TerrainRenderMaterial>> render_materials_;
    std::string file_name_;
};
