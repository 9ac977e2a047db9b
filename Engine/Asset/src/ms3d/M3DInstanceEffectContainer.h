// A scene object that holds mesh instances and draws them all with one
// effect and one parameter block laid over each instance's own values.
#pragma once

#include <limits>
#include <vector>

#include "Renderer/EffectParams.h"

#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DSceneObject.h"

class Effect;

class M3DInstanceEffectContainer : public M3DSceneObject {
public:
    M3DInstanceEffectContainer();
    // Shares the instances and the colour block.
    M3DInstanceEffectContainer(const M3DInstanceEffectContainer& other);
    M3DInstanceEffectContainer& operator=(const M3DInstanceEffectContainer&) = delete;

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
    // Also hides or shows every instance; the next update recomputes the flag from them.
    void setInvisible(bool invisible) override;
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
    // The box every update starts the bound from; the current bound changes at the next update.
    void addBound(const AABB& box);
    // Every instance is drawn with this effect until it is given another.
    void setEffectOverride(Effect* effect);
    // Raises a state flag on every instance.
    void raiseFlag(uint32_t flag);
    // Streams the textures of a slot of every instance's mesh, or keeps them loaded whole when off.
    void enableTextureStreaming(EffectParams::ETextureParam slot, bool on);
    const std::vector<ref_ptr<M3DInstance>>& getInstances() const { return instances_; }
    void setEffect(Effect* effect) { effect_ = effect; }
    Effect* getEffect() const { return effect_; }
    EffectParams& getEffectParams() { return params_; }
    const EffectParams& getEffectParams() const { return params_; }
    void setEffectParams(const EffectParams& params) { params_ = params; }
    // Three custom colours for the meshes, given on a 0 to 255 scale and kept from 0 to 1. The parameters point
    // at an unchanging block of their nine floats that lives as long as the program, so a draw recorded now
    // still reads them after the container has gone or been painted again.
    void setColorSettings(const Point3D& c1, const Point3D& c2, const Point3D& c3);
    const Point3D& getCustomColor(int index) const { return custom_colors_[index]; }

protected:
    ~M3DInstanceEffectContainer() override = default;

private:
    std::vector<ref_ptr<M3DInstance>> instances_;
    Effect* effect_ = nullptr;
    EffectParams params_ = EffectParams::createEmptyEffectParams();
    AABB bound_;
    AABB base_bound_;
    // No distance lies in the range until an instance widens it.
    float lod_near_ = std::numeric_limits<float>::max();
    float lod_far_ = 0.0f;
    bool invisible_ = false;
    bool culled_ = false;
    Point3D custom_colors_[3] = {Point3D(0.8f, 0.2f, 0.8f), Point3D(1.0f, 1.0f, 0.0f), Point3D(0.0f, 0.0f, 1.0f)};
};
