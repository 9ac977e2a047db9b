// A turret whose asset's own event nodes carry its weapon: each weapon pair
// names the asset itself as head and gun, so the weapons need no attached
// assets. The weapon file "media:/weapons/gun.settings" must exist; write
// kGunSettings there. Undone on every exit path of a test by release(), then,
// once every armed turret is gone, releaseNodes().
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetDefinitionFile.h"
#include "Asset/AssetInstance.h"
#include "Asset/AttachedEventNode.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/weapons/FxEvent.h"

namespace turret_test {

constexpr const char* kGunSettings =
    "Name = \"gun\"\nWeaponID = 0\nFireInterval(seconds) = 0.5\nBulletVelocity = 100\n"
    "BulletLifetime = 2\nUseSoundFirePerBullet = true\n";

class ArmedTurretBuilder {
public:
    // Arms the turret at a position with that many weapon pairs and runs its first update.
    void arm(const ref_ptr<Turret>& t, const Point3D& at, size_t pairs, bool hover = false) {
        ref_ptr<AssetDefinitionFile> definition(new AssetDefinitionFile());
        definition->setFileName("turret");
        AssetDefinitionFileElementEventNodes element;
        element.path_ = "turret/nodes.evn";
        definition->setEventNodeElements({element});
        matrix_t pose;
        pose.setTrans(at);
        asset_ = ref_ptr<AssetInstance>(new AssetInstance(new AssetBase(definition), pose, "armed"));
        asset_->createEventNodes();
        EXPECT_NE(asset_->getAttachedEventNodes(), nullptr);
        ref_ptr<AttachedEventNode> list(new AttachedEventNode(0, 0, "turret/nodes.evn", 0));
        nodes_.push_back(std::make_unique<FxEvent>());
        nodes_.back()->setWeaponFile("media:/weapons/gun.settings");
        EXPECT_TRUE(nodes_.back()->getWeaponInstance());
        list->addNode(nodes_.back().get(), AttachedEventNode::Pivot());
        asset_->getAttachedEventNodes()->push_back(list);

        t->getSetupParams().hover_ = hover;
        t->setAssetInstance(asset_);
        t->setWeaponECFGs(std::vector<std::pair<std::string, std::string>>(pairs, {"turret", "turret"}));
        if (t->getTurretSound()) t->getTurretSound()->init(hover);
        t->update(30.0f);
        armed_.push_back(t);
        assets_.push_back(asset_);
    }
    // Takes the asset off every armed turret and empties its node lists.
    void release() {
        for (const ref_ptr<Turret>& t : armed_) t->setAssetInstance(ref_ptr<AssetInstance>());
        armed_.clear();
        // The nodes are the builder's: no asset may delete them with its lists.
        for (const ref_ptr<AssetInstance>& asset : assets_)
            if (asset->getAttachedEventNodes()) asset->getAttachedEventNodes()->clear();
    }
    // Frees the nodes the turrets' weapons were made from: only after the turrets are gone.
    void releaseNodes() {
        assets_.clear();
        nodes_.clear();
        asset_ = ref_ptr<AssetInstance>();
    }
    const ref_ptr<AssetInstance>& asset() const { return asset_; }

private:
    ref_ptr<AssetInstance> asset_;
    std::vector<std::unique_ptr<FxEvent>> nodes_;
    std::vector<ref_ptr<Turret>> armed_;
    std::vector<ref_ptr<AssetInstance>> assets_;
};

}  // namespace turret_test
