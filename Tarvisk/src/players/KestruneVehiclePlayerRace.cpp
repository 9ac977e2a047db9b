// How the driver follows its race: laps, progress and position from the race
// logic, the last-lap, clean-lap and takes-the-lead events, the driving feats
// recorded in the stats, the finish and the local race results.
#include <algorithm>
#include <cmath>

#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/LocalPlayerRaceResults.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/GamePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

namespace {
// Truncates toward zero after clamping, because casting a float outside the int32 range is
// undefined: 12.9 gives 12, 5e9 gives 2000000000, and NaN or infinity gives 0.
int32_t wholePart(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int32_t>(std::max(-2.0e9f, std::min(2.0e9f, v)));
}

// Hands back a pointer to the counter itself, so setRaceProgressFromNetwork can write through it.
// Null when the driver has no counter in this race.
RaceTrackCounter* ownCounter(TarviskRaceTrackManager& race, const RaceTrackDriver* driver) {
    for (RaceTrackCounter& c : race.getRaceCounters())
        if (c.driver_.get() == driver) return &c;
    return nullptr;
}
}  // namespace

// The notices compare the new values with the stored ones, so they run before the fields are
// overwritten; syncRaceTrackProgress comes last because it passes on what was just stored.
void KestruneVehiclePlayer::setRaceProgress(int laps, float progress, int rank) {
    TarviskRaceTrackManager* race = getRaceTrackManager();
    if (laps != laps_done_ && race) {
        // In a three-lap race the notice goes out when the driver has two laps done. The driver's
        // own HUD and the team's shooter are told separately, and either may be missing.
        if (laps >= race->getNumLaps() - 1) {
            if (vehicle_player_hud_) vehicle_player_hud_->hudSendLastLap();
            if (auto* shooter =
                    dynamic_cast<KestruneTurretGamePlayer*>(teamPlayer(getTeam(), GamePlayerDescription::PC_SHOOTER)))
                if (shooter->getTurretPlayerHud()) shooter->getTurretPlayerHud()->sendMessage("last_lap");
        }
        if (laps > laps_done_) {
            const float deaths =
                basic_stats_
                    ? basic_stats_->getStatsRoot()->getStatValue(basic_stats_->getStat(KestruneBasicStats::STAT_KILLED))
                    : 0.0f;
            // Without stats the deaths read as 0, which would pass the first test, so the stats
            // pointer is tested as well.
            if (wholePart(deaths) < 1 && basic_stats_) {
                basic_stats_->recordCleanLap();
                if (vehicle_player_hud_)
                    vehicle_player_hud_->hudSendPlayerCleanLap(static_cast<int>(basic_stats_->getCleanLapXP()));
            }
            lap_stat_value_ = wholePart(deaths);
        }
    }
    // Needs the old rank in current_race_rank_, so it must stay above the assignment below.
    updateTakesTheLead(rank);
    // The lap count never falls here, even if a lower one is reported; progress and rank are taken
    // as given.
    laps_done_ = std::max(laps_done_, laps);
    race_progress_ = progress;
    current_race_rank_ = rank;
    syncRaceTrackProgress();
}

void KestruneVehiclePlayer::syncRaceTrackProgress() {
    // Whoever sees the driver only as a race-track driver (the AI shooters' ranking, the car state sent to the
    // peers) reads the same laps and progress as the driver's own accessors.
    RaceTrackDriver::setRaceProgress(laps_done_, race_progress_, current_race_rank_);
}

// Moving from third to first raises the flag, and any other change of rank lowers it. An unchanged
// rank leaves it alone, so it stays up while the driver keeps leading. Going from a stored rank of
// 0 to 1 is not a gain by this test and lowers the flag.
void KestruneVehiclePlayer::updateTakesTheLead(int rank) {
    if (rank < current_race_rank_ && rank == 1)
        takes_the_lead_notification_ = true;
    else if (rank != current_race_rank_)
        takes_the_lead_notification_ = false;
}

// Counterpart of setRaceProgress for a driver whose progress its peer reports. It sends no
// last-lap or clean-lap notice, and does nothing when there is no race or no counter to write to.
void KestruneVehiclePlayer::setRaceProgressFromNetwork(int laps, float progress, int segment) {
    TarviskRaceTrackManager* race = getRaceTrackManager();
    if (!race) return;
    RaceTrackCounter* counter = ownCounter(*race, this);
    if (!counter) return;
    counter->laps_done_ = laps;
    counter->lap_fraction_ = progress;
    // A negative segment would wrap to a huge gate number once unsigned, so -1 becomes 0.
    counter->next_gate_ = static_cast<uint32_t>(std::max(segment, 0));
    // The peer sends no rank; it is read from the local counter's position.
    const int rank = counter->race_position_;
    updateTakesTheLead(rank);
    laps_done_ = std::max(laps_done_, laps);
    race_progress_ = progress;
    current_race_rank_ = rank;
    syncRaceTrackProgress();
}

// A result of 0 can mean gate 0 as well as no race or no counter.
int KestruneVehiclePlayer::getRaceSegment() {
    TarviskRaceTrackManager* race = getRaceTrackManager();
    if (!race) return 0;
    const RaceTrackCounter* counter = ownCounter(*race, this);
    return counter ? static_cast<int>(counter->next_gate_) : 0;
}

// Sets the ranked state that onRaceFinished tests for, so it has to run first for the driver to be
// credited. The partner gets the same rank and time if it is a turret player.
void KestruneVehiclePlayer::onSetFinishRanking(unsigned rank, double time) {
    finish_time_ = time;
    finish_rank_ = static_cast<int32_t>(rank);
    setPlayingState(GamePlayerDescription::PS_RANKED);
    if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(partner())) shooter->onSetFinishRanking(rank, time);
    RaceTrackDriver::onSetFinishRanking(rank, time);
}

