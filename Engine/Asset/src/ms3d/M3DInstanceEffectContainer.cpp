#include "Asset/src/ms3d/M3DInstanceEffectContainer.h"

#include "Asset/src/ms3d/M3DBase.h"

#include <algorithm>

void M3DInstanceEffectContainer::refreshBound() {
    bound_.Reset();
    for (const auto& inst : instances_) {
        if (inst->getBound().IsValid()) bound_.ExpandBy(inst->getBound());
    }
}

void M3DInstanceEffectContainer::update(double time, const char* caller) {
    for (const auto& inst : instances_) {
        inst->update(time, caller);
        if (inst->hasMoved()) {
            setHasMoved(true);
            inst->setHasMoved(false);
        }
    }
    refreshBound();
    culled_ = true;
}

void M3DInstanceEffectContainer::createRenderCommands(float nearDistance, float farDistance) {
    culled_ = false;
    for (const auto& inst : instances_) {
        if (inst->isInvisible()) continue;
        Effect* ownEffect = inst->getEffectOverride();
        const EffectParams* ownOverlay = inst->getParamsOverlay();
        if (effect_) inst->setEffectOverride(effect_);
        inst->setParamsOverlay(&params_);
        inst->createRenderCommands(nearDistance, farDistance);
        inst->setEffectOverride(ownEffect);
        inst->setParamsOverlay(ownOverlay);
    }
}

bool M3DInstanceEffectContainer::raycast(const Ray& ray, Point3D& hit, Point3D& normal) {
    bool found = false;
    float best = 0.0f;
    for (const auto& inst : instances_) {
        Point3D h, n;
        if (!inst->raycast(ray, h, n)) continue;
        const float d2 = h.dist2(ray.origin);
        if (found && !(d2 < best)) continue;
        found = true;
        best = d2;
        hit = h;
        normal = n;
    }
    return found;
}

bool M3DInstanceEffectContainer::raycast(const Ray& ray) {
    return std::any_of(instances_.begin(), instances_.end(), [&](const auto& inst) { return inst->raycast(ray); });
}

void M3DInstanceEffectContainer::getM3DInstances(M3DInstance** out, int capacity, int& count, float, float) {
    count = 0;
    if (!out) return;
    for (const auto& inst : instances_) {
        if (count >= capacity) break;
        out[count++] = inst.get();
    }
}

void M3DInstanceEffectContainer::addInstance(const ref_ptr<M3DInstance>& instance) {
    if (!instance) return;
    instances_.push_back(instance);
    refreshBound();
    setHasMoved(true);
}

bool M3DInstanceEffectContainer::removeInstance(const M3DInstance* instance) {
    const auto it = std::find_if(instances_.begin(), instances_.end(),
                                 [instance](const ref_ptr<M3DInstance>& i) { return i.get() == instance; });
    if (it == instances_.end()) return false;
    instances_.erase(it);
    refreshBound();
    setHasMoved(true);
    return true;
}

void M3DInstanceEffectContainer::clearInstances() {
    instances_.clear();
    refreshBound();
}

ref_ptr<M3DInstance> M3DInstanceEffectContainer::getInstance(int i) const {
    return i >= 0 && static_cast<size_t>(i) < instances_.size() ? instances_[static_cast<size_t>(i)]
                                                                : ref_ptr<M3DInstance>();
}

void M3DInstanceEffectContainer::setPose(const matrix_t& pose) {
    for (const auto& inst : instances_) inst->setPose(pose);
}

void M3DInstanceEffectContainer::addBound(const AABB& box) {
    if (box.IsValid()) bound_.ExpandBy(box);
}

void M3DInstanceEffectContainer::raiseFlag(uint32_t flag) {
    for (const auto& inst : instances_) inst->raiseFlag(flag);
}

void M3DInstanceEffectContainer::enableTextureStreaming(EffectParams::ETextureParam slot, bool on) {
    for (const auto& inst : instances_) {
        if (inst && inst->getBase()) inst->getBase()->makeTexturesPermanent(slot, !on);
    }
}
