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
    const std::vector<ref_ptr<M3DInstance>>& getInstances() const { return instances_; }
    void setEffect(Effect* effect) { effect_ = effect; }
    Effect* getEffect() const { return effect_; }
    EffectParams& getEffectParams() { return params_; }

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
};
