/*
 * Keeps the turrets in one vector in registration order and works out identifier order on demand
 * from a sorted copy. Nothing sorted is cached, because identifiers change after registration: the
 * listener registers a turret with a provisional identifier and applies the stored one afterwards.
 * Turrets are told apart as objects, so several may share an identifier, and the neighbour search
 * has to step over such duplicates.
 */
#include "Tarvisk/vehicle/turrets/TurretManager.h"

#include <algorithm>
#include <new>

#include "Tarvisk/vehicle/turrets/Turret.h"

TurretManager* TurretManager::createInstance() {
    TurretManager* manager = new (std::nothrow) TurretManager();
    // A failed allocation leaves INSTANCE_ as it was and returns null.
    if (manager) INSTANCE_ = manager;
    return manager;
}

void TurretManager::removeInstance() {
    // The destructor sets INSTANCE_ back to null, so a second call does nothing.
    if (INSTANCE_) delete INSTANCE_;
}

TurretManager::~TurretManager() {
    if (INSTANCE_ == this) INSTANCE_ = nullptr;
    turrets_.clear();
}

bool TurretManager::registerTurret(ref_ptr<Turret> turret) {
    // Compares objects, not identifiers: a different turret with the same identifier is added as
    // well. The change flag is raised only for a real addition.
    if (existsTurret(turret.get())) return true;
    turrets_.push_back(turret);
    turret_list_changed_ = true;
    return true;
}

bool TurretManager::unregisterTurret(ref_ptr<Turret> turret) {
    auto it = std::find(turrets_.begin(), turrets_.end(), turret);
    // False tells the caller that the turret was not listed.
    if (it == turrets_.end()) return false;
    turrets_.erase(it);
    return true;
}

bool TurretManager::unregisterAllTurrets() {
    turrets_.clear();
    return true;
}

ref_ptr<Turret> TurretManager::getTurretFromArrayPosition(unsigned int index) const {
    if (index >= turrets_.size()) return ref_ptr<Turret>();
    return turrets_[index];
}

ref_ptr<Turret> TurretManager::getTurretFromTurretID(int16_t id) const {
    // Unlike the listener's lookup, a negative identifier is searched for like any other.
    for (const ref_ptr<Turret>& turret : turrets_)
        if (turret->getTurretID() == id) return turret;
    return ref_ptr<Turret>();
}

int TurretManager::getArrayPositionFromTurret(ref_ptr<Turret> turret) const {
    auto it = std::find(turrets_.begin(), turrets_.end(), turret);
    return it == turrets_.end() ? -1 : static_cast<int>(it - turrets_.begin());
}

bool TurretManager::existsTurret(Turret* turret) const {
    return std::any_of(turrets_.begin(), turrets_.end(),
                       [turret](const ref_ptr<Turret>& listed) { return listed.get() == turret; });
}

std::vector<ref_ptr<Turret>> TurretManager::sortedByID() const {
    std::vector<ref_ptr<Turret>> sorted = turrets_;
    // The stable sort keeps registration order among equal identifiers, so first and last among
    // duplicates are well defined.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ref_ptr<Turret>& a, const ref_ptr<Turret>& b) {
        return a->getTurretID() < b->getTurretID();
    });
    return sorted;
}

int16_t TurretManager::getLowestTurretID() const {
    // 0 can also be the identifier of a listed turret, so this answer alone does not prove the
    // list empty.
    if (turrets_.empty()) return 0;
    return sortedByID().front()->getTurretID();
}

int16_t TurretManager::getHighestTurretID() const {
    if (turrets_.empty()) return 0;
    return sortedByID().back()->getTurretID();
}

// Walks the sorted ring from the first turret carrying id; the walk visits
// every other position once, so it ends even when no other identifier exists.
int16_t TurretManager::neighbourID(int16_t id, int step) const {
    if (turrets_.size() <= 1) return id;
    const std::vector<ref_ptr<Turret>> sorted = sortedByID();
    const int count = static_cast<int>(sorted.size());
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (sorted[static_cast<size_t>(i)]->getTurretID() == id) {
            start = i;
            break;
        }
    }
    if (start < 0) return id;
    // With sorted identifiers 2, 5, 5, 9, asking for the one after 5 starts at position 1, skips
    // the second 5 and answers 9. Going back from 2 wraps round to 9.
    for (int k = 1; k < count; ++k) {
        // The remainder of a negative number is negative in C++, hence the added count: from
        // position 0 of 4, one step back gives -1, then 3.
        const int j = ((start + step * k) % count + count) % count;
        const int16_t other = sorted[static_cast<size_t>(j)]->getTurretID();
        if (other != id) return other;
    }
    return id;
}

int16_t TurretManager::getNextTurretIDFromTurretID(int16_t id) const { return neighbourID(id, 1); }

int16_t TurretManager::getPrevTurretIDFromTurretID(int16_t id) const { return neighbourID(id, -1); }

void TurretManager::onRestartLevel() {
    // A copy: a turret's rebuild must not see the list change under it.
    const std::vector<ref_ptr<Turret>> turrets = turrets_;
    for (const ref_ptr<Turret>& turret : turrets) turret->onLevelRestart();
}
