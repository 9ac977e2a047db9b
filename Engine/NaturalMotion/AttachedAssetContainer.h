// The child assets an avatar carries, as its settings list them: one record
// an "AttachedAsset" entry, with the child placed in the asset entity's
// default scene.
#pragma once

#include <vector>

#include "Asset/AttachedComponents.h"
#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class M3DInstance;
class Settings;

class AttachedAssetContainer : public Referenced {
public:
    // Reads every "AttachedAsset" entry: "ecfg_path" (the child's definition, below the media storage),
    // "attachment_name", "attached_mesh" and "offset_x", "offset_y", "offset_z". An entry whose definition
    // cannot be placed keeps its record without a child. False when some entry had no child.
    bool loadECFGfromSettings(const Settings& settings);
    const std::vector<AttachedAsset>& getAttachedAssets() const { return assets_; }
    // Places each child on its "attached_mesh" of the parent model (the model's own pose when the mesh is
    // absent), moved by its offset in that mesh's frame. A null parent places nothing.
    void onUpdate(const ref_ptr<M3DInstance>& parent);
    // Starts, in every child, the event nodes that lead somewhere and that nothing leads to (a carried gun fires).
    void triggerNodes();
    // Every level of every child's mesh model, in entry order.
    std::vector<ref_ptr<M3DInstance>> getAllM3DInstances() const;

private:
    std::vector<AttachedAsset> assets_;
};
