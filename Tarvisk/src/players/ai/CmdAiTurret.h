// The commands of an AI shooter's behaviour tree: rank the targets, and for
// the best one rank the free turrets near it, get into the nearest and shoot
// until the target is dead or out of range; then start again.
#pragma once

#include <utility>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/ai/CmdPrimitive.h"
#include "Tarvisk/players/ai/CmdTreeNode.h"
#include "Tarvisk/vehicle/turrets/Turret.h"

class KestruneTurretGamePlayer;
class Shootable;

// Gets the player into the turret: done when he controls it, failed when another does or there is none.
class CmdAiTurret_SwitchTurret : public CmdPrimitive {
public:
    CmdAiTurret_SwitchTurret(KestruneTurretGamePlayer* player, ref_ptr<Turret> turret)
        : CmdPrimitive("CmdAiTurret_SwitchTurret"), player_(player), turret_(std::move(turret)) {}
    CmdState onUpdate() override;
    void setTurret(ref_ptr<Turret> turret) { turret_ = std::move(turret); }
    const ref_ptr<Turret>& getTurret() const { return turret_; }

private:
    KestruneTurretGamePlayer* player_;
    ref_ptr<Turret> turret_;
};

// Aims at the target and keeps the trigger pulled while it is alive and within the view distance.
class CmdAiTurret_ShootAtTarget : public CmdPrimitive {
public:
    CmdAiTurret_ShootAtTarget(KestruneTurretGamePlayer* player, Shootable* target)
        : CmdPrimitive("CmdAiTurret_ShootAtTarget"), player_(player), target_(target) {}
    CmdState onStart() override;
    CmdState onUpdate() override;
    Point3D& getAimPoint() { return aim_point_; }
    Point3D& getAimVelocity() { return aim_velocity_; }

private:
    KestruneTurretGamePlayer* player_;
    Shootable* target_;
    Point3D aim_point_{0.0f, 0.0f, 0.0f};
    Point3D aim_velocity_{0.0f, 0.0f, 0.0f};
};

// The three free turrets nearest to the target, best first; ties keep the lower turret index.
class CmdAiTurret_PrioritizeTurretChoices : public CmdPrimitive {
public:
    static constexpr int kCandidates = 3;
    static constexpr float kNoDistance = 9999.0f;
    struct Candidate {
        float distance = kNoDistance;
        int index = -1;
    };

    CmdAiTurret_PrioritizeTurretChoices(KestruneTurretGamePlayer* player, Shootable* target)
        : CmdPrimitive("CmdAiTurret_PrioritizeTurretChoices"), player_(player), target_(target) {}
    CmdState onStart() override;
    CmdState onUpdate() override;
    const Candidate& getCandidate(int rank) const { return candidates_[rank]; }

private:
    KestruneTurretGamePlayer* player_;
    Shootable* target_;
    Candidate candidates_[kCandidates];
};

// The cars with a driver among the registered shootables, the race leader first; fails when none is registered.
class CmdAiTurret_PrioritizeTargets : public CmdPrimitive {
public:
    CmdAiTurret_PrioritizeTargets() : CmdPrimitive("CmdAiTurret_PrioritizeTargets") {}
    CmdState onStart() override;
    CmdState onUpdate() override;
    // (score, shootable index) pairs.
    std::vector<std::pair<float, int>>& getTargets() { return targets_; }

private:
    std::vector<std::pair<float, int>> targets_;
};

// The root's step between ranking the targets and attacking one; it is done at once.
class CmdAiTurret_Ready : public CmdPrimitive {
public:
    CmdAiTurret_Ready() : CmdPrimitive("CmdAiTurret_Ready") {}
    CmdState onUpdate() override { return CMD_DONE; }
};

class CmdAiTurret_MoveToTurret : public CmdTreeNode {
public:
    CmdAiTurret_MoveToTurret(CmdPrimitive* owner, KestruneTurretGamePlayer* player, ref_ptr<Turret> turret)
        : CmdTreeNode("CmdAiTurret_MoveToTurret", owner), player_(player), turret_(std::move(turret)) {}
    bool createChildren() override;
    void setTurret(ref_ptr<Turret> turret) { turret_ = std::move(turret); }
    const ref_ptr<Turret>& getTurret() const { return turret_; }

private:
    KestruneTurretGamePlayer* player_;
    ref_ptr<Turret> turret_;
    ref_ptr<CmdAiTurret_SwitchTurret> switch_turret_;
};

class CmdAiTurret_AttackTarget : public CmdTreeNode {
public:
    CmdAiTurret_AttackTarget(CmdPrimitive* owner, KestruneTurretGamePlayer* player, Shootable* target);
    bool createChildren() override;
    Shootable* getTarget() const { return target_; }
    const ref_ptr<CmdAiTurret_MoveToTurret>& getMoveToTurret() const { return move_to_turret_; }

private:
    KestruneTurretGamePlayer* player_;
    Shootable* target_;
    ref_ptr<CmdAiTurret_MoveToTurret> move_to_turret_;
    ref_ptr<CmdAiTurret_PrioritizeTurretChoices> prioritize_turrets_;
    ref_ptr<CmdAiTurret_ShootAtTarget> shoot_at_target_;
};

// The root: ranks the targets, then attacks the best one until that ends, and again. Never done by itself.
class CmdAiTurret_ChooseTarget : public CmdTreeNode {
public:
    explicit CmdAiTurret_ChooseTarget(KestruneTurretGamePlayer* player);
    CmdState onUpdate() override;
    bool createChildren() override { return true; }
    const std::vector<ref_ptr<CmdAiTurret_AttackTarget>>& getCandidates() const { return candidates_; }

private:
    KestruneTurretGamePlayer* player_;
    ref_ptr<CmdAiTurret_PrioritizeTargets> prioritize_targets_;
    ref_ptr<CmdPrimitive> ready_;
    std::vector<ref_ptr<CmdAiTurret_AttackTarget>> candidates_;
};
