// An event node that owns one asset instance: it creates the asset at its own
// pose when its scene is prepared, and fires its output whenever something
// touches the asset, whenever it is started (unless it stays active), and
// whenever the asset's particle effects suddenly emit many new particles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Scene/AbstractEvent.h"

class AssetInstance;

class ContactAssetNode : public AbstractEvent, public CollisionListener {
public:
    static constexpr const char* kTypeName = "ContactAssetNode";
    static constexpr const char* kRecordName = "EVT_CONTACT_ASSET_ID";
    static constexpr int32_t kRecordVersion = 3;
    static constexpr int32_t kDefaultBurstThreshold = 5;

    ContactAssetNode();
    ContactAssetNode(const ContactAssetNode& other);
    ContactAssetNode& operator=(const ContactAssetNode&) = delete;
    // Takes the asset out of its scene.
    ~ContactAssetNode() override;

    AbstractEventNode* createInstance() override { return new ContactAssetNode(); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void getOutputNames(std::vector<std::string>& names) override { names.assign({"Trigger"}); }
    void getInputNames(std::vector<std::string>& names) override { names.assign({"Trigger", "AnimTrig"}); }
    bool isRemovedOnZeroLifetime() override { return false; }
    void onScenePrep() override;
    void onSceneBegin() override;
    void onSceneEnd() override { clearAsset(); }
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 to 3; a wrong name or byte order, a cut record or another version gives false.
    bool onDeserializeEvent(ByteReader& reader) override;

    // Every contact of the asset fires the output.
    void notifyCollide(PhysicContact& contact) override {
        (void)contact;
        triggerOutput();
    }
    void notifyTrigger(PhysicTrigger& trigger) override { (void)trigger; }

    // Fires the output when the count jumped by more than the threshold since the last one; true when it fired.
    bool onParticleCount(int32_t sum);
    bool initAsset();
    void clearAsset();
    // With true every light goes off; with false every light toggles.
    void switchAssetLights(bool off);
    void triggerOutput();

    bool deserializeV1(ByteReader& reader);
    bool deserializeV2(ByteReader& reader);
    bool deserializeV3(ByteReader& reader);

    const ref_ptr<AssetInstance>& getAssetInstance() const { return instance_; }
    const std::string& getAssetPath() const { return asset_path_; }
    void setAssetPath(const std::string& path) { asset_path_ = path; }
    const std::string& getSecondPath() const { return second_path_; }
    void setSecondPath(const std::string& path) { second_path_ = path; }
    bool isAlwaysActive() const { return always_active_; }
    void setAlwaysActive(bool on) { always_active_ = on; }
    int32_t getParticleBurstThreshold() const { return particle_burst_threshold_; }
    void setParticleBurstThreshold(int32_t threshold) { particle_burst_threshold_ = threshold; }
    bool getVersion3Flag() const { return version3_flag_; }
    void setVersion3Flag(bool on) { version3_flag_ = on; }
    bool hasAnimationComponents() const { return has_animation_components_; }
    int32_t getLastParticleCount() const { return last_particle_count_; }

private:
    int32_t countParticles() const;

    bool has_animation_components_ = false;
    bool always_active_ = false;
    int32_t particle_burst_threshold_ = kDefaultBurstThreshold;
    int32_t last_particle_count_ = 0;
    bool toggle_lights_on_start_ = true;
    bool lights_off_at_scene_begin_ = true;
    // One holder stands for one actuator slot, so the first starting holder names the actuator.
    const TriggerActuatorHolder* first_actuator_ = nullptr;
    bool version3_flag_ = false;
    std::string second_path_;
    std::string asset_path_;
    ref_ptr<AssetInstance> instance_;
};
