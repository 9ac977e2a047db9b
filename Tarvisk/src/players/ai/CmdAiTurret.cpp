/*
 * Builds and steps the command tree by which an AI shooter picks a car, takes a turret and fires.
 * The root ranks the cars, plans one attack for each and runs the first. While it is planned, an
 * attack ranks the turrets at once and stacks the shooting beneath the move. A sequence runs its
 * last child first, so addChild calls stand in the reverse of the order they run in. Rankings pass
 * through members of the ranking commands, which their next start clears.
 */
#include "Tarvisk/players/ai/CmdAiTurret.h"

#include <algorithm>

#include "Kernel/TimeStamp.h"
#include "Tarvisk/players/AITurretController.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/weapons/WeaponManager.h"

namespace {
// Laps done plus the share of the current lap: the race leader scores highest.
float raceScore(const KestruneVehiclePlayer* driver) {
    return float(driver->getLapsDone()) + driver->getRaceProgress();
}
}  // namespace

CmdState CmdAiTurret_SwitchTurret::onUpdate() {
    if (!turret_ || !player_) return CMD_FAILED;
    KestruneTurretGamePlayer* controller = turret_->getControllingPlayer();
    if (controller == player_) return CMD_DONE;
    // Another player may have taken the turret since it was chosen. No node in this tree overrides
    // onChildFailed, so this failure travels up to the root.
    if (controller) return CMD_FAILED;
    player_->switchToTurret(turret_, TimeStamp());
    return CMD_DONE;
}

CmdState CmdAiTurret_ShootAtTarget::onStart() {
    aim_point_ = Point3D(0.0f, 0.0f, 0.0f);
    aim_velocity_ = Point3D(0.0f, 0.0f, 0.0f);
    return CMD_DONE;
}

CmdState CmdAiTurret_ShootAtTarget::onUpdate() {
    ref_ptr<Turret> turret(player_ ? player_->getCurrentTurret() : nullptr);
    if (!turret || !target_) return CMD_FAILED;
    const Point3D position = target_->getShootablePose().getTrans();
    const Point3D velocity = target_->getShootableVelocity();
    turret->setShootingDirection(AITurretController::updateAiming(this, turret, position, velocity, 0.0f));
    const bool dead = target_->getHealth() <= 0.0f;
    const float distance = AITurretController::getDistanceShootableToTurret(turret, target_);
    // A negated less-than, so a distance equal to the view distance, or a NaN, counts as out of
    // range: with a view distance of 80, a target at 80 ends the command.
    const bool outOfRange = !(distance < turret->getTurretAIParams().view_distance_);
    // A turret without a weapon has no trigger to pull or release.
    const bool armed = bool(turret->getCurrentWeapon());
    if (outOfRange || dead) {
        if (armed && turret->isShooting()) turret->releaseFireTrigger(false);
        return CMD_DONE;
    }
    if (armed) turret->pullFireTrigger();
    return CMD_RUNNING;
}

CmdState CmdAiTurret_PrioritizeTurretChoices::onStart() {
    for (Candidate& candidate : candidates_) candidate = Candidate();
    return CMD_DONE;
}

CmdState CmdAiTurret_PrioritizeTurretChoices::onUpdate() {
    const TurretManager* manager = TurretManager::getInstance();
    if (!manager) return CMD_DONE;
    const std::vector<ref_ptr<Turret>>& turrets = manager->getAllTurrets();
    for (size_t i = 0; i < turrets.size(); ++i) {
        const ref_ptr<Turret>& turret = turrets[i];
        if (!turret || turret->isTurretOccupied()) continue;
        const Candidate entry{AITurretController::getDistanceShootableToTurret(turret, target_), int(i)};
        // Strictly nearer only, so an equal distance keeps the earlier turret ahead.
        if (entry.distance < candidates_[0].distance) {
            // The lower ranks move down before the new entry is written, or one would be lost:
            // distances 40, 10, 25 give 40, then 10 40, then 10 25 40. Empty ranks hold
            // kNoDistance, so a turret at 9999 or farther is not listed.
            candidates_[2] = candidates_[1];
            candidates_[1] = candidates_[0];
            candidates_[0] = entry;
        } else if (entry.distance < candidates_[1].distance) {
            candidates_[2] = candidates_[1];
            candidates_[1] = entry;
        } else if (entry.distance < candidates_[2].distance) {
            candidates_[2] = entry;
        }
    }
    return CMD_DONE;
}

CmdState CmdAiTurret_PrioritizeTargets::onStart() {
    targets_.clear();
    return CMD_DONE;
}

