/*
 * Presents a list of instances, one per level of detail, as a single scene object and picks which
 * of them to draw for a distance range. update runs the levels, gathers their moved and visible
 * state into the group and marks it culled until a draw call picks a level. createRenderCommands
 * walks the list from back to front, either at full morph or, in the scene's level selection pass,
 * through the fading variant, whose progress stays in fade_ between calls. A picked level whose
 * base is not loaded is replaced by a loaded one from substitute.
 */
#include "Asset/ms3d/M3DInstanceLoded.h"

#include "Asset/ms3d/M3DScene.h"

namespace {
// getBound returns a reference, so the box for an empty group needs static lifetime.
const AABB kEmptyBound;
}

void M3DInstanceLoded::update(double time, const char* caller) {
    // Starts from invisible and is cleared by the first visible level, so an empty group counts as
    // invisible after an update.
    invisible_ = true;
    for (const auto& level : levels_) {
        level->update(time, caller);
        // The moved flag is handed from the level to the group and cleared below, so one movement
        // is reported once. M3DScene reads the group's flag to refile it in the grid.
        if (level->hasMoved()) {
            setHasMoved(true);
            level->setHasMoved(false);
        }
        if (!level->isInvisible()) invisible_ = false;
    }
    culled_ = true;
}

const AABB& M3DInstanceLoded::getBound() const { return levels_.empty() ? kEmptyBound : levels_.front()->getBound(); }

float M3DInstanceLoded::getLODDistanceNear() const {
    return levels_.empty() ? 0.0f : levels_.front()->getLODDistanceNear();
}

float M3DInstanceLoded::getLODDistanceFar() const {
    return levels_.empty() ? 0.0f : levels_.back()->getLODDistanceFar();
}

void M3DInstanceLoded::setInvisible(bool invisible) {
    for (const auto& level : levels_) level->setInvisible(invisible);
    invisible_ = invisible;
}

bool M3DInstanceLoded::raycast(const Ray& ray, Point3D& hit, Point3D& normal) {
    return !levels_.empty() && levels_.front()->raycast(ray, hit, normal);
}

bool M3DInstanceLoded::raycast(const Ray& ray) { return !levels_.empty() && levels_.front()->raycast(ray); }

const char* M3DInstanceLoded::getName() const { return levels_.empty() ? "" : levels_.front()->getName(); }

// Both ranges are closed, so touching ends count. An object spanning 40 to 60 fits a level of 0 to
// 50 and one of 50 to 100; the callers' walk order decides which is taken first.
bool M3DInstanceLoded::eligible(const M3DInstance& level, float nearDistance, float farDistance) const {
    return nearDistance <= level.getLODDistanceFar() && level.getLODDistanceNear() <= farDistance;
}

// Tries the levels after the missing one first, then those before it, nearest first. With four
// levels and level 1 missing the order is 2, 3, 0. Returns null when no other level is loaded.
M3DInstance* M3DInstanceLoded::substitute(size_t missing) const {
    for (size_t j = missing + 1; j < levels_.size(); ++j) {
        if (M3DInstance::isBaseLoaded(levels_[j]->getBase().get())) return levels_[j].get();
    }
    for (size_t j = missing; j-- > 0;) {
        if (M3DInstance::isBaseLoaded(levels_[j]->getBase().get())) return levels_[j].get();
    }
    return nullptr;
}

void M3DInstanceLoded::createRenderCommands(float nearDistance, float farDistance) {
    if (M3DScene::lodSelectionPass()) {
        createFadingRenderCommands(nearDistance, farDistance);
        return;
    }
    for (size_t i = levels_.size(); i-- > 0;) {
        M3DInstance& level = *levels_[i];
        if (!eligible(level, nearDistance, farDistance) || level.isInvisible()) continue;
        // Cleared as soon as a level is picked, even if neither it nor a substitute can be drawn.
        culled_ = false;
        if (M3DInstance::isBaseLoaded(level.getBase().get())) {
            // Morph is stored in the level and may still hold a partial value from the fading
            // pass, so it is set to full here.
            level.setMorph(1.0f);
            level.createRenderCommands(nearDistance, farDistance);
            if (!level.readFlag(M3DI_LOD_ALSO_FINER)) return;
            continue;
        }
        // A missing level ends the walk whether or not a substitute exists; its also-finer flag is
        // not consulted.
        if (M3DInstance* s = substitute(i)) {
            s->setMorph(1.0f);
            s->createRenderCommands(nearDistance, farDistance);
        }
        return;
    }
}

