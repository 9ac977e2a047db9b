// The game's listener of the asset component "PowerUp": it chooses the kind
// of each power-up from the component's "PowerupType", fills it from the
// component parameters (tints, scale, what a pick gives, respawn, sounds),
// gives it a shared render model, reads and writes the smoke and weapon
// kinds' per-instance data, and keeps the bullets of remote shooters from
// hitting power-ups on this machine, whose shooter machine decides and
// reports such hits.
#pragma once

#include <cstdint>
#include <string>

#include "Tarvisk/powerups/PowerupListener.h"

class KestrunePowerupListener : public PowerupListener {
public:
    // Version of the per-instance records this listener reads and writes.
    static constexpr int32_t kInstanceDataVersion = 2;
    static constexpr float kDefaultDuration = 5.0f;
    // Seconds; a definition edited later falls back to the longer time.
    static constexpr float kDefaultRespawnSeconds = 3.0f;
    static constexpr float kEditedRespawnSeconds = 15.0f;
    // Longer texts than any asset or node name are taken for damage.
    static constexpr std::size_t kMaxTextBytes = 256;
    // Respawn times past a day are taken for damage.
    static constexpr float kMaxRespawnSeconds = 86400.0f;
    // The material weapon crates' meshes are loaded with.
    static constexpr const char* kWeaponMaterial = "emissive_transparent_pu";
    // The extent the atlas camera frames a projection power-up's model with.
    static constexpr float kProjectionModelSize = 2.0f;

    // The values read from a definition's parameters; the respawn default depends on the caller.
    struct Params {
        Point3D tint{1.0f, 1.0f, 1.0f};
        Point3D tint2{1.0f, 1.0f, 1.0f};
        int32_t type = 0;
        float scale = 5.0f;
        float duration = kDefaultDuration;
        float respawnSeconds = kDefaultRespawnSeconds;
        int32_t instantRespawn = 0;
        int32_t autoStartAnimation = 1;
        std::string userString;
        std::string sounds[6];
    };
    // Reads every key in its table order; a missing, unreadable, non-finite, out-of-range or oversized value keeps
    // its default and is logged.
    static Params readParams(const ComponentParamList& params, float defaultRespawnSeconds);

    // A smoke power-up's stored record.
    struct SmokeRecord {
        std::string container;
        std::string trigger;
        int32_t turretId = -1;
    };
    // Version 1 and later hold the two names, 2 and later the turret id too. False, logged, for a record that is
    // cut short, holds a text longer than kMaxTextBytes, or a version outside 0 to kInstanceDataVersion.
    static bool readSmokeRecord(ByteReader& reader, int32_t version, SmokeRecord& out);
    // The record of the current version.
    static void writeSmokeRecord(ByteWriter& writer, const SmokeRecord& record);

    explicit KestrunePowerupListener(const GameHost& host = GameHost::running()) : PowerupListener(host) {}
    static AssetComponentListener* createInstance();

    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    int32_t getVersion() override { return kInstanceDataVersion; }
    bool checkForBulletCollision(AssetBullet* bullet) override;
    void updatePowerupFromParams(AssetBase* base, ref_ptr<PowerUp> powerup, const ComponentParamList& params) override;
    // A smoke power-up's container, trigger and turret, a weapon crate's weapon name; other kinds write none.
    ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) override;
    // A smoke power-up takes both strings and the int, a weapon crate the first string; other kinds ignore it.
    void onSetCustomParams(AssetInstance* instance, const CustomParams& params) override;
    bool getCustomParams(AssetInstance* instance, CustomParams& params) override;
    // Hands a smoke power-up its stored record; nothing for another kind or an empty reader.
    void setComponentInstanceData(AssetInstance* instance, int32_t version, ByteReader& reader,
                                  const ref_ptr<PowerUp>& powerup);

    // The kind id "PowerupType" stands for: ids of the game's kinds as they are, any other value a plain power-up.
    static int kindForPowerupType(int32_t powerupType);

protected:
    ~KestrunePowerupListener() override = default;

private:
    // The shared model of the mesh, made for the first power-up that names it with that power-up's settings.
    ref_ptr<PowerupRenderModel> renderModelFor(const std::string& mesh, int kind, bool weaponMaterial,
                                               int32_t autoStartAnimation);
    // The parameters both the creation and a later definition edit apply.
    static void applyParams(PowerUp& powerup, const Params& params, const ref_ptr<PowerupRenderModel>& model);
};
