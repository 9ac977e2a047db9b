#include "Asset/src/AssetInstanceScene.h"

#include "Asset/src/AssetBase.h"
#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstance.h"
#include "Asset/src/AssetRenderInstance.h"
#include "Core/Kernel/Log.h"
#include "Core/Kernel/StopWatch.h"
#include "Core/Physic/PhysicEngine.h"
#include "Engine/CellObjectScene.h"
#include "Engine/CellObjectStreamer.h"

AssetInstanceScene::AssetInstanceScene(const std::string& name, unsigned int worldSize, unsigned int cellsPerSide) {
    PhysicEngine* physics = PhysicEngine::getInstance();
    if (PhysicEngine::getScene() && physics && !physic_groups_initialized_) {
        physic_groups_initialized_ = true;
        AssetBase::loaded_objects_actor_group_ =
            static_cast<int32_t>(physics->getActorGroupID("ActorGroup_LoadedObjects"));
        AssetBase::loaded_dynamic_objects_actor_group_ =
            static_cast<int32_t>(physics->getActorGroupID("ActorGroup_LoadedDynamicalObjects"));
    }
    if (CellObjectStreamer* streamer = CellObjectStreamer::getInstance())
        cell_scene_ = streamer->createScene(this, name, worldSize, cellsPerSide);
    if (!cell_scene_)
        LOG_ERROR(Log::LOADING, "asset scene \"" + name + "\" has no cell grid: its instances are not streamed");
    if (AssetEntity* entity = AssetEntity::getInstance()) entity->getAssetBaseManager()->registerAssetInstManager(this);
}

AssetInstanceScene::~AssetInstanceScene() {
    clearAllAssets();
    if (CellObjectStreamer* streamer = CellObjectStreamer::getInstance(); streamer && cell_scene_)
        streamer->deleteScene(cell_scene_->getName());
    cell_scene_ = nullptr;
    if (AssetEntity* entity = AssetEntity::getInstance())
        entity->getAssetBaseManager()->unregisterAssetInstManager(this);
}

int AssetInstanceScene::getLoadedObjectsActorGroup() { return AssetBase::loaded_objects_actor_group_; }
int AssetInstanceScene::getLoadedDynamicObjectsActorGroup() { return AssetBase::loaded_dynamic_objects_actor_group_; }
bool AssetInstanceScene::isResourceSharingEnabled() { return AssetRenderResourceM3D::resource_sharing_; }
bool AssetInstanceScene::isResourceStreamingEnabled() { return AssetRenderResourceM3D::resource_streaming_; }
bool AssetInstanceScene::isTextureCompressionEnabled() { return AssetRenderResourceM3D::texture_compression_; }
void AssetInstanceScene::enableResourceEngineSharing(bool on) { AssetRenderResourceM3D::resource_sharing_ = on; }
void AssetInstanceScene::enableResourceStreaming(bool on) { AssetRenderResourceM3D::resource_streaming_ = on; }

void AssetInstanceScene::file(AssetInstance* instance) {
    if (cell_scene_) cell_scene_->addCellObject(instance);
}

bool AssetInstanceScene::unfile(AssetInstance* instance) {
    return cell_scene_ && cell_scene_->removeCellObject(instance);
}

ref_ptr<AssetInstance> AssetInstanceScene::createAssetInstance(const std::string& path,
                                                               const std::vector<unsigned int>& versions,
                                                               const AssetInstanceDesc& desc) {
    std::vector<ref_ptr<AssetInstance>> made;
    createAssetInstances(path, versions, {desc}, false, made);
    return made.empty() ? nullptr : made.front();
}

void AssetInstanceScene::createAssetInstances(const std::string& path, const std::vector<unsigned int>& versions,
                                              const std::vector<AssetInstanceDesc>& descs, bool unused,
                                              std::vector<ref_ptr<AssetInstance>>& out) {
    (void)unused;
    AssetEntity* entity = AssetEntity::getInstance();
    if (!entity) return;
    const std::string key = AssetDefinitionFile::convertRawFilePath(path);
    ref_ptr<AssetBase> base = entity->getAssetBaseManager()->getAssetBase(key);
    if (!base) return;
    for (const AssetInstanceDesc& desc : descs) {
        ref_ptr<AssetInstance> instance(new AssetInstance(base, desc.pose_, desc.guid_));
        entity->onInstanceLoaded(this, instance.get(), desc, versions);
        asset_list_[key].push_back(instance);
        file(instance.get());
        out.push_back(instance);
    }
}

bool AssetInstanceScene::deleteAssetInstance(AssetInstance* instance) {
    if (!instance) return false;
    auto it = asset_list_.find(instance->getBaseFileName());
    if (it == asset_list_.end()) return false;
    std::vector<ref_ptr<AssetInstance>>& list = it->second;
    for (auto i = list.begin(); i != list.end(); ++i) {
        if (i->get() != instance) continue;
        // The scene's handle keeps the instance alive until it is erased.
        if (AssetEntity* entity = AssetEntity::getInstance()) entity->onInstanceUnLoaded(this, instance);
        unfile(instance);
        list.erase(i);
        return true;
    }
    return false;
}

