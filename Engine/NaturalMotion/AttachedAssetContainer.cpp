#include "NaturalMotion/AttachedAssetContainer.h"

#include "Asset/src/AssetBaseManager.h"
#include "Asset/src/AssetEntity.h"
#include "Asset/src/AssetInstanceScene.h"
#include "Core/FileIO/IOEngine.h"
#include "Core/FileIO/Settings.h"
#include "Core/Kernel/Log.h"

bool AttachedAssetContainer::loadECFGfromSettings(const Settings& settings) {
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
        if (name.empty() || !IOEngine::isContainedRelativeName(name)) {
            LOG_ERROR(Log::LOADING,
                      "attached asset \"" + path + "\" refused: it names no definition below the media storage");
            all = false;
        } else if (entity && entity->getAssetBaseManager()->loadAssetDefinition(IO_MEDIA_PREFIX + name, false)) {
            asset.instance_ = entity->getDefaultInstanceScene()->createAssetInstance(name, {}, AssetInstanceDesc());
        }
        if (!asset.instance_) all = false;
        assets_.push_back(asset);
    }
    return all;
}
