// The node manager through which event nodes get the asset instances they
// need: it is at the same time an asset scene with a cell grid of its own,
// updated when the node graph updates its managers, and it writes the
// definitions of the assets in use to a file when a node scene begins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetInstanceScene.h"
#include "Kernel/ref_ptr.h"
#include "Scene/AbstractNodeManager.h"
#include "Korvane/components/NodeAssetSource.h"

class AssetInstance;

class AssetNodeManager : public AbstractNodeManager, public AssetInstanceScene, public NodeAssetSource {
public:
    static constexpr unsigned int kWorldSize = 32768;
    static constexpr unsigned int kCellsPerSide = 3;
    static constexpr const char* kBasesRecordName = "NodeAssetBases";
    static constexpr int32_t kBasesRecordVersion = 0;
    static constexpr const char* kBasesFolder = "NodeScenes/";
    static constexpr const char* kBasesExtension = ".AssetBases";

    AssetNodeManager();
    ~AssetNodeManager() override = default;

    void updateManager(const float& frameTime, const std::vector<TriggerActuatorHolder*>& holders) override;
    void onScenePrep(const std::string& sceneName) override { (void)sceneName; }
    // Writes the asset-bases file of the scene.
    void onSceneBegin(const std::string& sceneName) override;

    // An instance of the definition in this manager's scene; the definition is loaded first when no base is
    // registered under the path. Null when it cannot be loaded.
    ref_ptr<AssetInstance> createNodeAssetInstance(const std::string& path, const AssetInstanceDesc& desc) override;
    AssetInstanceScene* getNodeAssetScene() override { return this; }

    // The file is derived data: it goes below the cache storage, and only for a scene name that is a plain file
    // name, so no scene name can place it elsewhere. Empty for a name that is refused.
    static std::string assetBasesPath(const std::string& sceneName);
    // The definitions of every key of the scene whose base is registered, after the header and their count.
    // Keys without a base are left out of the file and its count.
    void writeAssetBases(ByteWriter& writer) const;
};
