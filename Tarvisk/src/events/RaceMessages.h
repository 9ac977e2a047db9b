// The race track manager's engine messages, delivered at once: one driver's
// race ended, or every observed driver has done the laps.
#pragma once

#include "Scene/GSMessage.h"

class RaceTrackDriver;

class MsgRaceComplete : public GSMessage {
public:
    explicit MsgRaceComplete(double raceTime) : race_time_(raceTime) {}
    double getRaceTime() const { return race_time_; }

private:
    double race_time_;
};

class MsgRaceFinished : public GSMessage {
public:
    MsgRaceFinished(RaceTrackDriver* driver, int didNotFinish) : driver_(driver), did_not_finish_(didNotFinish) {}
    // Valid while the message is delivered; no reference is held.
    RaceTrackDriver* getDriver() const { return driver_; }
    // 1 for a driver ended by the time-out or a remote did-not-finish.
    int getDidNotFinish() const { return did_not_finish_; }

private:
    RaceTrackDriver* driver_;
    int did_not_finish_;
};
