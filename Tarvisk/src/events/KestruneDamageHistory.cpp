/*
 * Keeps a ledger for each player of the damage taken, grouped by attacker, and of the kills made,
 * grouped by victim. Recording goes through findPlayerHistory and then findEntry, which create
 * what is missing on request; the queries use the same path. Each entry holds a running total
 * beside a queue of timed events: damage shares and the top damager come from totals, while kill
 * sums with a weapon, age or flag filter walk the events. Forgiving damage consumes events and
 * leaves totals alone, so the two can differ.
 */
#include "Tarvisk/events/KestruneDamageHistory.h"

#include "EngineCore/GameEngine.h"

namespace {

// The pointer leads into the vector, so a later insertion into the same vector may invalidate it;
// use it before creating another entry.
template <typename Entry>
Entry* findEntry(std::vector<Entry>& entries, const PlayerID& other, bool create) {
    for (Entry& entry : entries)
        if (entry.other_ == other) return &entry;
    if (!create) return nullptr;
    entries.push_back(Entry{other, {}, 0.0f});
    return &entries.back();
}

}  // namespace

uint32_t KestruneDamageHistory::getCurrentSeconds() const {
    if (!clock_.engineRunning()) return 0;
    // Multiplying by 0.001 and truncating turns a sum of 1999 into 1. The step through a signed
    // 64-bit integer makes a sum too large for 32 bits wrap instead of being an undefined
    // conversion.
    return static_cast<uint32_t>(static_cast<int64_t>(clock_.frameTimeSum() * 0.001));
}

ref_ptr<GDHPlayerHistory> KestruneDamageHistory::findPlayerHistory(const PlayerID& player, bool create) {
    for (const ref_ptr<GDHPlayerHistory>& history : histories_)
        if (history->player_ == player) return history;
    if (!create) return nullptr;
    histories_.push_back(new GDHPlayerHistory(player));
    return histories_.back();
}

GDHPlayerHistory::DamageEntry* KestruneDamageHistory::getDamageTakenEntry(const PlayerID& victim,
                                                                          const PlayerID& attacker, bool create) {
    // The entry outlives this local reference because histories_ holds its own reference to the
    // history. The result can be null only when create is false.
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(victim, create);
    return history ? findEntry(history->damage_taken_, attacker, create) : nullptr;
}

GDHPlayerHistory::KillEntry* KestruneDamageHistory::getKillEntry(const PlayerID& killer, const PlayerID& victim,
                                                                 bool create) {
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(killer, create);
    return history ? findEntry(history->kills_, victim, create) : nullptr;
}

void KestruneDamageHistory::recordHit(const PlayerID& victim, const PlayerID& attacker, float amount, int32_t weapon) {
    GDHPlayerHistory::DamageEntry* entry = getDamageTakenEntry(victim, attacker, true);
    if (amount > 0.0f) {
        // The amount goes into both records: the total feeds the damage shares, the event can be
        // consumed later by reduceDamageTaken.
        entry->total_ += amount;
        entry->events_.push_back(GDHPlayerHistory::DamageEvent{getCurrentSeconds(), amount, weapon});
        return;
    }
    if (entry->events_.empty()) return;
    entry->events_.front().amount_ -= amount;
    if (entry->events_.front().amount_ <= 0.0f) entry->events_.pop_front();
}

void KestruneDamageHistory::recordKill(const PlayerID& killer, const PlayerID& victim, int32_t weapon, int32_t flags) {
    // The share is stored with the kill, so later hits or a cleared damage list do not change it.
    // A killer who dealt 30 of 40 damage gets 0.75.
    const float share = getDamageShare(victim, killer);
    GDHPlayerHistory::KillEntry* entry = getKillEntry(killer, victim, true);
    entry->total_ += 1.0f;
    entry->events_.push_back(GDHPlayerHistory::KillEvent{getCurrentSeconds(), 1.0f, share, weapon, flags});
}

void KestruneDamageHistory::clearDamageTaken(const PlayerID& player) {
    // This drops the totals along with the events, so shares start again from nothing; the
    // player's own kills stay.
    findPlayerHistory(player, true)->damage_taken_.clear();
}

