// Particle effects that ride on named meshes of a carrier's models (a car's
// body and wheels): a mesh particle effect file ("mape") lists sub-systems,
// each naming its mesh, its particle effect and the mode whose intensity and
// alpha drive it. The carrier sets the modes from its state and moves the
// effect each frame with its models.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FileIO/ResourceLoader.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Scene/EntityNodeBase.h"
#include "Scene/EntityNodeInstance.h"
#include "ParticleModule/ParticleEffectInstance.h"

class M3DInstance;

// How a sub-system finds its mesh on the carrier's models. The library that knows the models installs one; without
// it no mesh is found and the sub-systems stay still.
class MeshParticleMeshFinder {
public:
    virtual ~MeshParticleMeshFinder() = default;
    // The mesh's index in the model, or -1.
    virtual int findMesh(const M3DInstance& model, const std::string& mesh) const = 0;
    // False when the model has no such mesh.
    virtual bool meshPose(M3DInstance& model, int mesh, matrix_t& pose) const = 0;
};

class MeshParticleResource : public EntityNodeBase {
public:
    // The mode numbers files store and carriers pass; which means what is the carrier's business.
    enum MAPActiveMode : int32_t { kFirstMode = 0, kModeCount = 34 };
    static constexpr const char* kRecordName = "MAT_PARTICLES";
    static constexpr int32_t kRecordVersion = 5;

    MeshParticleResource();
    // Versions 1 to 5; a named effect is loaded from "particle_config/" under the media storage.
    bool readBinary(ByteReader& reader);
    // Version 5; the inline effect only when no effect file is named and there is an effect.
    bool writeBinary(ByteWriter& writer) const;
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;

    std::string mesh_name_;
    std::string effect_file_;
    ref_ptr<ParticleEffectType> effect_type_;
    float velocity_factor_ = 0.0f;
    MAPActiveMode active_mode_ = kFirstMode;
    std::string group_name_ = "AttachedParticles";
    bool keep_upright_ = false;
};

class MeshParticleEffectResource : public EntityNodeBase {
public:
    static constexpr const char* kRecordName = "MAT_PARTICLE_EFFECT";
    static constexpr int32_t kRecordVersion = 1;

    MeshParticleEffectResource();
    bool readBinaryFile(const std::string& path);
    bool readBinary(ByteReader& reader);
    bool writeBinary(ByteWriter& writer) const;
    bool writeBinaryFile(const std::string& path) const;
    void clear() { sub_systems_.clear(); }
    std::vector<ref_ptr<MeshParticleResource>>& getSubSystems() { return sub_systems_; }
    // A new MeshParticleEffectInstance at the pose; the parameters and the parent are not used.
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;

private:
    std::vector<ref_ptr<MeshParticleResource>> sub_systems_;
};

// One sub-system running: its effect follows its mesh and burns with its mode's intensity and alpha.
class MeshParticleInstance : public EntityNodeInstance {
public:
    MeshParticleInstance(const ref_ptr<MeshParticleResource>& type, EntityNodeInstance* parent, const matrix_t& pose);
    void init() override;
    void frameMove(const std::vector<ref_ptr<M3DInstance>>& models, bool emit, bool update, bool render,
                   float intensity, float alpha, float frameTimeMs);
    void setEmitterVelocity(const Point3D& velocity);
    void setUpdateMesh() { update_mesh_ = true; }
    void resetTrails();
    int32_t getParticleCount() const { return particles_ ? particles_->getNumParticles() : 0; }
    const ref_ptr<ParticleEffectInstance>& getParticles() const { return particles_; }
    const ref_ptr<MeshParticleResource>& getType() const { return type_; }
    int32_t getMeshId() const { return mesh_id_; }
    int32_t getMeshInstanceIndex() const { return mesh_instance_index_; }

protected:
    void onPoseChanged() override {}

private:
    ref_ptr<MeshParticleResource> type_;
    ref_ptr<ParticleEffectInstance> particles_;
    int32_t mesh_id_ = -1;
    int32_t mesh_instance_index_ = -1;
    bool update_mesh_ = true;
    bool alive_ = true;
};

class MeshParticleEffectInstance : public EntityNodeInstance {
public:
    MeshParticleEffectInstance(const ref_ptr<MeshParticleEffectResource>& resource, EntityNodeInstance* parent,
                               const matrix_t& pose);
    void init() override {}
    // Each sub-system with its mode's intensity and alpha, stepped by the frame's time step in milliseconds;
    // disabled, all with zero and no flags.
    void frameMove(const std::vector<ref_ptr<M3DInstance>>& models, bool emit, bool update, bool render,
                   float frameTimeMs);
    // Modes outside 0 to 33 are refused, logged.
    void setModeIntensity(MeshParticleResource::MAPActiveMode mode, float intensity, float alpha);
    float getModeIntensity(MeshParticleResource::MAPActiveMode mode) const;
    float getModeAlpha(MeshParticleResource::MAPActiveMode mode) const;
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Each sub-system gets it times its velocity factor.
    void setEmitterVelocity(const Point3D& velocity);
    const Point3D& getEmitterVelocity() const { return emitter_velocity_; }
    void setUpdateMesh();
    void resetTrails();
    int32_t getParticleCount() const;
    const std::vector<ref_ptr<MeshParticleInstance>>& getParticleSubSystems() const { return sub_systems_; }
    const ref_ptr<MeshParticleEffectResource>& getResource() const { return resource_; }
    // What the last frame was told: how many models and whether it was drawn.
    size_t getLastModelCount() const { return last_model_count_; }
    bool getLastRender() const { return last_render_; }

    static void setMeshFinder(const MeshParticleMeshFinder* finder);
    static const MeshParticleMeshFinder* getMeshFinder();

protected:
    void onPoseChanged() override {}

private:
    ref_ptr<MeshParticleEffectResource> resource_;
    std::vector<ref_ptr<MeshParticleInstance>> sub_systems_;
    std::array<float, MeshParticleResource::kModeCount> mode_intensity_{};
    std::array<float, MeshParticleResource::kModeCount> mode_alpha_{};
    bool enabled_ = true;
    Point3D emitter_velocity_{0.0f, 0.0f, 0.0f};
    size_t last_model_count_ = 0;
    bool last_render_ = false;
};

// Reads mesh particle effect files for the resource engine.
class MeshParticleLoader : public ResourceLoader {
public:
    static constexpr int kPriority = 10;
    int getPriority() const override { return kPriority; }
    // "mape" in any letter case.
    bool isExtensionSupported(const std::string& extension) const override;
    bool doAddDefaultPath() const override { return false; }
    Resource* load(const std::string& name, const ResourceLoaderParams* params) override;
};
