// One placed copy of a mesh base: a world pose, one world matrix per mesh, a
// world bound, per-instance shader values and the draws it records each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Renderer/GeoChunk.h"
#include "Graphics/gfx/LightListCache.h"
#include "Graphics/gfx/StaticLitObject.h"

#include "Asset/ms3d/M3DAnimationController.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DBoundNodeTriangleClass.h"
#include "Asset/ms3d/M3DSceneObject.h"

class Effect;

enum M3DInstanceStateFlags : uint32_t {
    M3DI_CULLED = 0x1,
    M3DI_INVISIBLE = 0x2,
    M3DI_POSES_WHILE_CULLED = 0x4,
    M3DI_ANIMATE_WHILE_CULLED = 0x8,
    M3DI_POSES_ON_SET_POSE = 0x10,
    M3DI_ANIMATED_THIS_FRAME = 0x20,
    M3DI_NO_SHADOW_DEPTH = 0x40,
    // Kept out of the static-lighting baker's occluders.
    M3DI_NO_OCCLUSION = 0x80,
    M3DI_HIGHLIGHT_0 = 0x100,
    // The same bit, read by the static-lighting baker: the instance casts baked shadows.
    M3DI_STATIC_SHADOW_CASTER = 0x100,
    M3DI_MESH_POSES_STALE = 0x400,
    M3DI_TRACK_LIGHT_BOUND = 0x800,
    M3DI_IN_LIGHT_BOUND = 0x1000,
    M3DI_BONE_POSES_STALE = 0x2000,
    M3DI_BOUND_FROM_MESHES = 0x4000,
    M3DI_HIGHLIGHT_1 = 0x8000,
    M3DI_LOD_ALSO_FINER = 0x10000,
    M3DI_LIT_OBJECT_HANDLE = 0x20000,
    M3DI_DRAW_FROM_POSE_COPY = 0x40000,
    M3DI_LOD_TYPE_2 = 0x80000,
    M3DI_LOD_TYPE_1 = 0x100000,
    M3DI_MESH_POSES_BY_HAND = 0x200000,
};

// Also the lit object that its draws point at (void parameter 0), so that the
// techniques reach its lights through its handle.
class M3DInstance : public M3DSceneObject, public StaticLitObject {
public:
    static constexpr uint32_t kInitialFlags = M3DI_POSES_ON_SET_POSE | M3DI_MESH_POSES_STALE | M3DI_POSES_WHILE_CULLED;
    static constexpr float kDefaultLODFar = 300.0f;
    // Radius-over-distance value written when the camera sits in the bound.
    static constexpr float kNearZeroRadiusRatio = 10000.0f;
    static constexpr float kManualFarDistance = 100000.0f;

    explicit M3DInstance(ref_ptr<M3DBase> base);

    void update(double time, const char* caller) override;
    void createRenderCommands(float nearDistance, float farDistance) override;
    void manuallyCreateRenderCommands() { createRenderCommands(0.0f, kManualFarDistance); }
    const AABB& getBound() const override { return bound_; }
    float getLODDistanceNear() const override { return lod_near_; }
    float getLODDistanceFar() const override { return lod_far_; }
    void setLODDistances(float nearDistance, float farDistance) {
        lod_near_ = nearDistance;
        lod_far_ = farDistance;
    }
    float getLodFadeValue(float distance) const;
    M3DLODType getLODType() const override;
    bool isInvisible() const override;
    void setInvisible(bool invisible) override { setFlag(M3DI_INVISIBLE, invisible); }
    bool wasCulled() const override { return readFlag(M3DI_CULLED); }
    void setCulled(bool culled) { setFlag(M3DI_CULLED, culled); }
    bool raycast(const Ray& ray, Point3D& hit, Point3D& normal) override;
    bool raycast(const Ray& ray) override;
    const char* getName() const override;
    void getM3DInstances(M3DInstance** out, int capacity, int& count, float nearDistance, float farDistance) override;

    ref_ptr<M3DBase>& getBase() { return base_; }
    const ref_ptr<M3DBase>& getBase() const { return base_; }
    void setPose(const matrix_t& pose);
    const matrix_t& getPose() const { return pose_; }
    int getNumMeshes() const { return static_cast<int>(mesh_poses_.size()); }
    const matrix_t& getMeshPose(uint32_t mesh);
    const matrix_t& getMeshPoseConst(uint32_t mesh) const { return mesh_poses_[mesh]; }
    const matrix_t& getMeshPoseLocal(uint32_t mesh);
    AABB getMeshBound(uint32_t mesh) const;
    void setMeshPose(int mesh, const matrix_t& m);
    void setMeshPoseAbsolute(int mesh, const matrix_t& m);
    void calculateMeshPoses(bool updateBounds);
    void updateBounds();
    int getMeshID(const std::string& name) const;
    const std::string& getMeshName(int mesh) const { return base_->getMesh(mesh)->getName(); }
    void getMeshNames(std::vector<std::string>& out) const;
    void updateAnimation(double time, const char* caller);

    using ControllerSet = std::vector<ref_ptr<M3DAnimationController>>;
    void setAnimation(ref_ptr<M3DAnimation>& animation, double startTime, float speed, bool loop, int startFrame,
                      int endFrame, bool keepWhenFinished);
    void setAnimationFromController(ref_ptr<M3DAnimationController>& controller);
    void setBoneAnimation(ref_ptr<M3DAnimationController>& controller);
    void clearAllAnims();
    // Drops finished controllers that are not kept, then advances the rest;
    // true when any frame may have moved on. An empty set answers false.
    static bool updateGenericAnimationSet(ControllerSet& set, double time);
    const ControllerSet* getActiveAnimations() const { return anim_ ? &anim_->animations : nullptr; }
    const ControllerSet* getActiveBoneAnimations() const { return anim_ ? &anim_->bone_animations : nullptr; }
    const std::vector<matrix_t>* getBonePoses() const { return anim_ ? &anim_->bone_poses : nullptr; }
    void calculateBonePoses();

