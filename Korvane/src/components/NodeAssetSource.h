// What event nodes that own an asset instance need of the asset node
// manager: an instance made from a definition path, and the scene it lives
// in. The asset node manager implements it; nodes find it through the event
// module under the manager's name.
#pragma once

#include <string>

#include "Kernel/ref_ptr.h"

class AssetInstance;
class AssetInstanceScene;
struct AssetInstanceDesc;

class NodeAssetSource {
public:
    static constexpr const char* kManagerName = "AssetNodeManager";

    // Null when no definition of the path can be had.
    virtual ref_ptr<AssetInstance> createNodeAssetInstance(const std::string& path, const AssetInstanceDesc& desc) = 0;
    virtual AssetInstanceScene* getNodeAssetScene() = 0;

    // The one registered with the event module, or null.
    static NodeAssetSource* find();

protected:
    ~NodeAssetSource() = default;
};
