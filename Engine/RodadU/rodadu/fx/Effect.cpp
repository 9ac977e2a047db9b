/*
 * Plays window effects as a tree: an effect hands the same time and parameters to each of its
 * timelines in turn, and a timeline hands them only to the atom at its front. Finished atoms and
 * timelines are deleted on the way, so playing uses an effect up, and the registry therefore gives
 * out deep clones of its prototypes. The parameter stack and the registry are single instances,
 * and getInstance() returns null before create() and after destroy().
 */
#include "rodadu/fx/Effect.h"

namespace Rodad {
namespace FX {
namespace {

EffectParamsStack* gStack = nullptr;
EffectRegistry* gRegistry = nullptr;

}  // namespace

EffectTimeline::EffectTimeline(const EffectTimeline& other) : EffectInterface(other) {
    // The cast relies on an atom's clone() returning an EffectCombinable again.
    for (const EffectCombinable* atom : other.atoms_) atoms_.push_back(static_cast<EffectCombinable*>(atom->clone()));
}

EffectTimeline::~EffectTimeline() {
    for (EffectCombinable* atom : atoms_) delete atom;
}

// At most one atom runs per call: when the front one finishes, its successor first plays at the
// next update. An empty timeline counts as finished.
void EffectTimeline::update(float time, EffectParams& params) {
    if (!atoms_.empty()) {
        EffectCombinable* first = atoms_.front();
        first->update(time, params);
        if (first->finished()) {
            delete first;
            atoms_.pop_front();
        }
    }
    finished_ = atoms_.empty();
}

bool EffectTimeline::addAtom(EffectCombinable* atom) {
    if (!atom) return false;
    atoms_.push_back(atom);
    finished_ = false;
    return true;
}

Effect::Effect(const Effect& other) : EffectCombinable(other) {
    for (const EffectTimeline* t : other.timelines_) timelines_.push_back(new EffectTimeline(*t));
}

Effect::~Effect() {
    for (EffectTimeline* t : timelines_) delete t;
}

void Effect::update(float time, EffectParams& params) {
    for (auto it = timelines_.begin(); it != timelines_.end();) {
        EffectTimeline* t = *it;
        t->update(time, params);
        if (t->finished()) {
            delete t;
            it = timelines_.erase(it);
        } else {
            ++it;
        }
    }
    if (timelines_.empty()) finished_ = true;
}

bool Effect::addTimeline(const std::string& name) {
    // With two timelines present, an empty name becomes "Timeline 3".
    const std::string chosen = name.empty() ? "Timeline " + std::to_string(timelines_.size() + 1) : name;
    timelines_.push_back(new EffectTimeline(chosen));
    return true;
}

bool Effect::addAtom(EffectCombinable* atom) {
    if (!atom) return false;
    // Atoms join the newest timeline and play after those already in it; call addTimeline() first
    // to have one play in parallel.
    if (timelines_.empty()) addTimeline("Timeline 1");
    timelines_.back()->addAtom(atom);
    finished_ = false;
    return true;
}

const EffectTimeline* Effect::timeline(size_t i) const {
    for (const EffectTimeline* t : timelines_) {
        // Counts down to the wanted entry; an index past the end falls through to null.
        if (i-- == 0) return t;
    }
    return nullptr;
}

void EffectParamsStack::create() {
    if (!gStack) gStack = new EffectParamsStack();
}

void EffectParamsStack::destroy() {
    delete gStack;
    gStack = nullptr;
}

EffectParamsStack* EffectParamsStack::getInstance() { return gStack; }

EffectRegistry::~EffectRegistry() {
    for (auto& entry : prototypes_) delete entry.second;
}

void EffectRegistry::create() {
    if (!gRegistry) gRegistry = new EffectRegistry();
}

void EffectRegistry::destroy() {
    delete gRegistry;
    gRegistry = nullptr;
}

EffectRegistry* EffectRegistry::getInstance() { return gRegistry; }

bool EffectRegistry::registerEffect(EffectInterface* prototype) {
    if (!prototype || prototype->name().empty()) return false;
    auto found = prototypes_.find(prototype->name());
    if (found == prototypes_.end()) {
        prototypes_[prototype->name()] = prototype;
        return true;
    }
    // Registering the same object again must not delete it, as it stays in the map.
    if (found->second != prototype) delete found->second;
    found->second = prototype;
    return false;
}

EffectInterface* EffectRegistry::createEffect(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto found = prototypes_.find(name);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

}  // namespace FX
}  // namespace Rodad
