/*
 * Runs one particle effect on a countdown, remaining_, that starts as start delay plus life plus
 * fade in milliseconds. frameMove turns that countdown into an emit decision and hands it to the
 * systems, and the setters forward the game's controls to the same list. Adding, removing and
 * clearing systems also edits type_, which other instances may share, so instances made from it
 * later see the change. Frames come from the owner, or from the engine's manager once
 * setAutoUpdate(true) has registered the effect.
 */
#include "ParticleModule/ParticleEffectInstance.h"

#include <algorithm>
#include <cmath>

#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "ParticleModule/ParticleManager.h"
#include "ParticleModule/ParticleSystemEngine.h"

// loop_ is a copy, so setLoop changes this run and not the type. The systems are made at the
// effect's pose without a parent, so later moves reach them through onPoseChanged.
ParticleEffectInstance::ParticleEffectInstance(const ref_ptr<ParticleEffectType>& type, EntityNodeInstance* parent,
                                               const matrix_t& pose)
    : EntityNodeInstance(type.get(), parent, pose), type_(type), loop_(type->getLoop()) {
    initRandomValues();
    for (const ref_ptr<ParticleSystemType>& systemType : type_->getParticleSystemTypes()) {
        ref_ptr<EntityNodeInstance> made = systemType->createInstance(getGlobalPose(), nullptr, nullptr);
        systems_.push_back(ref_ptr<ParticleSystemInstance>(static_cast<ParticleSystemInstance*>(made.get())));
    }
}

ParticleEffectInstance::~ParticleEffectInstance() {
    systems_.clear();
    kept_systems_.clear();
}

// With a delay of 500, a life of 1000, a fade of 200 and no random part, remaining_ starts at
// 1700. Calling this again rewinds the countdown, delay included, but leaves life_over_ as it is.
void ParticleEffectInstance::initRandomValues() {
    life_ = type_->getLife() + ParticleSystemEngine::getRandomMinMax_(0, type_->getRandomLife());
    fade_ = type_->getFadeTime() + ParticleSystemEngine::getRandomMinMax_(0, type_->getRandomFade());
    remaining_ = static_cast<float>(type_->getStartDelay() + life_ + fade_);
}

void ParticleEffectInstance::frameMove(float dt, bool emit, bool update, bool render) {
    remaining_ -= dt;
    // Whatever remaining_ holds above life plus fade is start delay. With life 1000 and fade 200,
    // no system is stepped until it has fallen to 1200.
    const float run = static_cast<float>(life_ + fade_);
    // Still in the start delay.
    if (remaining_ > run) return;
    // A loop starts again without waiting for the start delay.
    const bool restart = remaining_ <= 0.0f && loop_;
    // The countdown is set, not added to, so time past the end is dropped: from -16 it goes back
    // to 1200. This has to come before the next test, which would otherwise see the old value and
    // stop emission for this frame.
    if (restart) remaining_ = run;
    // With a fade of 200, emission still runs at exactly 200 ms left and stops below that.
    const bool ended = remaining_ < static_cast<float>(fade_);
    // Not set for a loop, because it would also block emission after the restart. The systems are
    // still stepped afterwards, even with remaining_ below zero, so their last particles can age
    // out and isLifeOver can turn true.
    if (ended && !loop_) life_over_ = true;
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) {
        if (restart) {
            system->resetLoop();
            if (system->getType()->getSoundMode() == ParticleSystemType::SOUND_PER_LOOP) system->setSoundPlaying(false);
        }
        // life_over_ is tested as well because setLifeTimeOver can end emission while the
        // countdown still has life left.
        const bool systemEmits = emit && !ended && !life_over_;
        // The system's own flag decides here, not hidden_. A hidden system is not stepped, while
        // the effect's countdown runs on.
        if (system->isHidden()) {
            system->setLightOn(false);
            continue;
        }
        system->frameMove(dt, systemEmits, update, render, remaining_);
    }
}

void ParticleEffectInstance::noFrameMove() {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setLightOn(false);
}

bool ParticleEffectInstance::addParticleSystem(const std::string& typeName) {
    ResourceEngine* resources = ResourceEngine::getInstance();
    ref_ptr<ParticleSystemType> systemType =
        resources ? resources->loadAs<ParticleSystemType>(typeName, true) : ref_ptr<ParticleSystemType>();
    if (!systemType) {
        LOG_ERROR(Log::LOADING, "particle system " + typeName + " could not be loaded");
        return false;
    }
    ref_ptr<EntityNodeInstance> made = systemType->createInstance(getGlobalPose(), nullptr, nullptr);
    return addParticleSystem(ref_ptr<ParticleSystemInstance>(static_cast<ParticleSystemInstance*>(made.get())));
}

