/*
 * Stores the race values handed to a driver, and passes a network report on to the driver's
 * counter in the manager instead of keeping it here.
 */
#include "Tarvisk/events/RaceTrackDriver.h"

#include "Tarvisk/events/TarviskRaceTrackManager.h"

void RaceTrackDriver::setRaceProgress(int lapsDone, float lapFraction, int racePosition) {
    laps_done_ = lapsDone;
    lap_fraction_ = lapFraction;
    race_position_ = racePosition;
}

void RaceTrackDriver::onSetFinishRanking(unsigned ranking, double time) {
    finish_rank_ = ranking;
    finish_time_ = time;
    // Rank, time and state are all in place before onRaceFinished runs, so an override can read
    // them.
    setPlayingState(GamePlayerDescription::PS_RANKED);
    onRaceFinished();
}

void RaceTrackDriver::setRaceProgressFromNetwork(int lapsDone, float lapFraction, uint32_t nextGate) {
    // Without a manager, or a counter for this driver, the report is dropped.
    if (!race_track_manager_) return;
    for (RaceTrackCounter& counter : race_track_manager_->getRaceCounters()) {
        if (counter.driver_.get() != this) continue;
        counter.laps_done_ = lapsDone;
        counter.lap_fraction_ = lapFraction;
        counter.next_gate_ = nextGate;
    }
}
