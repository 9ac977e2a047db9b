/*
 * Builds child asset instances from settings and keeps them posed on a parent model. Loading fills
 * a list of records that the per-frame placement, the event trigger and the model collection then
 * walk in entry order, skipping records without a child. Loading comes first, since until then the
 * list is empty and the other calls do nothing.
 */
#include "NaturalMotion/AttachedAssetContainer.h"

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetInstanceScene.h"
#include "Asset/AssetRenderInstance.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/IOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/Log.h"

bool AttachedAssetContainer::loadECFGfromSettings(const Settings& settings) {
    // A repeated load replaces the earlier records instead of adding to them.
    assets_.clear();
    bool all = true;
    AssetEntity* entity = AssetEntity::getInstance();
    for (const Settings& entry : settings.getIndexedSettingsList("AttachedAsset")) {
        AttachedAsset asset;
        const std::string path = entry.getString("ecfg_path", "");
        asset.attachment_name_ = entry.getString("attachment_name", "");
        asset.attached_mesh_ = entry.getString("attached_mesh", "");
        asset.offset_x_ = entry.getFloat("offset_x", 0.0f);
        asset.offset_y_ = entry.getFloat("offset_y", 0.0f);
        asset.offset_z_ = entry.getFloat("offset_z", 0.0f);
        const std::string name = AssetDefinitionFile::convertRawFilePath(path);
        // The name is checked before the media prefix is joined to it, so a refused path never
        // reaches the definition loader.
        if (name.empty() || !IOEngine::isContainedRelativeName(name)) {
            LOG_ERROR(Log::LOADING,
                      "attached asset \"" + path + "\" refused: it names no definition below the media storage");
            all = false;
        } else if (entity && entity->getAssetBaseManager()->loadAssetDefinition(IO_MEDIA_PREFIX + name, false)) {
            asset.instance_ = entity->getDefaultInstanceScene()->createAssetInstance(name, {}, AssetInstanceDesc());
        }
        // Also covers a null entity, a definition that fails to load and a creation that returns
        // null; the loop still goes on to later entries.
        if (!asset.instance_) all = false;
        assets_.push_back(asset);
    }
    return all;
}

void AttachedAssetContainer::onUpdate(const ref_ptr<M3DInstance>& parent) {
    if (!parent) return;
    for (AttachedAsset& asset : assets_) {
        if (!asset.instance_) continue;
        // A found index is cached; while it stays negative, the name is looked up again on each
        // update.
        if (asset.mesh_index_ < 0 && !asset.attached_mesh_.empty())
            asset.mesh_index_ = parent->getMeshID(asset.attached_mesh_);
        // The upper bound matters because the index may be cached: index 5 on a parent with 4
        // meshes falls back to the model's pose.
        matrix_t pose = asset.mesh_index_ >= 0 && asset.mesh_index_ < parent->getNumMeshes()
                            ? parent->getMeshPose(static_cast<uint32_t>(asset.mesh_index_))
                            : parent->getPose();
        const Point3D offset(asset.offset_x_, asset.offset_y_, asset.offset_z_);
        // Offsets run along the pose's own axes, so (0, 2, 0) moves the child by twice the upward
        // vector, however the mesh is turned.
        pose.getTrans() = pose.getTrans() + pose.getSideways() * offset.x + pose.getUpward() * offset.y +
                          pose.getForward() * offset.z;
        asset.instance_->setPose(pose, 0);
    }
}

void AttachedAssetContainer::triggerNodes() {
    for (AttachedAsset& asset : assets_) {
        if (asset.instance_) asset.instance_->triggerNodes();
    }
}

std::vector<ref_ptr<M3DInstance>> AttachedAssetContainer::getAllM3DInstances() const {
    std::vector<ref_ptr<M3DInstance>> all;
    for (const AttachedAsset& asset : assets_) {
        if (!asset.instance_) continue;
        auto* render = dynamic_cast<AssetRenderInstanceM3D*>(asset.instance_->getRenderInstance());
        // The cast yields null for other render types, which therefore add nothing.
        if (!render || !render->getM3DInstance()) continue;
        const std::vector<ref_ptr<M3DInstance>>& levels = render->getLodInstances();
        all.insert(all.end(), levels.begin(), levels.end());
    }
    return all;
}