void KestruneDamageHistory::reduceDamageTaken(const PlayerID& player, float amount) {
    // Nothing to forgive for a player never seen; a reduction makes no history.
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(player, false);
    if (!history) return;
    // Each pass either returns or removes one event, so the loop ends. With events of 10 at second
    // 3 and 20 at second 5, an amount of 15 removes the first, carries 5 over and leaves the
    // second at 15.
    while (amount > 0.0f) {
        GDHPlayerHistory::DamageEntry* oldest = nullptr;
        for (GDHPlayerHistory::DamageEntry& entry : history->damage_taken_) {
            if (entry.events_.empty()) continue;
            // Each queue is oldest first, so comparing the fronts is enough. On equal times the
            // entry found first is kept.
            if (!oldest || entry.events_.front().time_ < oldest->events_.front().time_) oldest = &entry;
        }
        // No events are left, and the rest of the amount is dropped.
        if (!oldest) return;
        GDHPlayerHistory::DamageEvent& event = oldest->events_.front();
        event.amount_ -= amount;
        if (event.amount_ > 0.0f) return;
        amount = -event.amount_;
        oldest->events_.pop_front();
    }
}

float KestruneDamageHistory::getDamageShare(const PlayerID& victim, const PlayerID& attacker) {
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(victim, true);
    const GDHPlayerHistory::DamageEntry* entry = findEntry(history->damage_taken_, attacker, false);
    if (!entry) return 0.0f;
    float sum = 0.0f;
    for (const GDHPlayerHistory::DamageEntry& other : history->damage_taken_) sum += other.total_;
    // An entry can exist with a zero total, since a hit of 0 creates one; the test keeps that case
    // from dividing by zero.
    return sum == 0.0f ? 1.0f : entry->total_ / sum;
}

void KestruneDamageHistory::getTopDamager(const PlayerID& victim, PlayerID& top, float& fraction) {
    top = PlayerID();
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(victim, true);
    float best = 0.0f;
    float sum = 0.0f;
    for (const GDHPlayerHistory::DamageEntry& entry : history->damage_taken_) {
        // The strict comparison gives a tie to the attacker listed first, and an entry with a zero
        // total never becomes top.
        if (entry.total_ > best) {
            best = entry.total_;
            top = entry.other_;
        }
        sum += entry.total_;
    }
    if (sum != 0.0f) fraction = best / sum;
}

float KestruneDamageHistory::sumKillEvents(const PlayerID& killer, const PlayerID& victim, int32_t& flags,
                                           int32_t weapon, int32_t maxAge, bool requireAll) {
    const GDHPlayerHistory::KillEntry* entry = getKillEntry(killer, victim, true);
    if (entry->events_.empty()) return 0.0f;
    // With no filter the running total is the answer and the walk is skipped.
    if (weapon == kAnyWeapon && maxAge == kAnyAge && flags == 0) return entry->total_;
    const int64_t now = getCurrentSeconds();
    float sum = 0.0f;
    // Newest first, so the first event past the age limit ends the walk. A kill exactly maxAge
    // seconds old still counts.
    for (auto it = entry->events_.rbegin(); it != entry->events_.rend(); ++it) {
        // Signed, so that early in a scene nothing is too old.
        if (maxAge != kAnyAge && now - static_cast<int64_t>(it->time_) > maxAge) break;
        if (weapon != kAnyWeapon && it->weapon_ != weapon) continue;
        if (flags != 0) {
            if (requireAll) {
                if ((it->flags_ & flags) != flags) continue;
            } else {
                // This narrows the caller's flags but rejects no kill: starting from 6, kills with
                // flags 4 and 1 leave 4 and then 0, and both are counted.
                flags &= it->flags_;
            }
        }
        sum += it->amount_;
    }
    return sum;
}

float KestruneDamageHistory::sumKillsOnOthers(const PlayerID& killer, const PlayerID& excluded, int32_t& flags,
                                              int32_t weapon, int32_t maxAge, bool requireAll) {
    ref_ptr<GDHPlayerHistory> history = findPlayerHistory(killer, true);
    // The victims first: summing may add entries to this very history.
    std::vector<PlayerID> victims;
    for (const GDHPlayerHistory::KillEntry& entry : history->kills_)
        if (entry.other_ != killer && entry.other_ != excluded) victims.push_back(entry.other_);
    float sum = 0.0f;
    // The same flags variable passes through every victim, so without requireAll it ends with the
    // bits common to the counted kills of them all.
    for (const PlayerID& victim : victims) sum += sumKillEvents(killer, victim, flags, weapon, maxAge, requireAll);
    return sum;
}
