// The child assets an avatar carries, as its settings list them: one record
// an "AttachedAsset" entry, with the child placed in the asset entity's
// default scene.
#pragma once

#include <vector>

#include "Asset/src/AttachedComponents.h"

class Settings;

class AttachedAssetContainer {
public:
    // Reads every "AttachedAsset" entry: "ecfg_path" (the child's definition, below the media storage),
    // "attachment_name", "attached_mesh" and "offset_x", "offset_y", "offset_z". An entry whose definition
    // cannot be placed keeps its record without a child. False when some entry had no child.
    bool loadECFGfromSettings(const Settings& settings);
    const std::vector<AttachedAsset>& getAttachedAssets() const { return assets_; }

private:
    std::vector<AttachedAsset> assets_;
};
