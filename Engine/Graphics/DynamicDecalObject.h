// A short-lived square decal the terrain places at run time (a scorch, a
// splash): drawn at full strength for the first half of its life, fading
// out over the second, and retired by the terrain when it has run out.
#pragma once

#include "Graphics/DecalObject.h"

class DynamicDecalObject : public DecalObject {
public:
    explicit DynamicDecalObject(float lifeTime) : time_left_(lifeTime), life_time_(lifeTime) {}
    ~DynamicDecalObject() override = default;

    void updateLifeTime(float frameTime) { time_left_ -= frameTime; }
    void createRenderCommands(int pass, float f) override;

    float getTimeLeft() const { return time_left_; }
    float getLifeTime() const { return life_time_; }

private:
    float time_left_;
    float life_time_;
};
