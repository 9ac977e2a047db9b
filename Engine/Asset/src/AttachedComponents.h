// The components an asset instance carries for the parts its definition
// attaches: particle effects, lights, sounds and cameras that follow the
// instance's pose or the pose of one mesh of its model, and the record with
// which avatar attachments describe a child asset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetComponent.h"
#include "Asset/AssetDefinitionFileElements.h"
#include "Asset/AssetInstance.h"
#include "Asset/AssetParticleDef.h"
#include "Asset/ms3d/M3DInstance.h"
#include "Kernel/matrix_t.h"
#include "Graphics/gfx/Light.h"
#include "ParticleModule/ParticleEffectInstance.h"

class AssetInstanceScene;

// The pose a follower takes: that of its mesh in the model, brought up to date first, or for an index below 0
// (or a missing model) the instance pose.
matrix_t followedMeshPose(const ref_ptr<M3DInstance>& model, int32_t meshIndex, const matrix_t& instancePose);

class AttachedParticleEffect : public AssetComponent {
public:
    AttachedParticleEffect() = default;
    AttachedParticleEffect(const AttachedParticleEffect& other) = default;
    AttachedParticleEffect& operator=(const AttachedParticleEffect& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_PARTICLE_EFFECT; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void onFrameMove(AssetInstance* instance) override;
    // Flag 0x4 (a pose reset) also restarts the effect's trails.
    void onSetPose(AssetInstance* instance, int32_t flags) override;
    // The model and the second name are not compared.
    bool equals(const AttachedParticleEffect& other) const;

    static constexpr int32_t kPoseResetFlag = 0x4;

    int32_t mesh_index_ = -1;
    std::string pivot_mesh_;
    ref_ptr<ParticleEffectType> effect_type_;
    ref_ptr<ParticleEffectInstance> effect_instance_;
    ref_ptr<M3DInstance> model_;
    AssetParticleDef::AttachmentType attachment_type_ = AssetParticleDef::ATTACHMENT_NONE;
    std::string second_name_;

private:
    void update_(const matrix_t& pose, bool setPose, bool run, bool hidden);
};

class AttachedLocalLight : public AssetComponent {
public:
    AttachedLocalLight() = default;
    AttachedLocalLight(const AttachedLocalLight& other) = default;
    AttachedLocalLight& operator=(const AttachedLocalLight& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_LOCAL_LIGHT; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void onFrameMove(AssetInstance* instance) override;
    void onSetPose(AssetInstance* instance, int32_t flags) override;
    bool needFrameMove() override { return true; }

    ref_ptr<Light> light_;
    int32_t mesh_index_ = -1;
    ref_ptr<M3DInstance> model_;

private:
    void follow(AssetInstance* instance);
};

class AttachedSound : public AssetComponent {
public:
    AttachedSound() = default;
    AttachedSound(const AttachedSound& other) = default;
    AttachedSound& operator=(const AttachedSound& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_SOUND; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }

    std::vector<AssetDefinitionFileElementSounds> sound_elements_;
    // Under which the instance registered the elements with the asset-sound manager; -1 while not registered.
    int32_t registration_id_ = -1;
};

class AttachedCamera : public AssetComponent {
public:
    static constexpr float kDefaultFieldOfView = 40.0f;
    static constexpr float kDefaultZoomScale = 20.0f;

    AttachedCamera() = default;
    AttachedCamera(const AttachedCamera& other) = default;
    AttachedCamera& operator=(const AttachedCamera& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_CAMERA; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void onFrameMove(AssetInstance* instance) override;
    void onSetPose(AssetInstance* instance, int32_t flags) override;
    bool needFrameMove() override { return true; }
    // The turn within the mesh frame for axes 1 to 5; the identity for any other.
    static matrix_t axisMatrix(int32_t axis);

    int32_t mesh_index_ = -1;
    ref_ptr<M3DInstance> model_;
    int32_t orientation_axis_ = 0;
    matrix_t camera_pose_;
    float fov_ = kDefaultFieldOfView;
    float zoom_scale_ = kDefaultZoomScale;

private:
    void follow(AssetInstance* instance);
};

// One attached child of one instance; copies share the child and the pivot.
struct AttachedAssetInstance {
    bool isLoaded() const { return instance_ != nullptr; }

    ref_ptr<AssetInstance> instance_;
    ref_ptr<M3DInstance> pivot_;
    int32_t pivot_mesh_ = -1;
    int32_t orientation_axis_ = 0;
    float scale_ = 1.0f;
    // 1: made only on request, not with the parent.
    int32_t loading_flag_ = 0;
};

// The children an instance made, one entry an attached-asset element, in element order, and the scene they live in.
class AttachedAssets : public AssetComponent {
public:
    explicit AttachedAssets(AssetInstanceScene* scene) : scene_(scene) {}
    // A copy has a vector of its own.
    AttachedAssets(const AttachedAssets& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_ATTACHED_ASSETS; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void addAsset(const AttachedAssetInstance& asset) { assets_.push_back(asset); }
    std::vector<AttachedAssetInstance>* getAssets() { return &assets_; }
    AssetInstanceScene* getDefaultInstanceScene() const { return scene_; }

private:
    std::vector<AttachedAssetInstance> assets_;
    AssetInstanceScene* scene_;
};

// A child asset as avatar attachments describe it.
struct AttachedAsset {
    ref_ptr<AssetInstance> instance_;
    std::string attachment_name_;
    std::string attached_mesh_;
    float offset_x_ = 0.0f;
    float offset_y_ = 0.0f;
    float offset_z_ = 0.0f;
    int32_t mesh_index_ = -1;
};
