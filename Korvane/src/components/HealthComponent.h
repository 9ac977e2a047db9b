// A bullet target on an asset instance: bullets lower its health; at 0 it
// plays its shot animation, may fire the instance's event nodes, and after
// its reset time gets its full health back and plays its reset animation. A
// warning sound can play shortly before the reset.
#pragma once

#include <cstdint>
#include <string>

#include "Asset/AssetComponent.h"
#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "Korvane/components/Shootable.h"

class AnimationPlayback;

class HealthComponent : public AssetComponent, public Shootable {
public:
    static constexpr const char* kShootableName = "Healthcomponent";
    static constexpr uint32_t kUnknownPhysicId = 0xFFFFFFFFu;

    HealthComponent(float initialHealth, float resetTime, AnimationPlayback* shotAnimation,
                    AnimationPlayback* resetAnimation, bool triggerEventNodes);
    HealthComponent(const HealthComponent& other) = default;
    HealthComponent& operator=(const HealthComponent& other) = default;

    static ComponentType getComponentTypeStatic() { return COMPONENT_HEALTH; }
    ComponentType getComponentType() override { return getComponentTypeStatic(); }
    void onFrameMove(AssetInstance* instance) override;
    void onSetPose(AssetInstance* instance, int32_t poseFlags) override;
    // Bullet contacts (kind 0x81) only; hits of remote players arrive by the network instead.
    void notifyCollide(PhysicContact& contact) override;
    bool needFrameMove() override { return true; }
    bool needNotifyCollide() override { return true; }
    float getResetTimer() const { return reset_timer_; }

    // Bullets reach the component through its contacts.
    bool shot(AssetBullet* bullet) override;
    // Identity while no instance is known.
    matrix_t getShootablePose() override;

    // Without a bullet the health drops to 0 at once.
    void setBulletImpact(AssetBullet* bullet);
    void initWarningSound(const std::string& group, const std::string& event, const std::string& customProperty,
                          float triggerTime, bool enabled);

    float getHealthComponentCurrentHealth() const { return health_component_health_; }
    float getMaxHealth() const { return max_health_; }
    uint32_t getPhysicId() const { return physic_id_; }
    bool isWarningStarted() const { return warning_started_; }
    AnimationPlayback* getShotAnimation() const { return shot_animation_; }
    AnimationPlayback* getResetAnimation() const { return reset_animation_; }

private:
    void updateWarningSound(float seconds);
    static float frameSeconds();

    AssetInstance* instance_ = nullptr;
    float health_component_health_;
    float max_health_;
    float reset_timer_ = 0.0f;
    float reset_time_;
    AnimationPlayback* shot_animation_;
    AnimationPlayback* reset_animation_;
    sound::FMOD_EventDefinition warning_sound_;
    bool warning_started_ = false;
    float warning_trigger_time_ = 0.0f;
    bool warning_sound_enabled_ = false;
    bool trigger_event_nodes_;
    uint32_t physic_id_ = kUnknownPhysicId;
};
