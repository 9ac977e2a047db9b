/*
 * Groups mesh instances so that they are updated, drawn, ray cast and posed as one scene object.
 * Each frame expects update first, which rebuilds the bound and the visibility from the instances
 * and marks the group culled, then createRenderCommands, which clears that mark and lends each
 * instance in range the group's effect and parameters for the length of its draw. Instances are
 * held by reference and may be shared with a copied container, so a pose or flag set here shows
 * wherever else they are held. Custom colours live outside the container in a table shared by the
 * whole program.
 */
#include "Asset/ms3d/M3DInstanceEffectContainer.h"

#include "Asset/ms3d/M3DBase.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <mutex>

namespace {

// An unset value counts as the given fallback.
float floatOr(const EffectParams& params, EffectParams::EFloatParam which, float fallback) {
    return params.IsSet(which) ? params.Get(which) : fallback;
}

// One block per distinct set of colours, never freed or changed: cars are painted in a handful of colour sets.
const float* sharedColourBlock(const Point3D (&colours)[3]) {
    using Block = std::array<float, 9>;
    static std::mutex lock;
    // A deque, because push_back leaves existing elements where they are; a vector could
    // reallocate and invalidate every pointer already handed out.
    static std::deque<Block> blocks;
    static std::map<Block, const float*> index;
    Block key;
    for (int i = 0; i < 3; ++i) {
        key[3 * i] = colours[i].x;
        key[3 * i + 1] = colours[i].y;
        key[3 * i + 2] = colours[i].z;
    }
    // Held over both lookup and insertion, so two threads asking for the same new colours cannot
    // each add a block.
    std::lock_guard<std::mutex> guard(lock);
    const auto found = index.find(key);
    if (found != index.end()) return found->second;
    blocks.push_back(key);
    const float* block = blocks.back().data();
    index.emplace(key, block);
    return block;
}

bool inRange(const M3DInstance& inst, float distance) {
    // Both ends are inclusive: with ranges 0 to 50 and 50 to 300, both instances pass at distance
    // 50.
    return distance >= inst.getLODDistanceNear() && distance <= inst.getLODDistanceFar();
}

}  // namespace

M3DInstanceEffectContainer::M3DInstanceEffectContainer() : M3DSceneObject(M3D_SCENE_OBJECT_EFFECT_CONTAINER) {
    params_.Set(EffectParams::FLOAT_PARAM_2, 0.0f);
    params_.Set(EffectParams::FLOAT_PARAM_3, 1.0f);
}

M3DInstanceEffectContainer::M3DInstanceEffectContainer(const M3DInstanceEffectContainer& other)
    : M3DSceneObject(other),
      instances_(other.instances_),
      effect_(other.effect_),
      params_(other.params_),
      bound_(other.bound_),
      base_bound_(other.base_bound_),
      lod_near_(other.lod_near_),
      lod_far_(other.lod_far_),
      invisible_(other.invisible_),
      culled_(other.culled_) {
    for (int i = 0; i < 3; ++i) custom_colors_[i] = other.custom_colors_[i];
}

void M3DInstanceEffectContainer::setColorSettings(const Point3D& c1, const Point3D& c2, const Point3D& c3) {
    // Scales to the kept range: a component of 255 becomes 1.0 and 51 becomes 0.2.
    custom_colors_[0] = c1 * (1.0f / 255.0f);
    custom_colors_[1] = c2 * (1.0f / 255.0f);
    custom_colors_[2] = c3 * (1.0f / 255.0f);
    // The techniques only read the block.
    params_.Set(EffectParams::VOID_PARAM_1, const_cast<float*>(sharedColourBlock(custom_colors_)));
}

void M3DInstanceEffectContainer::update(double time, const char* caller) {
    // Stays true unless a visible instance is met below, so an empty group counts as invisible.
    invisible_ = true;
    // Restarting from the base box lets the bound shrink after instances move, hide or leave.
    bound_ = base_bound_;
    for (const auto& inst : instances_) {
        if (inst->isInvisible()) continue;
        inst->update(time, caller);
        if (inst->getBound().IsValid()) bound_.ExpandBy(inst->getBound());
        if (inst->hasMoved()) {
            setHasMoved(true);
            // The move is handed up to the container once; a hidden instance is skipped above and
            // keeps its flag until it is shown.
            inst->setHasMoved(false);
        }
        invisible_ = false;
    }
    culled_ = true;
}