    void setEffectOverride(Effect* effect) { effect_override_ = effect; }
    // A block laid over every recorded draw's parameters where it is set (null: none).
    void setParamsOverlay(const EffectParams* overlay) { params_overlay_ = overlay; }
    const EffectParams* getParamsOverlay() const { return params_overlay_; }
    Effect* getEffectOverride() const { return effect_override_; }
    // The light scene's record of the lights touching the instance; owned
    // (a handle set here replaces and deletes the previous one). Null while
    // handles are off or no light scene exists.
    LitObjectHandle* getLitObjectHandle() const override { return lit_handle_.get(); }
    void setLitObjectHandle(LitObjectHandle* handle) { lit_handle_.reset(handle); }
    void setMorph(float v) { morph_ = v; }
    float getMorph() const { return morph_; }
    void setUniform0f(float v) { uniform0_ = v; }
    float getUniform0f() const { return uniform0_; }
    void setUniform1f(float v) { uniform1_ = v; }
    float getUniform1f() const { return uniform1_; }
    // A colour the instance's technique uses in place of the material's second uniform (a car shield's tint).
    void setUniform2Override(const Point3D& v) { uniform2_override_ = v; }
    const Point3D& getUniform2Override() const { return uniform2_override_; }

    void setFlag(M3DInstanceStateFlags flag, bool on) { on ? raiseFlag(flag) : clearFlag(flag); }
    void raiseFlag(uint32_t mask) { flags_ |= mask; }
    void clearFlag(uint32_t mask) { flags_ &= ~mask; }
    bool readFlag(uint32_t mask) const { return (flags_ & mask) != 0; }
    uint32_t getFlags() const { return flags_; }

    // World-space triangles of the meshes the filter accepts (all without one).
    void getTriangles(std::vector<IndexedTriangle>& out, const std::function<bool(const M3DMesh*)>* filter) const;
    // A world-space tree of every mesh; null without base. The caller owns it.
    M3DBoundNodeTriangleClass* buildTriangleTree() const;
    uint32_t getPoseHash() const;

    // Static lighting, four bytes per vertex of the base. With a function its
    // x, y, z and w at each vertex's world position and normal, each limited
    // to 1, times 255 and truncated; without one every byte 255. Without
    // geometry (or with a morph target) the instance is left with no buffer.
    void bakeStaticLighting(const M3DBase::LightingFunction& lighting);
    void bakeStaticLightingFromBuffer(const void* bytes, int size);
    // The static-light techniques find the buffer here through the drawn chunk's lit object.
    ref_ptr<VertexBuffer> getStaticLightingBuffer() const override { return static_lighting_buffer_; }

    // The draw chunk of a mesh with the parameter block of its last draw.
    const GeoChunk* getDrawChunk(int mesh) const;

    // Whether the base's geometry is present and can be drawn or cast against.
    static bool isBaseLoaded(const M3DBase* base);

protected:
    ~M3DInstance() override;

private:
    void onBaseChanged();
    void ensureMeshTrees();
    void updateLitObjectHandle();
    void ensurePosesFresh() {
        if (readFlag(M3DI_MESH_POSES_STALE)) calculateMeshPoses(true);
    }

    ref_ptr<M3DBase> base_;
    matrix_t pose_;
    AABB bound_;
    float lod_near_ = 0.0f;
    float lod_far_ = kDefaultLODFar;
    float morph_ = 0.0f;
    float uniform0_ = 0.0f;
    float uniform1_ = 0.0f;
    Point3D uniform2_override_{0.0f, 0.0f, 0.0f};
    std::unique_ptr<LitObjectHandle> lit_handle_;
    Effect* effect_override_ = nullptr;
    const EffectParams* params_overlay_ = nullptr;
    uint32_t flags_ = kInitialFlags;
    std::vector<matrix_t> mesh_poses_;
    std::unique_ptr<std::vector<matrix_t>> pose_copy_;
    struct AnimationState {
        std::vector<matrix_t> bone_poses;
        ControllerSet animations;
        ControllerSet bone_animations;
        double last_time = 0.0;
    };
    AnimationState& animationState();
    bool hasAnimations() const { return anim_ && (!anim_->animations.empty() || !anim_->bone_animations.empty()); }
    std::unique_ptr<AnimationState> anim_;
    // visit(mesh, tree, ray in the mesh's space) for each mesh with triangles whose box the ray meets, until a
    // visit answers true; whether one did.
    template <typename Visit>
    bool visitMeshesOnRay(const Ray& ray, const Visit& visit) const;
    // Per mesh, in the mesh's own space; built on the first ray cast.
    std::vector<std::unique_ptr<M3DBoundNodeTriangleClass>> mesh_trees_;
    bool mesh_trees_built_ = false;
    std::vector<ref_ptr<GeoChunk>> draw_chunks_;
    ref_ptr<VertexBuffer> static_lighting_buffer_;
};

// Reads the triangles of one mesh of a base, each corner transformed by the
// pose (none: the mesh's own space). False when the geometry cannot be read.
bool readMeshTriangles(const M3DBase& base, int mesh, const matrix_t* pose, std::vector<IndexedTriangle>& out);
