/*
 * Runs the power-up as a set of timed sequences: setVisible(), pick() and shot() start an
 * animation range and put the matching effects in a list, and update() watches those lists run
 * out. The emptying of a list is what moves the state on: the fade-in's end starts the base
 * effect, the shot's end hides the power-up. The celebration's end changes nothing.
 */
#include "Tarvisk/powerups/ProjectionPowerup.h"

#include "Asset/AssetInstance.h"
#include "ParticleModule/ParticleEffectInstance.h"

ProjectionPowerup::ProjectionPowerup(ref_ptr<AssetInstance> instance) : PowerUp(std::move(instance), PT_PROJECTION) {}

void ProjectionPowerup::play(const FrameRange& range) {
    if (renderModel_) renderModel_->playAnimation(host_->frame().clock, range.first, range.last, false, true);
}

// An already empty list gives false, so the caller's follow-up runs once, in the frame that drops
// the last effect, and not in each later one.
bool ProjectionPowerup::dropFinished(std::vector<ref_ptr<ParticleEffectInstance>>& list) {
    if (list.empty()) return false;
    std::vector<ref_ptr<ParticleEffectInstance>> kept;
    for (ref_ptr<ParticleEffectInstance>& effect : list) {
        if (effect->isLifeOver()) {
            releaseEffect(effect);
        } else {
            kept.push_back(std::move(effect));
        }
    }
    list.swap(kept);
    return list.empty();
}

void ProjectionPowerup::refreshScaledBounds() {
    // This kind's box grows with its scale; the base's has a fixed size.
    const Point3D& p = pose_.getTrans();
    const float s = scale_;
    // At height 0 and scale 2 the centre is at 0.8, and the box spans -0.2 to 1.8 in height and
    // 0.5 to each side.
    const float c = p.y + 0.4f * s;
    bounds_.Set(Point3D(p.x - s / 4.0f, c - s / 2.0f, p.z - s / 4.0f),
                Point3D(p.x + s / 4.0f, c + s / 2.0f, p.z + s / 4.0f));
}

void ProjectionPowerup::update(float dt) {
    refreshPose();
    refreshScaledBounds();
    if (assetInstance_) {
        const bool shown = assetInstance_->readFlag(AssetInstance::AIF_VISIBLE);
        if (!shown && visible_) {
            assetInstance_->setEnabled(true, true);
        } else if (shown && !visible_) {
            // Set directly and not through setVisible(), which would play the fade-in.
            visible_ = true;
            assetInstance_->setEnabled(true, true);
        }
    }
    if (dropFinished(fadeIn_)) startBaseEffect();
    dropFinished(celebration_);
    // The hiding waits here until the last hit effect has ended.
    if (dropFinished(shotEffects_)) {
        if (assetInstance_) assetInstance_->setEnabled(false, true);
        visible_ = false;
    }
    if (baseEffect_) {
        matrix_t at;
        at.setTrans(pose_.getTrans());
        baseEffect_->setGlobalPose(at);
        baseEffect_->frameMove(dt, true, true, true);
    }
}

bool ProjectionPowerup::pick(PowerupPicker*) {
    play(kPicked);
    for (ref_ptr<ParticleEffectInstance>& e : makeEffects("celebration", instancePosition(), false, true))
        celebration_.push_back(e);
    return visible_;
}

void ProjectionPowerup::setVisible(bool visible) {
    if (baseEffect_) baseEffect_->setHide(true);
    if (visible) {
        visible_ = true;
        play(kShown);
        for (ref_ptr<ParticleEffectInstance>& e : makeEffects("fade_in", instancePosition(), false, true))
            fadeIn_.push_back(e);
        // With no fade-in effects update() has no end to notice, so the base effect has to start
        // here.
        if (fadeIn_.empty()) {
            if (!baseEffect_) startBaseEffect();
        } else {
            // Started again when the fade-in has run out.
            stopBaseEffect();
        }
        return;
    }
    play(kHidden);
    oneShotEffects("fade_out", instancePosition());
    if (baseEffect_) stopBaseEffect();
    visible_ = false;
    if (assetInstance_) assetInstance_->setEnabled(false, true);
}

bool ProjectionPowerup::shot(AssetBullet*) {
    play(kShot);
    for (ref_ptr<ParticleEffectInstance>& e : makeEffects("shot", instancePosition(), false, true))
        shotEffects_.push_back(e);
    if (!shotEffects_.empty()) stopBaseEffect();
    return true;
}
