// A stand-in for the asset node manager's part that the event nodes use: it
// makes their asset instances in the scene it is given.
#pragma once

#include <string>
#include <vector>

#include "Asset/AssetInstanceScene.h"
#include "Korvane/components/NodeAssetSource.h"
#include "Scene/AbstractNodeManager.h"

class SceneNodeAssets : public AbstractNodeManager, public NodeAssetSource {
public:
    explicit SceneNodeAssets(AssetInstanceScene* scene) : AbstractNodeManager(kManagerName), scene_(scene) {}
    void updateManager(const float&, const std::vector<TriggerActuatorHolder*>&) override {}
    ref_ptr<AssetInstance> createNodeAssetInstance(const std::string& path, const AssetInstanceDesc& desc) override {
        return scene_->createAssetInstance(path, {}, desc);
    }
    AssetInstanceScene* getNodeAssetScene() override { return scene_; }

private:
    AssetInstanceScene* scene_;
};
