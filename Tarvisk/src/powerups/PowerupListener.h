// The listener of the asset component "PowerUp": every instance of a level
// whose definition carries the component becomes a power-up, kept by the
// instance's GUID and in a bounding tree. Each frame the listener updates its
// power-ups and lets the manager's pickers take the visible ones their boxes
// touch; bullets are tested against them through the manager. The game
// derives its own listener to choose the kinds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "FileIO/ResourceLoader.h"
#include "Kernel/RadixSort.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/PowerupRenderModel.h"
#include "Korvane/PowerupManager.h"
#include "Tarvisk/powerups/PowerUp.h"
#include "Tarvisk/powerups/PowerupBoundingTree.h"

class PowerupPicker;
class WeaponManager;

class PowerupListener : public AssetComponentListener, public PowerupShotListener {
public:
    // A bullet is tested against the power-ups within this box edge around it.
    static constexpr float kBulletBoxSize = 5.0f;
    // A bullet hits when it is closer than this to the centre, which stands this high over the pose.
    static constexpr float kBulletHitDistance = 2.0f;
    static constexpr float kShotCentreHeight = 0.5f;

    // Joins the current manager, making one first when there is none. Hands its host to every power-up
    // it registers. The game's listener belongs to the engine's asset entity, which outlives every state that could
    // hand it a host, so it answers from the engine running.
    explicit PowerupListener(const GameHost& host = GameHost::running());
    const GameHost& host() const { return host_; }
    PowerupListener(const PowerupListener&) = delete;
    PowerupListener& operator=(const PowerupListener&) = delete;

    const char* getComponentName() const override { return "PowerUp"; }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    void onChangedComponentDefinition(AssetBase* base, const ComponentParamList& params, uint32_t index) override;
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;
    void onSetCustomParams(AssetInstance* instance, const CustomParams& params) override {
        (void)instance;
        (void)params;
    }

    // Only game bullets carry a position; any other bullet hits nothing.
    bool checkForBulletCollision(AssetBullet* bullet) override;
    void removePicker(PowerupPicker* picker) override { onRemovePowerupPicker(picker); }
    // Far to near from the renderer's camera.
    void renderPowerups(const ref_ptr<VertexBuffer>& quad) override;
    // The table's power-ups by falling squared distance from the eye; kept until the next call.
    const std::vector<ref_ptr<PowerUp>>& sortFarToNear(const Point3D& eye);

    // The game re-applies the definition's parameters here; the base keeps the power-up as it is.
    virtual void updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup, const ComponentParamList& params);
    // Shoots every power-up with no bullet: each hides and starts its respawn count-down.
    virtual void takeAllPowerUps();
    virtual void takeAllPowerUpsOfType(int type);
    virtual void setWeaponManager(WeaponManager* manager) { weaponManager_ = manager; }

    void setPowerUpsEnabled(bool enabled) { enabled_ = enabled; }
    bool arePowerUpsEnabled() const { return enabled_; }
    // Null when the GUID is not in the table.
    ref_ptr<PowerUp> getPowerupForAssetGUID(const std::string& guid) const;
    ref_ptr<PowerUp> getPowerupForAssetInstance(const ref_ptr<AssetInstance>& instance) const;
    void onRemovePowerupPicker(PowerupPicker* picker);

    std::size_t numPowerups() const { return powerups_.size(); }
    const PowerupBoundingTree& getTree() const { return tree_; }

    // The path of the first model of the instance's definition that has one; empty without.
    static std::string meshNameOf(const AssetInstance* instance);
    // The manager's model of that mesh (the last one listed wins); null when there is none.
    static ref_ptr<PowerupRenderModel> findRenderModel(const std::string& mesh);
    // Loads the mesh below the media storage and gives it the next atlas cell; null when it does not load. The
    // model is not yet listed with the manager.
    static ref_ptr<PowerupRenderModel> makeRenderModel(const std::string& mesh, const ResourceLoaderParams& params);

protected:
    ~PowerupListener() override;
    // Switches the asset's own drawing and physics sync off: the power-up draws the mesh itself.
    static void prepareAssetBase(AssetBase* base);
    // Stores the power-up under the instance's GUID, replacing an earlier one, and indexes it in the tree.
    void registerPowerup(AssetInstance* instance, const ref_ptr<PowerUp>& powerup);
    void erasePowerup(std::map<std::string, ref_ptr<PowerUp>>::iterator entry);
    // Rebuilds the tree balanced, and the list the frame updates, once the power-ups have changed since.
    void balanceTree();
    // Drops the stays of the picker or of the power-up (either may be null).
    void forgetStays(const PowerupPicker* picker, const PowerUp* powerup);

    const GameHost& host_;
    std::map<std::string, ref_ptr<PowerUp>> powerups_;
    bool enabled_ = true;
    WeaponManager* weaponManager_ = nullptr;
    PowerupBoundingTree tree_;
    bool treeBalanced_ = false;
    // Kept between frames so that a frame allocates nothing.
    std::vector<PowerupPicker*> framePickers_;
    std::vector<PowerUp*> candidates_;
    // The power-ups in the table's order, walked by the frame without the table's pointer chase.
    std::vector<PowerUp*> updateOrder_;
    // A picker inside a power-up it took that stayed on the road, as of the last frame; only a picker that
    // leaves the box and comes back takes it again.
    struct Stay {
        const PowerupPicker* picker;
        const PowerUp* powerup;
        bool operator==(const Stay& other) const { return picker == other.picker && powerup == other.powerup; }
    };
    std::vector<Stay> stays_;
    std::vector<Stay> staysNow_;
    RadixSort sorter_;
    std::vector<float> distances_;
    std::vector<ref_ptr<PowerUp>> drawList_;
    std::vector<ref_ptr<PowerUp>> sorted_;
};