bool AssetInstanceScene::addAsset(ref_ptr<AssetInstance>& instance, bool fileInCell) {
    if (!instance) return false;
    const std::string key = instance->getBaseFileName();
    if (key.empty()) return false;
    if (AssetEntity* entity = AssetEntity::getInstance())
        entity->getAssetBaseManager()->registerAssetBase(key, instance->getAssetBase(), false);
    asset_list_[key].push_back(instance);
    if (fileInCell) file(instance.get());
    return true;
}

bool AssetInstanceScene::addAssets(AssetInstanceScene* other, bool fileInCell) {
    if (!other || other == this) return false;
    bool all = true;
    AssetEntity* entity = AssetEntity::getInstance();
    // A copy: the other scene's table is read while this one grows.
    const AssetList source = other->asset_list_;
    for (const auto& [key, list] : source) {
        if (list.empty()) continue;
        if (key.empty() || !list.front()->getAssetBase()) all = false;
        if (entity && !key.empty() && list.front()->getAssetBase())
            entity->getAssetBaseManager()->registerAssetBase(key, list.front()->getAssetBase(), false);
        for (const ref_ptr<AssetInstance>& instance : list) {
            asset_list_[key].push_back(instance);
            if (fileInCell) file(instance.get());
        }
    }
    return all;
}

bool AssetInstanceScene::removeAsset(ref_ptr<AssetInstance>& instance, bool unused) {
    (void)unused;
    if (!instance) return false;
    auto it = asset_list_.find(instance->getBaseFileName());
    if (it == asset_list_.end()) return false;
    std::vector<ref_ptr<AssetInstance>>& list = it->second;
    for (auto i = list.begin(); i != list.end(); ++i) {
        if (*i != instance) continue;
        unfile(instance.get());
        list.erase(i);
        return true;
    }
    return false;
}

void AssetInstanceScene::setAssetPoseUpdateCellStreamer(AssetInstance* instance, const matrix_t& pose) {
    if (!instance) return;
    if (!cell_scene_ || !cell_scene_->movesToOtherCell(instance, pose)) {
        instance->setPose(pose, 0);
        return;
    }
    if (!cell_scene_->removeCellObject(instance)) return;
    instance->setPose(pose, 0);
    cell_scene_->addCellObject(instance);
}

void AssetInstanceScene::getAssetListPerType(std::vector<ref_ptr<AssetInstance>>& out, const std::string& key) const {
    out.clear();
    auto it = asset_list_.find(key);
    if (it != asset_list_.end()) out = it->second;
}

void AssetInstanceScene::clearAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    AssetEntity* entity = AssetEntity::getInstance();
    const std::vector<ref_ptr<AssetInstance>> list = it->second;
    for (const ref_ptr<AssetInstance>& instance : list) {
        if (entity) entity->onInstanceUnLoaded(this, instance.get());
        unfile(instance.get());
    }
    it->second.clear();
}

void AssetInstanceScene::unloadAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    for (const ref_ptr<AssetInstance>& instance : it->second) instance->cellLeave(this, Point2D(0.0f, 0.0f));
}

void AssetInstanceScene::updateAssetsByType(const std::string& path) {
    auto it = asset_list_.find(AssetDefinitionFile::convertRawFilePath(path));
    if (it == asset_list_.end()) return;
    for (const ref_ptr<AssetInstance>& instance : it->second) {
        unfile(instance.get());
        file(instance.get());
    }
}

void AssetInstanceScene::clearAllAssets() {
    if (AssetEntity* entity = AssetEntity::getInstance()) entity->onSceneUnloaded(this);
    StopWatch watch("clearAllAssets", __FILE__, __LINE__);
    if (cell_scene_) cell_scene_->clear();
    asset_list_.clear();
}

void AssetInstanceScene::getAllAssets(std::vector<ref_ptr<AssetInstance>>& out) const {
    out.clear();
    for (const auto& [key, list] : asset_list_) out.insert(out.end(), list.begin(), list.end());
}

int AssetInstanceScene::getNumRegisteredAssetInstances() const {
    size_t n = 0;
    for (const auto& [key, list] : asset_list_) n += list.size();
    return static_cast<int>(n);
}

void AssetInstanceScene::enableAssetInstances(bool enabled) {
    for (const auto& [key, list] : asset_list_)
        for (const ref_ptr<AssetInstance>& instance : list) instance->setEnabled(enabled, true);
}

void AssetInstanceScene::resetAllDynamicAssets() {
    for (const auto& [key, list] : asset_list_) {
        for (const ref_ptr<AssetInstance>& instance : list) {
            if (instance->getCollisionMesh()) instance->getCollisionMesh()->enable();
            if (instance->readFlag(AssetInstance::AIF_DYNAMIC_PHYSIC)) instance->resetPose();
        }
    }
}

void AssetInstanceScene::fullLoadEveryAsset() {
    for (const auto& [key, list] : asset_list_) {
        for (const ref_ptr<AssetInstance>& instance : list) {
            // The frame update alone loads nothing: load first, whatever the cell.
            instance->load();
            instance->updateInCell(instance->getPose().getTrans());
        }
    }
}
