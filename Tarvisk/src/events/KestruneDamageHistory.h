// Who damaged each player of a game scene, by how much and when, and whom
// each player killed: the players decide kill assists, domination and
// multi-kills from it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Tarvisk/players/GamePlayerDescription.h"

class GDHPlayerHistory : public Referenced {
public:
    struct DamageEvent {
        uint32_t time_;  // whole seconds
        float amount_;
        int32_t weapon_;
    };
    struct KillEvent {
        uint32_t time_;
        float amount_;  // always 1: a kill counts once
        float victim_share_;
        int32_t weapon_;
        int32_t flags_;  // 4: a windshield kill
    };
    template <typename Event>
    struct Entry {
        PlayerID other_;
        std::deque<Event> events_;  // oldest first
        float total_ = 0.0f;        // every amount ever added; consuming events leaves it
    };
    using DamageEntry = Entry<DamageEvent>;
    using KillEntry = Entry<KillEvent>;

    explicit GDHPlayerHistory(const PlayerID& player) : player_(player) {}

    PlayerID player_;
    std::vector<KillEntry> kills_;
    std::vector<DamageEntry> damage_taken_;
};

class KestruneDamageHistory : public Referenced {
public:
    static constexpr int32_t kWindshieldKill = 4;
    static constexpr int32_t kAnyWeapon = -1;
    static constexpr int32_t kAnyAge = -1;

    // Ages are counted on `clock`'s game time (the clock outlives the history).
    explicit KestruneDamageHistory(const ClockHost& clock = GameHost::running()) : clock_(clock) {}

    ref_ptr<GDHPlayerHistory> findPlayerHistory(const PlayerID& player, bool create);
    GDHPlayerHistory::DamageEntry* getDamageTakenEntry(const PlayerID& victim, const PlayerID& attacker, bool create);
    GDHPlayerHistory::KillEntry* getKillEntry(const PlayerID& killer, const PlayerID& victim, bool create);

    // A positive amount adds a damage event; zero or less consumes the oldest one.
    void recordHit(const PlayerID& victim, const PlayerID& attacker, float amount, int32_t weapon);
    void recordKill(const PlayerID& killer, const PlayerID& victim, int32_t weapon, int32_t flags);
    // A driver whose car is reset starts with a clean slate.
    void clearDamageTaken(const PlayerID& player);
    // Forgives damage oldest first, across attackers: each event the amount uses up is
    // removed and the rest goes on to the next oldest. Totals stay as they are.
    void reduceDamageTaken(const PlayerID& player, float amount);

    float getDamageShare(const PlayerID& victim, const PlayerID& attacker);
    // top is cleared first; fraction is written only when some damage was recorded.
    void getTopDamager(const PlayerID& victim, PlayerID& top, float& fraction);
    // Kills within maxAge seconds (kAnyAge: all) with the weapon (kAnyWeapon: any). With
    // requireAll, only kills holding every bit of flags count; otherwise flags keeps the
    // bits common to every counted kill.
    float sumKillEvents(const PlayerID& killer, const PlayerID& victim, int32_t& flags, int32_t weapon, int32_t maxAge,
                        bool requireAll);
    float sumKillsOnOthers(const PlayerID& killer, const PlayerID& excluded, int32_t& flags, int32_t weapon,
                           int32_t maxAge, bool requireAll);

    const std::vector<ref_ptr<GDHPlayerHistory>>& getPlayerHistories() const { return histories_; }

protected:
    // The engine's accumulated frame time in whole seconds; 0 without an engine.
    virtual uint32_t getCurrentSeconds() const;

private:
    const ClockHost& clock_;
    std::vector<ref_ptr<GDHPlayerHistory>> histories_;
};
