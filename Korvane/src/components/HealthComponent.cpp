/*
 * Runs a bullet target through a cycle of damage, death and reset. Bullet contacts reach
 * setBulletImpact, which lowers the health and at 0 starts reset_timer_; onFrameMove counts that
 * timer down and restores full health when it runs out. A timer above 0 thus means that the target
 * is dead and waiting, and it is the state that both paths share. The warning sound hangs on the
 * same countdown.
 */
#include "Korvane/components/HealthComponent.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Asset/AssetInstance.h"
#include "Asset/CollisionMesh.h"
#include "Audio/SoundTools.h"
#include "Physic/PhysicModel.h"
#include "EngineCore/GameEngine.h"
#include "Korvane/components/AssetAnimationHooks.h"
#include "Korvane/components/AssetBullet.h"
#include "Korvane/components/Shooter.h"

namespace {
constexpr float kSecondsPerMillisecond = 0.001f;
}

// The initial health is also kept as the maximum, which is the value a reset restores.
HealthComponent::HealthComponent(float initialHealth, float resetTime, AnimationPlayback* shotAnimation,
                                 AnimationPlayback* resetAnimation, bool triggerEventNodes)
    : Shootable(kShootableName),
      health_component_health_(initialHealth),
      max_health_(initialHealth),
      reset_time_(resetTime),
      shot_animation_(shotAnimation),
      reset_animation_(resetAnimation),
      trigger_event_nodes_(triggerEventNodes) {}

float HealthComponent::frameSeconds() {
    const GameEngine* engine = GameEngine::getGameEngine();
    // The engine's frame time is in milliseconds, so 16 becomes 0.016 seconds. Without an engine
    // the result is 0 and a running reset stands still.
    return engine ? engine->getCurrentFrameTime() * kSecondsPerMillisecond : 0.0f;
}

void HealthComponent::onSetPose(AssetInstance* instance, int32_t poseFlags) {
    (void)poseFlags;
    instance_ = instance;
}

void HealthComponent::onFrameMove(AssetInstance* instance) {
    // The first actor of a newly seen instance names the target for hits reported by actor.
    if (instance && instance != instance_) {
        const ref_ptr<CollisionMeshInstance>& mesh = instance->getCollisionMesh();
        if (mesh && !mesh->getActors().empty() && mesh->getActors().front())
            physic_id_ = static_cast<uint32_t>(mesh->getActors().front()->getNetworkIndex());
    }
    instance_ = instance;
    if (reset_timer_ > 0.0f) {
        reset_timer_ -= frameSeconds();
        // Called before the timer is handled below, so the last call sees 0 or less and clears the
        // started flag for the next reset.
        if (warning_sound_enabled_) updateWarningSound(reset_timer_);
        if (reset_timer_ <= 0.0f) {
            reset_timer_ = 0.0f;
            health_component_health_ = max_health_;
            if (reset_animation_ && instance_) reset_animation_->restartAnimation();
        }
    }
    // Copies the health into the Shootable base every frame; between a hit and the next frame the
    // base still holds the older value.
    setHealth(health_component_health_);
}

void HealthComponent::notifyCollide(PhysicContact& contact) {
    if (contact.events != AssetInstance::kBulletHitContact) return;
    // The instance's own actor that was hit names the target.
    if (contact.own_actor) physic_id_ = static_cast<uint32_t>(contact.own_actor->getNetworkIndex());
    // The contact kind checked above is what makes extra a bullet, so the cast must stay behind
    // that check.
    AssetBullet* bullet = static_cast<AssetBullet*>(contact.extra);
    if (!bullet) return;
    if (Shooter* shooter = bullet->getShooter(); shooter && shooter->isNetworkControlled()) return;
    setBulletImpact(bullet);
}

bool HealthComponent::shot(AssetBullet* bullet) {
    (void)bullet;
    return true;
}

matrix_t HealthComponent::getShootablePose() { return instance_ ? instance_->getPose() : matrix_t(); }

void HealthComponent::setBulletImpact(AssetBullet* bullet) {
    // Health stops at 0. With 40 health and 15 damage a bullet, three hits leave 25, 10 and 0.
    health_component_health_ = bullet ? std::max(health_component_health_ - bullet->getDamage(), 0.0f) : 0.0f;
    if (health_component_health_ > 0.0f) return;
    // While the timer runs the target is already dead, so further bullets neither trigger the
    // nodes again nor lengthen the wait.
    if (!instance_ || reset_timer_ > 0.0f) return;
    // A reset animation still playing holds the kill back; without one the target still dies and comes back.
    if (reset_animation_ && reset_animation_->getAnimationState() == AnimationPlayback::kStatePlaying) return;
    if (trigger_event_nodes_) instance_->triggerNodes();
    if (shot_animation_) shot_animation_->restartAnimation();
    reset_timer_ = reset_time_;
    // Reached only by the bullet that kills, so the shooter gets one report for each death and
    // none for the hits before it.
    if (bullet && bullet->getShooter())
        bullet->getShooter()->onBulletHit(nullptr, nullptr, this, instance_->getPose().getTrans(), bullet->getDamage());
}

void HealthComponent::initWarningSound(const std::string& group, const std::string& event,
                                       const std::string& customProperty, float triggerTime, bool enabled) {
    if (sound::SoundTools::hasInstance()) {
        sound::SoundToolsLockScope lock;
        sound::SoundTools::instance().getFMODEventDefinition(warning_sound_, group, event, true,
                                                             "HealthComponent::initWarningSound", customProperty, 0);
    }
    // The names are stored even without sound tools, because updateWarningSound looks the event up
    // by them later.
    warning_sound_.group_name_ = group;
    warning_sound_.event_name_ = event;
    warning_trigger_time_ = triggerTime;
    warning_sound_enabled_ = enabled;
}

void HealthComponent::updateWarningSound(float seconds) {
    if (seconds <= 0.0f) {
        warning_started_ = false;
        return;
    }
    // With a trigger time of 3 and a reset of 20 seconds, the sound starts in the first frame with
    // less than 3 seconds left, about 17 seconds after the kill.
    if (seconds >= warning_trigger_time_ || warning_started_) return;
    // Set even when the event cannot play, so a missing sound is not looked up again in this reset.
    warning_started_ = true;
    if (!sound::SoundTools::hasInstance()) return;
    sound::SoundToolsLockScope lock;
    sound::SoundTools& tools = sound::SoundTools::instance();
    FMOD::EventGroup* group =
        tools.getSingleEventGroup(warning_sound_.group_name_, false, "HealthComponent::updateWarningSound", true);
    if (!group) return;
    std::vector<std::string> names;
    tools.getSoundEventNames(names, warning_sound_.group_name_);
    const auto named = std::find(names.begin(), names.end(), warning_sound_.event_name_);
    // The sound tools take the event by its position in the group's name list; -1 stands for a
    // name that is not there.
    const int index = named == names.end() ? -1 : static_cast<int>(named - names.begin());
    if (index < 0) return;
    sound::StealEvent stolen;
    const Point3D at = instance_ ? instance_->getPose().getTrans() : Point3D(0.0f, 0.0f, 0.0f);
    tools.getEventByIndexStealEventIfQuietest(group, index, at, warning_sound_.event_, stolen, FMOD_EVENT_DEFAULT);
    if (stolen.invalid_) return;
    warning_sound_.event_ = stolen.event_;
    // Stopped first so that an event still playing begins again from its start.
    warning_sound_.event_->stop(true);
    warning_sound_.event_->start();
}
