// Sets off a smoke screen the level builds in its event graph: a pick fires a
// trigger inside a named node container and hides the player labels of the
// shooters in one turret for the power-up's duration. The container, trigger
// and turret are per-instance data stored with the level.
#pragma once

#include <cstdint>
#include <string>

#include "Tarvisk/powerups/PowerUp.h"

class AbstractEventNode;

class SmokePowerUp : public PowerUp {
public:
    // The scene label the container's scene is prepared and begun with.
    static constexpr const char* kSceneLabel = "SmokeScreen_Test_Trigger1";
    static constexpr int32_t kNoTurret = -1;

    SmokePowerUp(ref_ptr<AssetInstance> instance, float duration);

    // Stores the three values and resolves the trigger anew in the gameplay scene of the event module.
    void setSmokeParams(std::string container, std::string trigger, int32_t turretId);
    // The power-up's own pick, then the trigger fires (resolved again while unresolved) and the turret's
    // occupants lose their labels.
    void onPicked(PowerupPicker* picker) override;

    float getDuration() const { return amount_; }
    const std::string& getContainerName() const { return containerName_; }
    const std::string& getTriggerName() const { return triggerName_; }
    int32_t getTurretId() const { return turretId_; }
    AbstractEventNode* getTriggerNode() const { return triggerNode_; }

protected:
    ~SmokePowerUp() override = default;

private:
    // Owned by the container's node scene.
    AbstractEventNode* triggerNode_ = nullptr;
    std::string containerName_;
    std::string triggerName_;
    int32_t turretId_ = kNoTurret;
};
