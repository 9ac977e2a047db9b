// The game's listener of the asset component "PowerUp": it chooses the kind
// of each power-up from the component's "PowerupType", fills it from the
// component parameters (tints, scale, what a pick gives, respawn) and keeps
// the bullets of remote shooters from hitting power-ups on this machine,
// whose own shooter machine decides and reports such hits.
#pragma once

#include "Tarvisk/powerups/PowerupListener.h"

class KestrunePowerupListener : public PowerupListener {
public:
    // Version of the per-instance records this listener reads and writes.
    static constexpr int32_t kInstanceDataVersion = 2;
    static constexpr float kDefaultDuration = 5.0f;
    // Seconds; a definition edited later falls back to the longer time.
    static constexpr float kDefaultRespawnSeconds = 3.0f;
    static constexpr float kEditedRespawnSeconds = 15.0f;

    KestrunePowerupListener() = default;
    static AssetComponentListener* createInstance();

    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    int32_t getVersion() override { return kInstanceDataVersion; }
    bool checkForBulletCollision(AssetBullet* bullet) override;
    void updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup, const ComponentParamList& params) override;
    // A weapon crate's record is its weapon name; other kinds write none.
    ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) override;
    // The first string is a weapon crate's weapon name; other kinds ignore the call.
    void onSetCustomParams(AssetInstance* instance, const CustomParams& params) override;
    bool getCustomParams(AssetInstance* instance, CustomParams& params) override;

    // The kind id "PowerupType" stands for: ids of the game's kinds as they are, any other value a plain power-up.
    static int kindForPowerupType(int32_t powerupType);

protected:
    ~KestrunePowerupListener() override = default;

private:
    // The parameters both the creation and a later definition edit apply.
    static void applyParams(PowerUp& powerup, const ComponentParamList& params, float defaultRespawnSeconds);
    static void prepareAssetBase(AssetBase* base);
};
