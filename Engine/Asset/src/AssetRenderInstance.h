// The per-copy renderable of an asset instance, and its one concrete form: a
// group of M3D instances, one per level of detail, placed in the M3D scene as
// a static or a dynamic object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Asset/AssetDefinitionFileElements.h"
#include "Asset/AssetRenderResource.h"
#include "Asset/ms3d/M3DBase.h"
#include "Asset/ms3d/M3DInstanceLoded.h"
#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

// What an asset instance sees of its renderable, whatever its kind. Code that needs the concrete
// class compares getType() and then casts, as the lighting file code does, so a new subclass needs
// its own InstanceType value.
class AssetRenderInstance {
public:
    enum InstanceType : int32_t { ASSET_RENDER_INSTANCE_M3D = 0 };

    explicit AssetRenderInstance(InstanceType type) : type_(type) {}
    // Virtual because createRenderInstance hands out base pointers, through which the derived
    // destructor must run to take the object out of the scene.
    virtual ~AssetRenderInstance() = default;
    // Not copyable: the M3D form registers in its constructor and unregisters in its destructor,
    // so a copy would remove the same group a second time.
    AssetRenderInstance(const AssetRenderInstance&) = delete;
    AssetRenderInstance& operator=(const AssetRenderInstance&) = delete;

    InstanceType getType() const { return type_; }

    // The default ignores the pose; a subclass that can be placed has to override it.
    virtual void setMatrix(const matrix_t& pose, bool recomputeMeshPoses, bool movable) {
        (void)pose;
        (void)recomputeMeshPoses;
        (void)movable;
    }
    virtual AABB getAABB() { return AABB(); }
    virtual matrix_t getMatrix() = 0;
    virtual int getNumMeshes(int level) const = 0;
    virtual unsigned getNumMeshes() = 0;
    virtual matrix_t getMeshMatrix(unsigned mesh) = 0;
    virtual std::string getMeshName(unsigned mesh, unsigned level) = 0;
    virtual void setMeshMatrix(int level, int mesh, const matrix_t& m) = 0;
    virtual void setMeshMatrixAbsolute(int level, int mesh, const matrix_t& m) = 0;
    virtual int getNumLods() const = 0;
    virtual bool isAnimationActive() = 0;
    virtual int getCurrentAnimationFrame(int track) = 0;
    virtual void startAnimation(bool loop, int startFrame, int endFrame, int animationIndex) = 0;
    virtual void resetAnimation() = 0;
    virtual void updateAnimation(double time) = 0;
    virtual int getNumAnimations() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isCulled() const = 0;
    virtual void resetCulled() = 0;
    virtual void setFlag(unsigned bits, bool on) = 0;

private:
    InstanceType type_;
};

// Owns one group of levels and keeps it registered with the scene for its whole life. Level 0
// speaks for the group in matrices, mesh counts and animation state, while poses and flags go to
// all levels.
class AssetRenderInstanceM3D : public AssetRenderInstance {
public:
    AssetRenderInstanceM3D(std::vector<ref_ptr<M3DBase>> models, const matrix_t& pose, bool isStatic);
    ~AssetRenderInstanceM3D() override;

    void setMatrix(const matrix_t& pose, bool recomputeMeshPoses, bool movable) override;
    AABB getAABB() override;
    matrix_t getMatrix() override;
    int getNumMeshes(int level) const override;
    unsigned getNumMeshes() override;
    matrix_t getMeshMatrix(unsigned mesh) override;
    std::string getMeshName(unsigned mesh, unsigned level) override;
    void setMeshMatrix(int level, int mesh, const matrix_t& m) override;
    void setMeshMatrixAbsolute(int level, int mesh, const matrix_t& m) override;
    int getNumLods() const override;
    bool isAnimationActive() override;
    int getCurrentAnimationFrame(int track) override;
    void startAnimation(bool loop, int startFrame, int endFrame, int animationIndex) override;
    void resetAnimation() override;
    void updateAnimation(double time) override;
    int getNumAnimations() override;
    void setVisible(bool visible) override;
    bool isCulled() const override;
    void resetCulled() override;
    void setFlag(unsigned bits, bool on) override;
    virtual bool hasAnimations();

    // Gives the group's own list, not a copy, so a held reference lasts no longer than the group.
    const std::vector<ref_ptr<M3DInstance>>& getLodInstances() const { return m3d_instance_->getLevels(); }
    // The reference is writable, but putting another group in its place would leave the old one
    // registered, because the destructor removes whatever is held at that moment.
    ref_ptr<M3DInstanceLoded>& getM3DInstance() { return m3d_instance_; }
    void recalcIsAnimationActive();
    bool isStatic() const { return is_static_; }

private:
    // Tests the sign as well, since callers cast the index to size_t afterwards and -1 would
    // become a huge one.
    bool hasLevel(int level) const { return level >= 0 && level < getNumLods(); }
    // Needs at least one level, as front() on an empty vector is undefined. Callers test
    // getNumLods() first.
    const ref_ptr<M3DInstance>& level0() const { return m3d_instance_->getLevels().front(); }
    void becomeDynamic();
    void setLevelMeshPose(int level, int mesh, const matrix_t& m, bool absolute);

    ref_ptr<M3DInstanceLoded> m3d_instance_;
    // Names the scene list the group is in; change it only together with the move between lists.
    bool is_static_ = false;
    // A cached answer that may stay true after the last animation ends, until isAnimationActive
    // checks it again.
    bool animation_active_ = false;
};

// The render resource of an asset definition's model levels of detail.
class AssetRenderResourceM3D : public AssetRenderResource {
public:
    // The loading switches of the asset scenes: resource streaming and
    // sharing, texture compression.
    static inline bool resource_streaming_ = false;
    // Read while load() runs, like its neighbours, so a change does not affect models already
    // loaded.
    static inline bool resource_sharing_ = true;
    static inline bool texture_compression_ = true;

    explicit AssetRenderResourceM3D(const std::vector<AssetDefinitionFileElementM3D>& levels);
    ~AssetRenderResourceM3D() override;

    AssetRenderInstance* createRenderInstance(const matrix_t& pose, bool staticCulling,
                                              bool disableCullSizeCap) override;
    // Does not delete the instance; ownership stays with whoever called createRenderInstance.
    void releaseRenderInstance(AssetRenderInstance* instance) override;
    unsigned int getByteSize() override;
    bool load(float scale) override;
    // Drops this resource's references to the models; the level definitions stay, so load can run
    // again.
    bool unload() override;

    const std::vector<ref_ptr<M3DBase>>& getModels() const { return models_; }
    // Half the diagonal of a box, through the fast reciprocal square root and
    // reciprocal estimates the level distances are capped with.
    static float estimateHalfDiagonal(const AABB& box);

protected:
    // A copy of the definitions, so the resource does not depend on the caller's vector after
    // construction.
    std::vector<AssetDefinitionFileElementM3D> levels_;
    // Holds only models that loaded, so it can be shorter than levels_ and is empty before load.
    std::vector<ref_ptr<M3DBase>> models_;
};
