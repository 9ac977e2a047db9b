// A scene object that holds mesh instances and draws them all with one
// effect and one parameter block laid over each instance's own values.
#pragma once

#include <vector>

#include "Core/Renderer/EffectParams.h"

#include "Asset/src/ms3d/M3DInstance.h"
#include "Asset/src/ms3d/M3DSceneObject.h"

class Effect;

class M3DInstanceEffectContainer : public M3DSceneObject {
public:
    M3DInstanceEffectContainer() : M3DSceneObject(M3D_SCENE_OBJECT_EFFECT_CONTAINER) {}

    void update(double time, const char* caller) override;
    void createRenderCommands(float nearDistance, float farDistance) override;
    const AABB& getBound() const override { return bound_; }
    float getLODDistanceNear() const override { return lod_near_; }
    float getLODDistanceFar() const override { return lod_far_; }
    void setLODDistances(float nearDistance, float farDistance) {
        lod_near_ = nearDistance;
        lod_far_ = farDistance;
    }
    bool isInvisible() const override { return invisible_; }
    void setInvisible(bool invisible) override { invisible_ = invisible; }
    bool wasCulled() const override { return culled_; }
    bool raycast(const Ray& ray, Point3D& hit, Point3D& normal) override;
    bool raycast(const Ray& ray) override;
    const char* getName() const override { return "M3DInstanceEffectContainer"; }
    void getM3DInstances(M3DInstance** out, int capacity, int& count, float nearDistance, float farDistance) override;

    void addInstance(const ref_ptr<M3DInstance>& instance);
    bool removeInstance(const M3DInstance* instance);
    void clearInstances();
    // An empty handle for an index out of range.
    ref_ptr<M3DInstance> getInstance(int i) const;
    // Poses every instance.
    void setPose(const matrix_t& pose);
    // Widens the bound until the next update recomputes it from the instances.
    void addBound(const AABB& box);
    // Raises a state flag on every instance.
    void raiseFlag(uint32_t flag);
    // Streams the textures of a slot of every instance's mesh, or keeps them loaded whole when off.
    void enableTextureStreaming(EffectParams::ETextureParam slot, bool on);
    const std::vector<ref_ptr<M3DInstance>>& getInstances() const { return instances_; }
    void setEffect(Effect* effect) { effect_ = effect; }
    Effect* getEffect() const { return effect_; }
    EffectParams& getEffectParams() { return params_; }
    // Three custom colours for the meshes, given on a 0 to 255 scale and kept from 0 to 1. The parameters point
    // at them (nine floats), so the effects that draw the meshes read them.
    void setColorSettings(const Point3D& c1, const Point3D& c2, const Point3D& c3) {
        static_assert(sizeof(custom_colors_) == 9 * sizeof(float), "the colour block is nine packed floats");
        custom_colors_[0] = c1 * (1.0f / 255.0f);
        custom_colors_[1] = c2 * (1.0f / 255.0f);
        custom_colors_[2] = c3 * (1.0f / 255.0f);
        params_.Set(EffectParams::VOID_PARAM_1, static_cast<void*>(custom_colors_));
    }
    const Point3D& getCustomColor(int index) const { return custom_colors_[index]; }

protected:
    ~M3DInstanceEffectContainer() override = default;

private:
    void refreshBound();

    std::vector<ref_ptr<M3DInstance>> instances_;
    Effect* effect_ = nullptr;
    EffectParams params_ = EffectParams::createEmptyEffectParams();
    AABB bound_;
    float lod_near_ = 0.0f;
    float lod_far_ = M3DInstance::kDefaultLODFar;
    bool invisible_ = false;
    bool culled_ = false;
    Point3D custom_colors_[3] = {Point3D(1.0f, 1.0f, 1.0f), Point3D(1.0f, 1.0f, 1.0f), Point3D(1.0f, 1.0f, 1.0f)};
};
