// The level-wide list of turrets, in registration order, through which the
// game finds a turret by identifier or position and each turret finds its
// neighbours. The turret listener creates it, fills it and removes it, so
// it lives exactly as long as a listener does.
#pragma once

#include <cstdint>
#include <vector>

#include "Kernel/ref_ptr.h"

class Turret;

class TurretManager {
public:
    static TurretManager* getInstance() { return INSTANCE_; }
    // Makes a new, empty manager the instance; the only caller checks getInstance first.
    static TurretManager* createInstance();
    static void removeInstance();

    virtual ~TurretManager();
    TurretManager(const TurretManager&) = delete;
    TurretManager& operator=(const TurretManager&) = delete;

    // Lists the turret unless that very object is listed; always true.
    bool registerTurret(ref_ptr<Turret> turret);
    bool unregisterTurret(ref_ptr<Turret> turret);
    bool unregisterAllTurrets();

    unsigned int getNumTurrets() const { return static_cast<unsigned int>(turrets_.size()); }
    const std::vector<ref_ptr<Turret>>& getAllTurrets() const { return turrets_; }
    // Null past the end.
    ref_ptr<Turret> getTurretFromArrayPosition(unsigned int index) const;
    // The first registered turret with that identifier; null when none has it.
    ref_ptr<Turret> getTurretFromTurretID(int16_t id) const;
    int getArrayPositionFromTurret(ref_ptr<Turret> turret) const;
    bool existsTurret(Turret* turret) const;

    // Identifier order. 0 for an empty list. Next and previous wrap around;
    // an identifier no turret carries, or one every turret carries, answers itself.
    int16_t getLowestTurretID() const;
    int16_t getHighestTurretID() const;
    int16_t getNextTurretIDFromTurretID(int16_t id) const;
    int16_t getPrevTurretIDFromTurretID(int16_t id) const;

    // Every turret rebuilds its weapons; the list stays as it is.
    void onRestartLevel();

    bool hasTurretListChanged() const { return turret_list_changed_; }
    void raiseTurretListChangedFlag() { turret_list_changed_ = true; }
    void clearTurretListChangedFlag() { turret_list_changed_ = false; }

private:
    TurretManager() = default;
    std::vector<ref_ptr<Turret>> sortedByID() const;
    int16_t neighbourID(int16_t id, int step) const;

    static inline TurretManager* INSTANCE_ = nullptr;

    std::vector<ref_ptr<Turret>> turrets_;
    bool turret_list_changed_ = false;
};
