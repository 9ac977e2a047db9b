// The base of every drivable vehicle: it owns the vehicle's physic model,
// builds it from a vehicle settings file, registers it with the vehicle
// manager, forwards the driver's inputs and answers pose and speed queries.
// It also owns the vehicle's destructible body shell. Every hook that reacts
// to physics is empty here; the game's car overrides them. The static readers
// turn a settings tree into the description records of VehicleDesc.h; they
// never fail: an absent key, list or block leaves its field at the default.
#pragma once

#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"
#include "Vehicle/DestructibleCompound.h"
#include "VehiclePhysics/VehicleDesc.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "Vehicle/VehicleWheel.h"

class AttachedAssetContainer;
class M3DInstance;
class MeshParticleEffectInstance;
class ParticleEffectInstance;
class Settings;
class TerrainRenderMaterial;

class VehicleBase : public PhysicContactCallback,
                    public PhysicTriggerCallback,
                    public PhysicModifyContactCallback,
                    public VehicleTriggerCallback,
                    public VehicleWheelContactModifier,
                    public VehicleUpdateCallback,
                    public Referenced,
                    public DestructibleCompoundCollisionListener {
public:
    static constexpr float kDefaultMaxSpeed = 100.0f;
    // The chassis's ambient-occlusion field: samples, box scale and blend.
    static constexpr int kAOFieldSamples = 8000;
    static constexpr float kAOFieldScale = 2.5f;
    static constexpr float kAOFieldBlend = 0.0f;
    static constexpr float kKmhPerMetrePerSecond = 3.6f;
    static constexpr float kMphPerMetrePerSecond = 2.2368f;
    static const char* const DEFAULT_SOUND_BEHAVIOR_XML;
    static const char* const DEFAULT_AUDIO_SETTINGS;

    VehicleBase();
    ~VehicleBase() override;
    VehicleBase(const VehicleBase&) = delete;
    VehicleBase& operator=(const VehicleBase&) = delete;

    // Hooks the physics calls; empty here.
    void OnContact(PhysicContact&) override {}
    virtual void onChassisContact(PhysicContact&) {}
    virtual void onWheelContact(PhysicContact&) {}
    void OnTrigger(PhysicTrigger&) override {}
    bool OnModifyContact(PhysicContactModify&) override { return true; }
    void onVehicleTriggerEntered(VehicleTrigger*, PhysicActor*) override {}
    // The wheels keep no reference to their modifier, so nothing calls this.
    bool onWheelContactModify(VehicleWheel*, Point3D&, Point3D&, float&, float&, physx::PxShape*, unsigned short&,
                              unsigned int) override {
        return true;
    }
    // Called by the model around its frame update; a vehicle that wants its render models moved does it after.
    void onPrePhysicUpdate() override {}
    void onPostPhysicUpdate() override {}
    void notifyDestructibleCollide(PhysicContact&) override {}

    // Driver inputs, passed to the model unchanged (it clamps them).
    virtual void setSteerInput(float v);
    virtual void setBrakeInput(float v);
    virtual void setHandbrakeInput(float v);
    virtual void setMotorInput(float v);
    virtual void setMotorOverdrive(float v);
    virtual float getSteerInput() const;
    // The brake and the handbrake together.
    virtual float getBrakeInput() const;
    virtual float getMotorInput() const;
    virtual float getMaxSteerAngle() const { return 1.0f; }
    virtual void setLinearVelocity(const Point3D& v);
    virtual Point3D getLinearVelocity() const;
    virtual void setAngularVelocity(const Point3D& v);
    virtual Point3D getAngularVelocity() const;
    // Drives the idle effect from the vehicle's state, stepped by the frame's time step in milliseconds; the flag
    // asks it to look its meshes up again.
    virtual void updateParticles(bool updateMesh, float frameTimeMs);
    virtual void reset();
    virtual float getNitroFactor() const { return 0.0f; }
    virtual float getShieldImplodeFactor() const { return 0.0f; }
    virtual float getAngelfireFactor() const { return 0.0f; }
    virtual void removeVehicleModel();
    virtual void setRepositioned();

    // Reads the file and the files its numbered "includes" name (up to the
    // first gap), then loads from the merged tree. False, logged, for an
    // unreadable file or an include that is not a path under the media folder.
    virtual bool loadFromFile(const std::string& path, const VehicleLoadingConfig& config,
                              const std::string& driverKind);
    virtual bool loadFromSettings(const Settings& settings, const VehicleLoadingConfig& config,
                                  const std::string& driverKind);

    const matrix_t& getActorPose() const { return physic_model_->getActorPose(); }
    const matrix_t& getRenderPose() const { return physic_model_->getFullRenderPose(); }
    const matrix_t& getFullRenderPose() const { return physic_model_->getFullRenderPose(); }
    void setActorPose(const matrix_t& pose) { physic_model_->setActorPose(pose, true); }
    void setActorPosition(const Point3D& position) { physic_model_->setActorPosition(position, true); }
    void enableTextureStreaming(bool on) { physic_model_->enableTextureStreaming(on); }
    void setFixedPose(bool fixed);
    float getLinearSpeed() const;
    float getSpeedKMH() const { return getLinearSpeed() * kKmhPerMetrePerSecond; }
    float getSpeedMPH() const { return getLinearSpeed() * kMphPerMetrePerSecond; }
    float getSpeedNormed() const { return getLinearSpeed() / max_speed_; }
    float getMaxSpeed() const { return max_speed_; }
    // The longest air time among the wheels (milliseconds, as the wheels keep it); needs a model.
    float getMinAirTimeWheels() const;
    bool isWrecked() const { return false; }

    // The three custom colours a settings tree names: white without "ChassisColor1", else the three points
    // (the second and third black when absent).
    static void readCustomColors(const Settings& settings, Point3D& c1, Point3D& c2, Point3D& c3);
    void applyCustomColors(const Settings& settings);
    void applyCustomColors(const Point3D& c1, const Point3D& c2, const Point3D& c3);

    ref_ptr<VehiclePhysicModel>& getPhysicModel() { return physic_model_; }
    ref_ptr<DestructibleCompound>& getDestructableCompound() { return destructible_compound_; }
    ref_ptr<AttachedAssetContainer>& getAttachedAssetContainer() { return attached_asset_container_; }
    ref_ptr<MeshParticleEffectInstance>& getParticlesAttached() { return particles_attached_; }
    TerrainRenderMaterial* getTerrainRenderMaterial() const { return terrain_render_material_; }
    void attachParticleFx(const ref_ptr<ParticleEffectInstance>&) {}
    const std::vector<ref_ptr<M3DInstance>>& getAllLoadedM3DInstances() const { return loaded_m3d_instances_; }
    bool getIsIdle() const { return is_idle_; }
    void setIsIdle(bool idle) { is_idle_ = idle; }
    bool getIsSoundEnabled() const { return is_sound_enabled_; }
    void setIsSoundEnabled(bool enabled) { is_sound_enabled_ = enabled; }
    const std::string& getSoundSettingsFileName() const { return sound_settings_file_name_; }
    void setSoundSettingsFileName(const std::string& name) { sound_settings_file_name_ = name; }
    const std::string& getCutSceneBaseGroupName() const { return cut_scene_base_group_name_; }
    void setCutSceneBaseGroupName(const std::string& name) { cut_scene_base_group_name_ = name; }
    const std::string& getFmodProjectFileName() const { return fmod_project_file_name_; }
    const std::string& getSoundXMLFilenameAndPath() const { return sound_xml_filename_and_path_; }
    std::string& getVehicleSoundXMLFilename() { return vehicle_sound_xml_filename_; }
    std::string& getVehicleAudioSettings() { return vehicle_audio_settings_; }

    // The driver kind that keeps the automatic box's latency exactly as read.
    static const char* const HUMAN_DRIVER;

    static VehiclePhysicModelDesc createVehiclePhysicModelDesc(const Settings& tree, const std::string& driverKind);
    static VehicleActorDesc createVehicleActorDesc(const Settings& actorTree);
    // Any driver kind but "human" gets a latency drawn within 10 % of the one read.
    static VehicleEngineDesc createEngineDesc(const Settings& engineTree, const std::string& driverKind);
    static VehicleControlDesc createVehicleControlDesc(const Settings& tree);
    static std::vector<VehicleWheelDesc> createVehicleWheelDesc(const Settings& tree);
    static std::vector<VehicleTriggerDesc> createVehicleTriggerDesc(const Settings& tree);
    static VehicleRenderableDesc createVehicleRenderableDesc(const Settings& renderableTree);

protected:
    // The model's own load result: false when it could not make its chassis actor.
    bool loadPhysicFromSettings(const Settings& settings, const VehicleLoadingConfig& config,
                                const std::string& driverKind);
    bool loadPhysicCompoundFromSettings(const Settings& settings);
    // The effect "idle_particles_" names: true when one is attached after the call; an empty name keeps the
    // one there is, any other drops it first.
    bool loadParticlesFromSettings(const Settings& settings);
    // Always false: nothing reads the result.
    bool loadAttachedAssetContainer(const Settings& settings);
    // The chassis instances, then each wheel's suspension and plain wheel models, in wheel order, then the
    // attached assets' models.
    void fillLoadedM3DInstances();
    // The chassis of level 0 as an ambient-occlusion field of the mesh scene, over the shell's meshes; a second
    // call replaces the first. False without a chassis or a mesh scene.
    bool loadAOFields();
    bool unloadAOFields();

    ref_ptr<VehiclePhysicModel> physic_model_;
    ref_ptr<DestructibleCompound> destructible_compound_;
    ref_ptr<AttachedAssetContainer> attached_asset_container_;
    float max_speed_ = kDefaultMaxSpeed;
    ref_ptr<MeshParticleEffectInstance> particles_attached_;
    bool is_idle_ = false;
    std::vector<ref_ptr<M3DInstance>> loaded_m3d_instances_;
    std::string sound_settings_file_name_;
    std::string fmod_project_file_name_;
    std::string cut_scene_base_group_name_;
    std::string sound_xml_filename_and_path_;
    std::string vehicle_sound_xml_filename_;
    std::string vehicle_audio_settings_;
    TerrainRenderMaterial* terrain_render_material_ = nullptr;
    // Off until a derived vehicle that makes sound switches it on.
    bool is_sound_enabled_ = false;
};