// The system takes the effect's pose at once, even a world-fixed one, which onPoseChanged would
// not move. The type's answer is ignored: a type already listed stays listed once and the instance
// is added all the same.
bool ParticleEffectInstance::addParticleSystem(const ref_ptr<ParticleSystemInstance>& system) {
    if (!system) return false;
    systems_.push_back(system);
    system->setGlobalPose(getGlobalPose());
    type_->addParticleSystemType(system->getType());
    return true;
}

bool ParticleEffectInstance::removeParticleSystem(const ref_ptr<ParticleSystemInstance>& system) {
    const auto it = std::find(systems_.begin(), systems_.end(), system);
    if (it == systems_.end()) return false;
    systems_.erase(it);
    type_->removeParticleSystemType(system->getType());
    return true;
}

// Kept systems are held but neither stepped nor counted. With B and C running and A already kept,
// the kept list becomes B, C, A. Without keep, systems kept earlier are dropped too.
void ParticleEffectInstance::clear(bool keep) {
    type_->getNameList().clear();
    type_->clearParticleSystemTypes();
    if (keep)
        kept_systems_.insert(kept_systems_.begin(), systems_.begin(), systems_.end());
    else
        kept_systems_.clear();
    systems_.clear();
}

int32_t ParticleEffectInstance::getNumParticles() const {
    int32_t count = 0;
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) count += system->getActiveParticleCount();
    return count;
}

Point3D ParticleEffectInstance::getBrightnessFactor(size_t index) const {
    return index < systems_.size() ? systems_[index]->getBrightnessFactor() : Point3D(0.0f, 0.0f, 0.0f);
}

// Starts a run at once: the start delay is left out and the life and fade drawn earlier are used
// again. Clearing life_over_ lets an ended effect emit again.
void ParticleEffectInstance::resetLoop() {
    life_over_ = false;
    remaining_ = static_cast<float>(life_ + fade_);
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) {
        system->resetLoop();
        system->setSoundPlaying(false);
    }
}

void ParticleEffectInstance::resetTrails() {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->resetTrails();
}

void ParticleEffectInstance::release() {
    setAutoUpdate(false);
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setSoundPlaying(false);
}

void ParticleEffectInstance::setAutoUpdate(bool autoUpdate) {
    ParticleSystemEngine* engine = ParticleSystemEngine::instance_;
    if (engine) {
        if (autoUpdate) {
            engine->getParticleLoader()->registerParticleEffect(ref_ptr<ParticleEffectInstance>(this));
        } else {
            // Hold the effect while the manager lets go of it.
            ref_ptr<ParticleEffectInstance> self(this);
            // A frame of zero milliseconds takes nothing off the countdown and emits nothing.
            frameMove(0.0f, false, true, true);
            engine->getParticleLoader()->releaseParticleEffect(self);
        }
    }
    auto_updated_ = autoUpdate;
}

// After a refused velocity the systems keep the one they had.
void ParticleEffectInstance::setEmitterVelocity(const Point3D& velocity) {
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return;
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setEmitterVelocity(velocity);
}

void ParticleEffectInstance::setEmitterImpactData(const Point3D& velocity, const Point3D& normal) {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setImpactData(velocity, normal);
}

// Showing switches the lights on here at once. Hiding is also upheld by frameMove, which turns a
// hidden system's light off on each frame past the start delay.
void ParticleEffectInstance::setHide(bool hide) {
    hidden_ = hide;
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) {
        system->setHidden(hide);
        system->setLightOn(!hide);
    }
}

void ParticleEffectInstance::setHumanControlled(bool human, bool local) {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setHumanControlled(human, local);
}

// A factor of 1.5 becomes 1 and -0.2 becomes 0, whereas setAlphaFactor passes its value on
// unclamped.
void ParticleEffectInstance::setIntensityFactor(float factor) {
    const float clamped = std::clamp(factor, 0.0f, 1.0f);
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setIntensityFactor(clamped);
}

void ParticleEffectInstance::setAlphaFactor(float factor) {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setAlphaFactor(factor);
}

void ParticleEffectInstance::setBrightnessFactor(const Point3D& factor) {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) system->setBrightnessFactor(factor);
}

// World-fixed systems keep the pose they got when made or added, so they stay put while the effect
// moves.
void ParticleEffectInstance::onPoseChanged() {
    for (const ref_ptr<ParticleSystemInstance>& system : systems_) {
        if (system->getType()->getEmitterType() != ParticleSystemType::EMITTER_WORLD_FIXED)
            system->setGlobalPose(getGlobalPose());
    }
}
