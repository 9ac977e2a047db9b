// One placed model with several levels of detail: one instance per level,
// each with its own switch distances. Each frame the level (or levels) whose
// range holds the object's distance is drawn; in the single-view main pass a
// newly chosen coarse level fades in over ten draws.
#pragma once

#include <cstdint>
#include <vector>

#include "Asset/ms3d/M3DInstance.h"
#include "Asset/ms3d/M3DSceneObject.h"

class Effect;

class M3DInstanceLoded : public M3DSceneObject {
public:
    static constexpr int kFadeSteps = 10;
    static constexpr float kFadeStep = 0.1f;
    static constexpr float kFadeRestartRatio = 0.9f;

    M3DInstanceLoded() : M3DSceneObject(M3D_SCENE_OBJECT_LOD) {}

    void update(double time, const char* caller) override;
    void createRenderCommands(float nearDistance, float farDistance) override;
    // Every query below expects at least one level; an empty group answers
    // with an empty box, no distances and no hits.
    const AABB& getBound() const override;
    float getLODDistanceNear() const override;
    float getLODDistanceFar() const override;
    bool isInvisible() const override { return invisible_; }
    void setInvisible(bool invisible) override;
    bool wasCulled() const override { return culled_; }
    bool raycast(const Ray& ray, Point3D& hit, Point3D& normal) override;
    bool raycast(const Ray& ray) override;
    const char* getName() const override;
    void getM3DInstances(M3DInstance** out, int capacity, int& count, float nearDistance, float farDistance) override;

    virtual void createFadingRenderCommands(float nearDistance, float farDistance);
    virtual void clearInstanceFlag(uint32_t mask);
    virtual void raiseInstanceFlag(uint32_t mask);

    void addLodInstance(ref_ptr<M3DInstance> instance);
    const std::vector<ref_ptr<M3DInstance>>& getLevels() const { return levels_; }
    void setPose(const matrix_t& pose, bool recompute);
    void setEffectOverride(Effect* effect);
    void setMorph(float v);
    void setUniform0f(float v);
    void setUniform1f(float v);
    float getMorph() const { return levels_.empty() ? 0.0f : levels_.front()->getMorph(); }
    float getUniform0f() const { return levels_.empty() ? 0.0f : levels_.front()->getUniform0f(); }
    float getUniform1f() const { return levels_.empty() ? 0.0f : levels_.front()->getUniform1f(); }
    void cullAllLevels();
    int getFadeCounter() const { return fade_ & kCounterMask; }

protected:
    ~M3DInstanceLoded() override = default;

private:
    static constexpr uint8_t kFinerSeen = 0x80;
    static constexpr uint8_t kCounterMask = 0x7F;

    bool eligible(const M3DInstance& level, float nearDistance, float farDistance) const;
    // The loaded level drawn for a level whose base is still missing.
    M3DInstance* substitute(size_t missing) const;

    std::vector<ref_ptr<M3DInstance>> levels_;
    bool invisible_ = false;
    bool culled_ = false;
    uint8_t fade_ = 0;
};