void M3DInstanceEffectContainer::createRenderCommands(float nearDistance, float farDistance) {
    if (invisible_) return;
    // Cleared even when no instance turns out to be in range.
    culled_ = false;
    const float uniform0 = floatOr(params_, EffectParams::FLOAT_PARAM_2, 0.0f);
    const float uniform1 = floatOr(params_, EffectParams::FLOAT_PARAM_3, 1.0f);
    for (const auto& inst : instances_) {
        if (inst->isInvisible() || !inRange(*inst, nearDistance)) continue;
        Effect* ownEffect = inst->getEffectOverride();
        const EffectParams* ownOverlay = inst->getParamsOverlay();
        // Without a group effect the instance's own override stays in force.
        if (effect_) inst->setEffectOverride(effect_);
        // Laid over each draw, so the meshes the instances share keep their own values.
        inst->setParamsOverlay(&params_);
        // Unlike the effect and overlay, these two values stay on the instance after the draw.
        inst->setUniform0f(uniform0);
        inst->setUniform1f(uniform1);
        inst->createRenderCommands(nearDistance, farDistance);
        inst->setEffectOverride(ownEffect);
        // The overlay points into this container, so leaving it set would dangle if the instance
        // outlived the group.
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
        // Squared distances order hits as true ones do: a hit 3 away (9) replaces one 5 away (25).
        // On a tie the earlier instance wins.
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

void M3DInstanceEffectContainer::getM3DInstances(M3DInstance** out, int capacity, int& count, float distance, float) {
    count = 0;
    if (!out || capacity <= 0 || invisible_) return;
    for (const auto& inst : instances_) {
        if (count >= capacity) break;
        if (inst->isInvisible() || !inRange(*inst, distance)) continue;
        // Borrowed pointer: no reference is added for the caller.
        out[count++] = inst.get();
    }
}

void M3DInstanceEffectContainer::addInstance(const ref_ptr<M3DInstance>& instance) {
    if (!instance) return;
    instances_.push_back(instance);
    // The range only widens. A first instance with 0 to 300 turns the initial maximum-to-0 range
    // into 0 to 300, and removing it later does not narrow it.
    lod_near_ = std::min(lod_near_, instance->getLODDistanceNear());
    lod_far_ = std::max(lod_far_, instance->getLODDistanceFar());
    if (instance->getBound().IsValid()) bound_.ExpandBy(instance->getBound());
    setHasMoved(true);
}

bool M3DInstanceEffectContainer::removeInstance(const M3DInstance* instance) {
    const auto it = std::find_if(instances_.begin(), instances_.end(),
                                 [instance](const ref_ptr<M3DInstance>& i) { return i.get() == instance; });
    if (it == instances_.end()) return false;
    // Erases the first match only, so an instance added twice remains once. The bound follows at
    // the next update.
    instances_.erase(it);
    setHasMoved(true);
    return true;
}

void M3DInstanceEffectContainer::clearInstances() { instances_.clear(); }

ref_ptr<M3DInstance> M3DInstanceEffectContainer::getInstance(int i) const {
    return i >= 0 && static_cast<size_t>(i) < instances_.size() ? instances_[static_cast<size_t>(i)]
                                                                : ref_ptr<M3DInstance>();
}

void M3DInstanceEffectContainer::setPose(const matrix_t& pose) {
    // All instances receive the same matrix; offsets between them are not preserved.
    for (const auto& inst : instances_) inst->setPose(pose);
    setHasMoved(true);
}

// Replaces the earlier box instead of merging with it.
void M3DInstanceEffectContainer::addBound(const AABB& box) { base_bound_ = box; }

void M3DInstanceEffectContainer::setEffectOverride(Effect* effect) {
    // Goes to the instances, not to the group effect, which still takes precedence during drawing
    // when set.
    for (const auto& inst : instances_) inst->setEffectOverride(effect);
}

void M3DInstanceEffectContainer::setInvisible(bool invisible) {
    invisible_ = invisible;
    // Hiding the instances too makes it last, since update derives the group's flag from them; a
    // visible instance added later shows the group again.
    for (const auto& inst : instances_) inst->setInvisible(invisible);
}

void M3DInstanceEffectContainer::raiseFlag(uint32_t flag) {
    for (const auto& inst : instances_) inst->raiseFlag(flag);
}

void M3DInstanceEffectContainer::enableTextureStreaming(EffectParams::ETextureParam slot, bool on) {
    for (const auto& inst : instances_) {
        // Streaming on means not permanent, hence the negation. The setting lands on the base, so
        // other instances of that base are affected too.
        if (inst && inst->getBase()) inst->getBase()->makeTexturesPermanent(slot, !on);
    }
}
