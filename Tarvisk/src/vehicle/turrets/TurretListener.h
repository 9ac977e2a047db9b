// The asset component listener of "Turret": makes a turret of every placed
// asset whose definition declares the component, configures it from the
// component parameters and the instance data block the level's asset file
// keeps for it, lists it with the turret manager, drops it when its asset
// or the level goes, updates every turret each frame and writes each
// turret's block back when the level is saved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Asset/AssetComponentListener.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

class TurretListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "Turret";
    static constexpr int32_t kVersion = 11;

    // Hands its host to every turret it makes. The game's listener belongs to the engine's asset entity, which
    // outlives every state that could hand it a host, so it answers from the engine running.
    explicit TurretListener(const GameHost& host = GameHost::running());

    static TurretListener* getInstance() { return this_; }
    static AssetComponentListener* createInstance();

    const char* getComponentName() const override { return kComponentName; }
    void onRegisterComponentDefinition(AssetBase* base, const ComponentParamList& params) override;
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override;
    ByteWriter getComponentInstanceData(const ref_ptr<AssetInstance>& instance) override;
    int32_t getVersion() override { return kVersion; }

    unsigned int getNumTurrets() const { return static_cast<unsigned int>(turrets_.size()); }
    const std::vector<ref_ptr<Turret>>& getAllTurrets() const { return turrets_; }
    // Null past the end.
    ref_ptr<Turret> getTurretFromArrayPosition(unsigned int index) const;
    // Null for a negative identifier or one no turret carries.
    ref_ptr<Turret> getTurretFromTurretID(int16_t id) const;
    bool existsTurret(Turret* turret) const;
    void setComponentInstanceData(AssetInstance* instance, int version, ByteReader& reader);
    void updateTurretPaths();

    bool hasTurretListChanged() const { return turret_list_changed_; }
    void raiseTurretListChangedFlag() { turret_list_changed_ = true; }
    void clearTurretListChangedFlag() { turret_list_changed_ = false; }

    // The splines file of the current level; empty without a game scene.
    static std::string getLevelSplinesFile();
    const std::map<std::string, ref_ptr<Path3DManager>>& getPathManagers() const { return path_managers_; }

protected:
    ~TurretListener() override;

private:
    ref_ptr<Turret> getTurretFromAssetInstance(const ref_ptr<AssetInstance>& instance) const;
    ref_ptr<Path3DManager> loadPathManager(const std::string& file);

    const GameHost& host_;
    void lookUpPath(const ref_ptr<Turret>& turret, const std::string& splineName);

    static inline TurretListener* this_ = nullptr;

    std::vector<ref_ptr<Turret>> turrets_;
    std::map<std::string, ref_ptr<Path3DManager>> path_managers_;
    bool turret_list_changed_ = false;
};
