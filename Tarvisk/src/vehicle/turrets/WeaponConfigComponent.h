// What the gun model of a turret weapon carries besides its weapons: the
// event-node components that form its ammunition types, its magazine size and
// an optional laser sight. The laser is a flat textured beam from a named mesh
// along one of its axes, cut where a physics ray meets the world, with a
// particle effect and a point light at its end; while the turret's aiming ray
// points nearly the same way the beam bends to end where that ray hits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponent.h"
#include "Asset/AssetComponentListener.h"
#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"

class AssetInstance;
class GeoChunk;
class ManagedTexture2;
class M3DInstance;
class ParticleEffectInstance;
class PointLight;

class WeaponConfigComponent : public AssetComponent {
    friend class WeaponConfigComponentListener;

public:
    // Which axis of the attach mesh's world pose the beam follows.
    enum eOrientationAxis : int32_t {
        AXIS_NEGATIVE_FORWARD = 0,
        AXIS_NEGATIVE_UPWARD = 1,
        AXIS_NEGATIVE_SIDEWAYS = 2,
        AXIS_FORWARD = 3,
        AXIS_UPWARD = 4,
        AXIS_SIDEWAYS = 5,
    };
    // The ray ignores what lies this close in front of the beam's origin.
    static constexpr float kRayStartOffset = 4.0f;
    static constexpr float kRayLength = 300.0f;
    // A beam that hits nothing is this long.
    static constexpr float kMissLength = 1000.0f;
    // The aiming ray bends the beam while the cosine between them is above this.
    static constexpr float kBendCosine = 0.99f;
    static constexpr float kDefaultLightRadius = 0.5f;
    // The particle effect and light sit this far short of the beam's end.
    static constexpr float kEndInset = 0.1f;

    // The laser's end effect steps by the frame of `clock`, its listener's.
    explicit WeaponConfigComponent(const ClockHost& clock = GameHost::running());
    WeaponConfigComponent(const WeaponConfigComponent& other);
    WeaponConfigComponent& operator=(const WeaponConfigComponent& other);

    static ComponentType getComponentTypeStatic() { return COMPONENT_WEAPON_CONFIG; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void onFrameMove(AssetInstance* instance) override;
    void onSetPose(AssetInstance* instance, int32_t poseFlags) override;
    bool needFrameMove() override { return true; }

    void loadLaser(const std::string& textureName, float width, const ref_ptr<M3DInstance>& meshInstance,
                   int32_t meshIndex, eOrientationAxis axis, const std::string& particleName);
    void updateLaser(float length);
    void renderLaser();
    // The distance from the origin to what the ray hits, and where.
    float getLaserLength(const Point3D& origin, const Point3D& direction, Point3D& endPoint);
    void setLaserColor(const Point3D& colour);
    void setCrossHairInfo(const Point3D& position, const Point3D& direction);
    void setEnableRendering(bool enable);
    bool isRenderingEnabled() const { return rendering_enabled_; }
    const std::vector<std::string>& getAttachedEventNodeAmmoTypes() const { return ammo_type_paths_; }
    int32_t getNumberOfShotsBeforeReload() const { return magazine_size_; }
    void setNumberOfShotsBeforeReload(int32_t shots) { magazine_size_ = shots; }

    // What the turret and tests look at.
    bool hasLaser() const { return beam_chunk_.valid(); }
    const ref_ptr<GeoChunk>& getBeamChunk() const { return beam_chunk_; }
    const ref_ptr<ManagedTexture2>& getBeamTexture() const { return beam_texture_; }
    const matrix_t& getBeamPose() const { return beam_pose_; }
    const Point3D& getBeamDirection() const { return beam_direction_; }
    const Point3D& getCrossHairPosition() const { return cross_hair_position_; }
    const Point3D& getCrossHairDirection() const { return cross_hair_direction_; }
    float getBeamWidth() const { return beam_width_; }
    int32_t getAttachMeshIndex() const { return attach_mesh_index_; }
    const ref_ptr<M3DInstance>& getAttachMeshInstance() const { return attach_mesh_instance_; }
    eOrientationAxis getBeamAxis() const { return beam_axis_; }
    const Point3D& getLaserColor() const { return laser_color_; }
    const ref_ptr<ParticleEffectInstance>& getEndParticle() const { return end_particle_; }
    const ref_ptr<PointLight>& getEndLight() const { return end_light_; }
    // The length the last placed beam had; 0 before the first.
    float getLastLaserLength() const { return last_length_; }

protected:
    ~WeaponConfigComponent() override;

private:
    const ClockHost* clock_;
    // The end light leaves the light scene with the component's laser.
    void releaseLaser();

    ref_ptr<GeoChunk> beam_chunk_;
    ref_ptr<ManagedTexture2> beam_texture_;
    matrix_t beam_pose_;
    Point3D beam_direction_{0.0f, 0.0f, 0.0f};
    Point3D cross_hair_position_{0.0f, 0.0f, 0.0f};
    Point3D cross_hair_direction_{0.0f, 0.0f, 0.0f};
    float beam_width_ = 1.0f;
    int32_t attach_mesh_index_ = -1;
    ref_ptr<M3DInstance> attach_mesh_instance_;
    eOrientationAxis beam_axis_ = AXIS_NEGATIVE_FORWARD;
    bool rendering_enabled_ = false;
    Point3D laser_color_{1.0f, 1.0f, 1.0f};
    ref_ptr<ParticleEffectInstance> end_particle_;
    ref_ptr<PointLight> end_light_;
    std::vector<std::string> ammo_type_paths_;
    int32_t magazine_size_ = -1;
    // Whether updateLaser has given the chunk its matrix: the beam is drawn only then.
    bool beam_placed_ = false;
    float last_length_ = 0.0f;
    // What the draw recorded for the render thread points at (see renderLaser).
    matrix_t render_pose_copy_;
};

// The component factory for "WeaponConfigComponent": reads the definition's
// parameters, makes the component on each asset instance, keeps every one it
// made and draws their lasers after the asset instance scene.
class WeaponConfigComponentListener : public AssetComponentListener {
public:
    static constexpr const char* kComponentName = "WeaponConfigComponent";
    static constexpr const char* kAmmoTypeKeyPrefix = "AttachedEventNode_ammo_types_";

    // Hands `clock` to every component it makes. The game's listener belongs to the engine's asset entity, which
    // outlives every state that could hand it a host, so it answers from the engine running.
    explicit WeaponConfigComponentListener(const ClockHost& clock = GameHost::running()) : clock_(&clock) {}
    WeaponConfigComponentListener(const WeaponConfigComponentListener& other);
    WeaponConfigComponentListener& operator=(const WeaponConfigComponentListener& other);

    static ref_ptr<WeaponConfigComponentListener> createInstance();

    const char* getComponentName() const override { return kComponentName; }
    bool onCreateComponent(AssetInstance* instance, const ComponentParamList& params, ByteReader& reader,
                           uint32_t version) override;
    bool onReleaseComponentsFromInstance(AssetInstance* instance) override;
    void onReleaseComponentsFromLevel() override;
    void update(float frameTimeMs) override { (void)frameTimeMs; }
    void render() override;

    const std::vector<ref_ptr<WeaponConfigComponent>>& getComponents() const { return components_; }

protected:
    ~WeaponConfigComponentListener() override = default;

private:
    const ClockHost* clock_;
    std::vector<ref_ptr<WeaponConfigComponent>> components_;
};