void M3DInstanceLoded::createFadingRenderCommands(float nearDistance, float farDistance) {
    // fade_ packs two things that outlive the call: the low seven bits count draws, the top bit
    // records that a level other than the last was picked.
    int c = fade_ & kCounterMask;
    bool finer = (fade_ & kFinerSeen) != 0;
    if (c > kFadeSteps) c = kFadeSteps;
    auto store = [&] { fade_ = static_cast<uint8_t>((finer ? kFinerSeen : 0) | (c & kCounterMask)); };
    const size_t last = levels_.size() - 1;
    for (size_t i = levels_.size(); i-- > 0;) {
        M3DInstance& level = *levels_[i];
        if (!eligible(level, nearDistance, farDistance)) continue;
        // Only the last level restarts a finished fade, and only after another level was picked
        // and near the end of its range. With a far distance of 200 the near distance must exceed
        // 180; at 150 it is drawn at full morph at once.
        if (levels_.size() > 1) {
            if (i == last) {
                // Written as a product so a zero far distance cannot divide.
                if (finer && c == kFadeSteps && nearDistance > kFadeRestartRatio * level.getLODDistanceFar()) c = 0;
                finer = false;
            } else {
                finer = true;
            }
        }
        culled_ = false;
        M3DInstance* drawn = &level;
        const bool loaded = M3DInstance::isBaseLoaded(level.getBase().get());
        if (!loaded) drawn = substitute(i);
        if (drawn) {
            // With one level drawn per call, morph runs 0.0, 0.1 and so on, reaching 1.0 on the
            // eleventh draw. The counter is then stored as 11 and cut back to 10 on the next call.
            drawn->setMorph(static_cast<float>(c) * kFadeStep);
            ++c;
            drawn->createRenderCommands(nearDistance, farDistance);
        }
        if (!loaded || !level.readFlag(M3DI_LOD_ALSO_FINER)) {
            store();
            return;
        }
    }
    // No level ended the walk, for instance because none was in range, so the next draw starts its
    // fade from zero.
    c = 0;
    store();
}

void M3DInstanceLoded::getM3DInstances(M3DInstance** out, int capacity, int& count, float nearDistance,
                                       float farDistance) {
    if (!out || capacity <= 0) return;
    count = 0;
    for (size_t i = levels_.size(); i-- > 0 && count < capacity;) {
        M3DInstance* level = levels_[i].get();
        if (!eligible(*level, nearDistance, farDistance)) continue;
        out[count++] = level;
        // A negative near distance asks for every level in range, up to the capacity. Otherwise
        // the walk stops where drawing would stop for loaded levels.
        if (nearDistance >= 0.0f && !level->readFlag(M3DI_LOD_ALSO_FINER)) return;
    }
}

void M3DInstanceLoded::clearInstanceFlag(uint32_t mask) {
    for (const auto& level : levels_) level->clearFlag(mask);
}

void M3DInstanceLoded::raiseInstanceFlag(uint32_t mask) {
    for (const auto& level : levels_) level->raiseFlag(mask);
}

void M3DInstanceLoded::addLodInstance(ref_ptr<M3DInstance> instance) {
    if (!instance) return;
    for (size_t i = 0; i < levels_.size(); ++i) {
        if (levels_[i]->getLODDistanceNear() < instance->getLODDistanceNear()) {
            levels_.insert(levels_.begin() + static_cast<std::ptrdiff_t>(i) + 1, instance);
            return;
        }
    }
    levels_.push_back(instance);
}

void M3DInstanceLoded::setPose(const matrix_t& pose, bool recompute) {
    for (const auto& level : levels_) {
        level->setPose(pose);
        if (recompute) level->calculateMeshPoses(true);
    }
}

void M3DInstanceLoded::setEffectOverride(Effect* effect) {
    for (const auto& level : levels_) level->setEffectOverride(effect);
}

void M3DInstanceLoded::setMorph(float v) {
    for (const auto& level : levels_) level->setMorph(v);
}

void M3DInstanceLoded::setUniform0f(float v) {
    for (const auto& level : levels_) level->setUniform0f(v);
}

void M3DInstanceLoded::setUniform1f(float v) {
    for (const auto& level : levels_) level->setUniform1f(v);
}

void M3DInstanceLoded::cullAllLevels() {
    culled_ = true;
    raiseInstanceFlag(M3DI_CULLED);
}