void KestruneVehiclePlayer::onRaceFinished() {
    // A driver still unranked when the race ends is just marked as ranked and gets no finish
    // credit.
    if (getPlayingState() != GamePlayerDescription::PS_RANKED) {
        setPlayingState(GamePlayerDescription::PS_RANKED);
        return;
    }
    // A race with fewer than two players records no finish.
    if (!basic_stats_ || !player_manager_ || player_manager_->getAllPlayers().size() < 2) return;
    // Suppression is lifted for this one record and put back right after it.
    basic_stats_->setSuppressed(false);
    KestruneSettings* settings = KestruneSettings::getInstance();
    const KestruneGameScene* scene = KestruneGameScene::getInstance();
    const unsigned raceClass = scene ? scene->getCurrentRaceClassLevel() : 0u;
    // A negative rank would turn into a huge number as unsigned, so it counts as 0.
    const unsigned rank = static_cast<unsigned>(std::max(finish_rank_, 0));
    basic_stats_->recordRaceFinished(settings ? settings->getLevelSystem().getCreditsForFinishedRace(raceClass, rank)
                                              : 1.0f);
    basic_stats_->setSuppressed(true);
}

ref_ptr<LocalPlayerRaceResults> KestruneVehiclePlayer::getLocalRaceResults() const {
    ref_ptr<LocalPlayerRaceResults> results(new LocalPlayerRaceResults());
    if (basic_stats_) {
        // Gains are the current totals less those the stats began with: 1250.5 XP now and 1000 at
        // first gives 250.
        results->xp_gained_ = wholePart(basic_stats_->getXP() - basic_stats_->getInitialXP());
        results->points_gained_ = wholePart(basic_stats_->getPoints() - basic_stats_->getInitialPoints());
    }
    const GamePlayerDescription& d = getPlayerDesc();
    // The reported level is one above the stored rank, so a score_rank of 4 gives 5. The class
    // below works alike, chosen by the lowest bit of gameplay_flag.
    results->new_level_ = leveled_up_ ? static_cast<int32_t>(d.score_rank) + 1 : LocalPlayerRaceResults::kUnchanged;
    results->new_class_ =
        (d.gameplay_flag & 1u) ? static_cast<int32_t>(d.score_tier) + 1 : LocalPlayerRaceResults::kUnchanged;
    return results;
}

void KestruneVehiclePlayer::playerTakesTheLead(KestruneVehiclePlayer* leader) {
    if (!leader || !vehicle_player_hud_) return;
    // The HUD is given twice the team number, so team 3 is passed as 6; the last argument tells
    // whether the leader is on this driver's team.
    vehicle_player_hud_->hudSendTakesLead(leader->getPlayerName(), 2 * leader->getTeam(),
                                          leader->getTeam() == getTeam());
}

void KestruneVehiclePlayer::showCountdownTillFinish(int seconds) {
    if (vehicle_player_hud_) vehicle_player_hud_->hudSetRaceEndCountdown(seconds);
}

// Positive amounts add up to one drift, and the first call with zero or less ends it. Calls of
// 0.4, 0.5 and 0 record 0.9 but show nothing on the HUD, as that needs at least 1. The running
// total drift_xp_total_ is not reset here.
void KestruneVehiclePlayer::onVehicleDrifting(float amount) {
    if (amount > 0.0f) {
        drift_amount_ += amount;
        drift_xp_total_ += amount;
        return;
    }
    if (basic_stats_ && drift_amount_ != 0.0f) basic_stats_->recordDrift(drift_amount_);
    // A drift that earned a whole point shows what it earned when it ends.
    if (vehicle_player_hud_ && drift_amount_ >= 1.0f && std::isfinite(drift_amount_))
        vehicle_player_hud_->hudSendDrift(static_cast<int>(std::min(drift_amount_, 1e6f)));
    drift_amount_ = 0.0f;
}

void KestruneVehiclePlayer::onVehicleAirtime(float ms) {
    if (vehicle_player_hud_) vehicle_player_hud_->onAirtime(ms);
    // The time passed in replaces the stored one rather than adding to it, so it is the length of
    // the jump so far: 1500 ms is kept as 1.5 s. Landing, losing the car or leaving the racing
    // state ends the jump and records the last value kept.
    if (ms > 0.0f && carAlive() && getPlayingState() == GamePlayerDescription::PS_RACING) {
        const float s = ms * 0.001f;
        // A value 100 s or more above the stored one is ignored, and the earlier time stands.
        if (s - air_time_ < 100.0f) air_time_ = s;
        return;
    }
    if (basic_stats_ && air_time_ > 0.0f) basic_stats_->recordAirTime(air_time_);
    air_time_ = 0.0f;
}

void KestruneVehiclePlayer::topSpeedNotification(float seconds) {
    // While the cooldown runs, calls just count it down, so holding top speed is recorded once per
    // cooldown and not on every call.
    if (top_speed_cooldown_ > 0.0f) {
        top_speed_cooldown_ -= seconds;
        return;
    }
    if (!carAlive()) return;
    // The factor 3.6 turns metres per second into km/h: 50 m/s is compared as 180.
    if (vehicle_->getLinearVelocity().mag() * 3.6f > vehicle_->getAproxTopSpeed()) {
        if (basic_stats_) basic_stats_->recordHighSpeed();
        top_speed_cooldown_ = kTopSpeedCooldown;
    }
}
