#include "Korvane/LevelModules.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "Core/Kernel/Log.h"

void reportMissingSubsystem(const std::string& subsystem, const std::string& what) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(mutex);
    if (!told.insert(subsystem).second) return;
    LOG_WARNING(Log::LOADING, "the " + subsystem + " subsystem is not part of this build: " + what);
}

void MissingModuleEntity::Init(const char*) {
    reportMissingSubsystem(subsystem_, "\"" + getName() + "\" loads nothing and draws nothing");
}

ChunkedTerrain::ChunkedTerrain() : MissingModuleEntity("terrain") { current_terrain_ = this; }

ChunkedTerrain::~ChunkedTerrain() {
    if (current_terrain_ == this) current_terrain_ = nullptr;
}

bool ChunkedTerrain::loadTerrainFromFile(const std::string& heightMap, const std::string&, const std::string&, float,
                                         bool, bool) {
    reportMissingSubsystem(subsystem_, "no terrain is loaded");
    LOG_ERROR(Log::LOADING, "the terrain " + heightMap + " cannot be loaded");
    return false;
}

bool ChunkedTerrain::loadMaterialMap(const std::string& path) {
    LOG_ERROR(Log::LOADING, "the terrain material map " + path + " cannot be loaded");
    return false;
}

bool ChunkedTerrain::setMaterialFile(const std::string& path) {
    reportMissingSubsystem(subsystem_, "no terrain is loaded");
    LOG_ERROR(Log::LOADING, "the terrain material file " + path + " cannot be applied");
    return false;
}

bool ChunkedTerrain::loadDecalsFromFile(const std::string& path) {
    LOG_ERROR(Log::LOADING, "the terrain decals " + path + " cannot be loaded");
    return false;
}

bool SeaWaterLevel::loadFromSettingsFile(const std::string& path) {
    reportMissingSubsystem(subsystem_, "no sea is loaded");
    LOG_ERROR(Log::LOADING, "the sea water settings " + path + " cannot be loaded");
    return false;
}

bool AssetInstanceScene::loadMountainAssetListFile(const std::string& path, bool, bool,
                                                   std::vector<ref_ptr<AssetInstance>>&) {
    reportMissingSubsystem("assets", "no asset list is loaded");
    LOG_ERROR(Log::LOADING, "the asset list " + path + " cannot be loaded");
    return false;
}

bool AssetEntity::hasListener(const std::string& type) const {
    return std::find(listeners_.begin(), listeners_.end(), type) != listeners_.end();
}

void AssetEntity::addListener(const std::string& type) {
    if (!hasListener(type)) listeners_.push_back(type);
}

bool AssetLightingFile::loadAssetLighting(std::vector<ref_ptr<AssetInstance>>, const std::string& path) {
    reportMissingSubsystem("assets", "no asset lighting is loaded");
    LOG_ERROR(Log::LOADING, "the asset lighting " + path + " cannot be loaded");
    return false;
}

SoundXMLResourceManager& SoundXMLResourceManager::getInstance() {
    static SoundXMLResourceManager manager;
    return manager;
}
