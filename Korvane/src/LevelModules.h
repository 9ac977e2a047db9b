// The level's modules whose subsystems this build does not have yet: each
// is registered under the name the level loading uses, says once that its
// subsystem is missing, and answers every load with failure.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Point3D.h"
#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "Engine/AbstractEntity.h"
#include "Engine/AbstractTerrain.h"
#include "Forest/src/GroundFoliage/GroundFoliage.h"
#include "Korvane/ImpactEffectManager.h"
#include "Korvane/PowerupManager.h"

// Logs, once per subsystem and process, that the subsystem is missing.
void reportMissingSubsystem(const std::string& subsystem, const std::string& what);

// An entity standing for a module whose subsystem is missing.
class MissingModuleEntity : public AbstractEntity {
public:
    explicit MissingModuleEntity(const char* subsystem) : subsystem_(subsystem) {}
    void Init(const char*) override;
    void Render() override {}

protected:
    ~MissingModuleEntity() override = default;
    const char* subsystem_;
};

#define KORVANE_MISSING_MODULE(Class, Subsystem)    \
    class Class : public MissingModuleEntity {      \
    public:                                         \
        Class() : MissingModuleEntity(Subsystem) {} \
        ENTITY_TYPE_OPERATIONS(Class)               \
    };

KORVANE_MISSING_MODULE(CloudEntity, "clouds")
KORVANE_MISSING_MODULE(VertexTrailManager, "trails")
KORVANE_MISSING_MODULE(WeaponManager, "weapons")

#undef KORVANE_MISSING_MODULE

class ChunkedTerrain : public MissingModuleEntity, public AbstractTerrain {
public:
    ChunkedTerrain();
    ENTITY_TYPE_OPERATIONS(ChunkedTerrain)
    bool loadTerrainFromFile(const std::string& heightMap, const std::string& panorama, const std::string& occlusionMap,
                             float vertexSpacing, bool first, bool second) override;
    bool loadMaterialMap(const std::string& path) override;
    bool setMaterialFile(const std::string& path) override;
    bool loadDecalsFromFile(const std::string& path) override;

protected:
    ~ChunkedTerrain() override;
};

class SeaWaterLevel : public MissingModuleEntity {
public:
    SeaWaterLevel() : MissingModuleEntity("sea water") {}
    ENTITY_TYPE_OPERATIONS(SeaWaterLevel)
    bool loadFromSettingsFile(const std::string& path);
};

// The asset placeholders live in their own namespace so that the asset
// library's classes of the same names, linked into the same program, stay apart.
namespace pending_assets {

class AssetInstance : public Referenced {
public:
    Point3D getPosition() const { return position_; }

private:
    Point3D position_;
};

class AssetInstanceScene {
public:
    bool loadMountainAssetListFile(const std::string& path, bool first, bool second,
                                   std::vector<ref_ptr<AssetInstance>>& instances);
};

class AssetEntity : public MissingModuleEntity {
public:
    AssetEntity() : MissingModuleEntity("assets") {}
    ENTITY_TYPE_OPERATIONS(AssetEntity)
    AssetInstanceScene* getDefaultInstanceScene() { return &scene_; }
    // Component listeners by type name, each at most once, in order of registration.
    bool hasListener(const std::string& type) const;
    void addListener(const std::string& type);
    const std::vector<std::string>& getListeners() const { return listeners_; }

private:
    AssetInstanceScene scene_;
    std::vector<std::string> listeners_;
};

class AssetLightingFile {
public:
    static bool loadAssetLighting(std::vector<ref_ptr<AssetInstance>> instances, const std::string& path);
};

}  // namespace pending_assets

using pending_assets::AssetEntity;
using pending_assets::AssetInstance;
using pending_assets::AssetInstanceScene;
using pending_assets::AssetLightingFile;

// The sound-material file of the level, kept for the audio layer.
class SoundXMLResourceManager {
public:
    static SoundXMLResourceManager& getInstance();
    void setMaterialSoundXMLFilename(const std::string& name) { material_sound_file_ = name; }
    const std::string& getMaterialSoundXMLFilename() const { return material_sound_file_; }

private:
    std::string material_sound_file_;
};
