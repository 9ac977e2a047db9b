// What the race track manager needs of a driver: the player's identity,
// controller and states, the car it races (its chassis pose and bounds), and
// the race values the manager hands back for the driver and its HUD. The
// game's driver player derives from this and supplies its car.
#pragma once

#include <cfloat>
#include <cstdint>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Tarvisk/players/GamePlayer.h"

class TarviskRaceTrackManager;
class VehicleBase;

class RaceTrackDriver : public GamePlayer {
public:
    explicit RaceTrackDriver(const GamePlayerDescription& description) : GamePlayer(description) {}

    // The car the driver races, null while it has none; the manager tells
    // drivers apart by their cars.
    virtual VehicleBase* getRaceVehicle() const = 0;
    // The car's chassis pose; asked only while getRaceVehicle is not null.
    virtual matrix_t getRaceChassisPose() const = 0;
    // The bounds of the car, used to keep reset poses apart.
    virtual AABB getActuatorBounds() const = 0;

    void setNumLaps(int laps) { num_laps_ = laps; }
    int getNumLaps() const { return num_laps_; }
    void setRaceTrackManager(TarviskRaceTrackManager* manager) { race_track_manager_ = manager; }
    TarviskRaceTrackManager* getRaceTrackManager() const { return race_track_manager_; }
    void trackLeft(bool left) { track_left_ = left; }
    bool isTrackLeft() const { return track_left_; }
    void wrongWay(bool wrong) { wrong_way_ = wrong; }
    bool isWrongWay() const { return wrong_way_; }

    // Every frame for a tracked driver.
    virtual void setRaceProgress(int lapsDone, float lapFraction, int racePosition);
    int getLapsDone() const { return laps_done_; }
    float getLapFraction() const { return lap_fraction_; }
    int getRacePosition() const { return race_position_; }

    // Stores the ranking and time, enters the finished playing state and
    // calls onRaceFinished.
    virtual void onSetFinishRanking(unsigned ranking, double time);
    double getFinishTime() const { return finish_time_; }
    unsigned getFinishRank() const { return finish_rank_; }

    // The progress a remote driver's peer reports, written into its counter
    // when the manager observes the driver.
    void setRaceProgressFromNetwork(int lapsDone, float lapFraction, uint32_t nextGate);

protected:
    ~RaceTrackDriver() override = default;
    // The driver's own reaction to its finish (results, sounds, turret partner).
    virtual void onRaceFinished() {}

private:
    int num_laps_ = 1;
    TarviskRaceTrackManager* race_track_manager_ = nullptr;
    bool track_left_ = false;
    bool wrong_way_ = false;
    int laps_done_ = -1;
    float lap_fraction_ = 0.0f;
    int race_position_ = 0;
    double finish_time_ = 0.0;
    unsigned finish_rank_ = 0;
};