CmdState CmdAiTurret_PrioritizeTargets::onUpdate() {
    const WeaponManager* weapons = WeaponManager::getInstance();
    if (!weapons) return CMD_FAILED;
    // Released shootables leave empty entries, so the table's size alone does not say whether any is registered.
    bool any = false;
    for (unsigned i = 0; i < weapons->getNumShootables() && !any; ++i) any = weapons->getShootable(int(i)) != nullptr;
    // Nothing registered is a failure; shootables without a driver end in CMD_DONE with an empty
    // list, on which the root ranks again.
    if (!any) return CMD_FAILED;
    for (unsigned i = 0; i < weapons->getNumShootables(); ++i) {
        KestruneVehiclePlayer* driver =
            AITurretController::getVehicleGamePlayerFromShootable(weapons->getShootable(int(i)));
        if (driver) targets_.emplace_back(raceScore(driver), int(i));
    }
    // A car with 2 laps and 0.25 of the next (2.25) comes before one with 1.9; equal scores keep
    // the table's order.
    std::stable_sort(targets_.begin(), targets_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return CMD_DONE;
}

bool CmdAiTurret_MoveToTurret::createChildren() {
    if (!switch_turret_) switch_turret_ = new CmdAiTurret_SwitchTurret(player_, turret_);
    // The switch command is reused, so a turret set since it was made is handed on here.
    switch_turret_->setTurret(turret_);
    addChild(switch_turret_, false);
    return true;
}

CmdAiTurret_AttackTarget::CmdAiTurret_AttackTarget(CmdPrimitive* owner, KestruneTurretGamePlayer* player,
                                                   Shootable* target)
    : CmdTreeNode("CmdAiTurret_AttackTarget", owner),
      player_(player),
      target_(target),
      move_to_turret_(new CmdAiTurret_MoveToTurret(this, player, ref_ptr<Turret>())),
      prioritize_turrets_(new CmdAiTurret_PrioritizeTurretChoices(player, target)),
      shoot_at_target_(new CmdAiTurret_ShootAtTarget(player, target)) {}

bool CmdAiTurret_AttackTarget::createChildren() {
    // Runs at once and is not kept as a child, so the candidates are filled in before the loop
    // below reads them.
    addChild(prioritize_turrets_, true);
    addChild(shoot_at_target_, false);
    // The best-ranked turret that is free or already the player's.
    ref_ptr<Turret> chosen;
    const TurretManager* manager = TurretManager::getInstance();
    const size_t count = manager ? manager->getAllTurrets().size() : 0;
    // Goes from the worst rank to the best, so the last assignment wins. An occupied turret of
    // another player is taken only while nothing is chosen yet; ranks left empty have index -1 and
    // are skipped.
    for (int rank = CmdAiTurret_PrioritizeTurretChoices::kCandidates - 1; rank >= 0; --rank) {
        const int index = prioritize_turrets_->getCandidate(rank).index;
        if (index < 0 || size_t(index) >= count) continue;
        const ref_ptr<Turret>& turret = manager->getAllTurrets()[size_t(index)];
        if (!turret) continue;
        if (!turret->isTurretOccupied() || turret->getControllingPlayer() == player_ || !chosen) chosen = turret;
    }
    // Has to come before addChild, whose prepare() makes the move pass its turret to the switch
    // command.
    move_to_turret_->setTurret(chosen);
    // Appended last, so it runs first: the shooting starts once the player is in the turret.
    addChild(move_to_turret_, false);
    return true;
}

CmdAiTurret_ChooseTarget::CmdAiTurret_ChooseTarget(KestruneTurretGamePlayer* player)
    : CmdTreeNode("CmdAiTurret_ChooseTarget", nullptr),
      player_(player),
      prioritize_targets_(new CmdAiTurret_PrioritizeTargets()),
      ready_(new CmdAiTurret_Ready()) {}

CmdState CmdAiTurret_ChooseTarget::onUpdate() {
    if (getNumCommands() == 0 && prioritize_targets_->getState() == CMD_DONE &&
        !prioritize_targets_->getTargets().empty()) {
        candidates_.clear();
        const WeaponManager* weapons = WeaponManager::getInstance();
        for (const auto& [score, index] : prioritize_targets_->getTargets()) {
            ref_ptr<CmdAiTurret_AttackTarget> attack(
                new CmdAiTurret_AttackTarget(this, player_, weapons ? weapons->getShootable(index) : nullptr));
            candidates_.push_back(attack);
            // Planned already here, so prepare() in addChild finds children and does not plan the
            // chosen attack twice.
            attack->createChildren();
        }
        // Attacks keep the default priority of 1, so the stable sort leaves the race leader in
        // front.
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const auto& a, const auto& b) { return a->getPriority() > b->getPriority(); });
        addChild(candidates_.front(), false);
        // The ranking command stays CMD_DONE during the attack; the emptied list is what sends the
        // root back to ranking afterwards.
        prioritize_targets_->getTargets().clear();
        return CMD_RUNNING;
    }
    if (getNumCommands() == 0) {
        // The ranking runs first, and ready_ keeps the list from being empty in that step, so the
        // attack is planned one step later.
        addChild(ready_, false);
        addChild(prioritize_targets_, false);
    }
    return CMD_RUNNING;
}
