// Follows every car of a race along the level's race track: the segment each
// car is in, gates passed in order, wrong way and skipped gates, laps and lap
// times, how far into the lap it is, race positions, time gaps, finishes of
// local and remote drivers, the race time-out after the first finish and the
// pose a wrecked or stuck car is put back at. Runs on the main thread; its
// engine messages are delivered within the call that finds them.
#pragma once

#include <cfloat>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Referenced.h"
#include "Kernel/TimeStamp.h"
#include "Kernel/ref_ptr.h"
#include "Korvane/GameHost.h"
#include "Network/NetworkMessage.h"
#include "Tarvisk/events/RaceTrack.h"
#include "Tarvisk/events/RaceTrackCounter.h"

class TarviskRaceTrackManager : public Referenced, public UserNetworkListener {
public:
    static constexpr double kRaceTimeout = 20.0;            // seconds after the best race time
    static constexpr double kBackToLobbyDelay = 30.0;       // seconds after the first finish
    static constexpr double kAllFinishedLobbyDelay = 10.0;  // seconds once every counter finished
    // Once the way back is due, how long it waits at most for another computer to report its cars' results
    // (wall seconds), and how long a finish that came while it waited is shown before it is taken.
    static constexpr double kFinishReportWait = 30.0;
    static constexpr double kLateFinishShown = 2.0;
    static constexpr int kNotLoopedLaps = 2;
    static constexpr unsigned kDidNotFinishRanking = 4;
    static constexpr size_t kMaxSortedCounters = 32;

    // The race is timed on `clock`'s reliable and game clocks (the clock outlives the manager).
    explicit TarviskRaceTrackManager(const ClockHost& clock = GameHost::running());

    // The race clock (the engine's reliable time by default), replaceable so
    // a test can hold time still.
    void setClock(std::function<TimeStamp()> clock);

    void clear();
    bool deserialize(ByteReader& reader);
    bool serialize(ByteWriter& writer) const;
    void serializeCurrentRaceIntoRaceFile();
    void setCurrentFile(const std::string& file) { current_file_ = file; }
    const std::string& getCurrentFile() const { return current_file_; }

    void frameMove();

    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    void startRace(TimeStamp start);
    void endRace();
    bool isRaceStarted() const { return race_started_; }
    bool anyBodyFinshedRace() const { return best_race_time_ > 0.0; }
    void setNumLaps(int laps);
    int getNumLaps() const { return num_laps_; }

    void observeVehicleGameplayer(ref_ptr<RaceTrackDriver> driver, bool guide, bool skipGatesAllowed);
    void removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver> driver);
    void dnfEndRaceForDriver(RaceTrackDriver* driver);

    // Lookups.
    int getVehicleGameplayerID(RaceTrackDriver* driver) const;
    RaceTrackCounter* getRaceTrackCounterFromVehicleGamePlayer(const ref_ptr<RaceTrackDriver>& driver);
    PlayerID getPlayerIDFromTarviskBike(VehicleBase* vehicle) const;
    VehicleBase* getVehicleFromPlayerID(PlayerID id) const;
    ref_ptr<RaceTrackDriver> getVehicleGameplayerFromTarviskBike(VehicleBase* vehicle) const;
    ref_ptr<RaceTrackDriver> getVehicleGameplayerFromPlayerID(PlayerID id) const;
    std::vector<VehicleBase*> getObservedVehicles() const;
    std::vector<ref_ptr<RaceTrackDriver>> getObservedVehicleGameplayers() const;
    std::vector<RaceTrackCounter>& getRaceCounters() { return counters_; }
    size_t getNumObservedPlayers() const { return counters_.size(); }

    // Per-driver queries by counter index (and by driver).
    int getLapsDone(unsigned index) const;
    int getLapsDone(RaceTrackDriver* driver) const;
    void resetLapsDone(unsigned index);
    int getLastPassedGate(unsigned index) const;
    int getLastPassedGate(RaceTrackDriver* driver) const;
    int getNumGatesPassed(unsigned index) const;
    int getNumGatesPassed(RaceTrackDriver* driver) const;
    bool isDrivingInRightDirection(unsigned index) const;
    bool isDrivingInRightDirection(RaceTrackDriver* driver) const;
    bool isSkippingGate(unsigned index) const;
    bool isSkippingGate(RaceTrackDriver* driver) const;
    void clearSkippingGateFlag(unsigned index);
    bool isFinished(unsigned index) const;
    bool isFinished(RaceTrackDriver* driver) const;
    float getLapDonePercentage(unsigned index) const;
    float getLapDonePercentage(RaceTrackDriver* driver) const;
    int getSegmentOfVehicleGameplayer(RaceTrackDriver* driver) const;
    int getNextTimeGameIndexForPlayer(RaceTrackDriver* driver) const;

    // Gates, start grid and reset.
    uint32_t getNumGates() const { return track_.getNumGates(); }
    const std::vector<RaceGate>& getGates() const { return track_.getAllRaceGates(); }
    RaceTrack& getRaceTrack() { return track_; }
    const RaceTrack& getRaceTrack() const { return track_; }
    void getGatePoints(std::vector<Point3D>& first, std::vector<Point3D>& second) const;
    void setGate(unsigned gate, const Point3D& first, const Point3D& second);
    void setGateResetPoint(unsigned gate, unsigned index, const matrix_t& pose);
    unsigned getNumStartPositions() const;
    matrix_t getVehicleStartPose(unsigned n) const;
    float getVehicleStartSpeed() const;
    void setStartPosition(unsigned n, const matrix_t& pose);
    matrix_t getResetPose(unsigned index) const;
    // The car of that counter was put back at its reset pose: until it is past that gate's line again it counts
    // as having passed the gate.
    void markPutBack(unsigned index);
    bool isVehicleInRespawnBounds(const AABB& box, unsigned index) const;
    matrix_t getGateMatrix(unsigned gate) const;
    float getGateTrackLength(unsigned gate) const;
    float getLapLength(unsigned from) const;
    void calculateAproxRaceLength();
    float getPercentOfGateTrack(unsigned gate, const Point3D& position) const;
    void clearRaceGateTimes();

    // Ranking and times.
    void getSortedRacePositions(std::vector<ref_ptr<RaceTrackDriver>>& out);
    std::vector<int> getSortedRacePositionsTeamIDs();
    int getRacePositionOfVehiclePlayer(RaceTrackDriver* driver) const;
    int getRacePositionOfTeam(int team) const;
    double getTotalRaceTime() const { return total_race_time_; }
    double getBestRaceTime() const { return best_race_time_; }
    double getTotalDist() const { return lap_length_; }
    // When the way back to the lobby is due, on the reliable clock; DBL_MAX before the first finish. It is
    // counted on the race's clock, as the time-out is, so the time-out always comes first: given as the seconds
    // of that clock left from now, it moves with the game's pace. Once due it waits while a car still races:
    // this computer's own are ended in the next frame, and another computer's until that computer reports their
    // result (sent reliably, it may come after the two clocks parted, as a slower game's time-out comes later),
    // for kFinishReportWait of the wall clock at most. A car whose computer left the game is not waited for.
    TimeStamp getBackToLobbyTime() const;
    double getTimeUntilRaceTimeout() const;
    double getRaceTimeDiffFromPlayerToBest(RaceTrackDriver* driver) const;
    // False while a racing driver has passed no gate of the lap: its gap cannot be estimated yet. A finished
    // driver has one; an unknown driver has none.
    bool hasRaceProgress(RaceTrackDriver* driver) const;
    // The driver's progress as its updates tell the peers: its counter's laps (-1 until it first crosses the
    // start line) plus the lap fraction, so that a car on the grid behind the line is short of it on the other
    // computers too (the driver's own laps count from 0). Without a race or a counter in it, the driver's own
    // laps and fraction.
    static float reportedRaceProgress(const RaceTrackDriver& driver);
    // At raceTime, the time of the lap the driver is on (the race time while its first lap is run); a finished
    // driver's last lap; 0 for an unknown driver.
    double getCurrentLapTime(RaceTrackDriver* driver, double raceTime) const;
    double getRaceTimeDiffFromPlayerToPrevious(RaceTrackDriver* driver) const;

    void onNetworkMessage(NetworkMessage* message) override;

    // Geometry of the segment search.
    static bool pointIn4Limits(const Point3D& p, const Point3D& a0, const Point3D& a1, const Point3D& b0,
                               const Point3D& b1);
    static void calculateDotDirVecFromPointToLine(const Point3D& p, const Point3D& a, const Point3D& b, Point3D& out);
    const AABB& getTrackBounds() const { return track_bounds_; }

protected:
    ~TarviskRaceTrackManager() override;

private:
    // Held while the counters are walked, so removals wait for the walk's end.
    class Busy {
    public:
        explicit Busy(TarviskRaceTrackManager& manager);
        ~Busy();

    private:
        TarviskRaceTrackManager& manager_;
    };

    // The race's clock: from the start on, the engine's reliable time at the start plus the game time the frames
    // have simulated since; before it, and without an engine, as wallNow.
    TimeStamp now() const;
    // The engine's reliable time (the clock set by setClock in its place): the clock the way back is given on
    // and the wait for other computers' results is counted on.
    TimeStamp wallNow() const;
    int getSegment(const RaceTrackCounter& counter) const;
    void checkPlayerProgression(RaceTrackCounter& counter);
    void calculateLapDonePercentage(RaceTrackCounter& counter);
    void onCrossedFinishLine(RaceTrackCounter& counter);
    void calcTimersOnPlayerFinished(double time);
    void crossStartLine(RaceTrackCounter& counter);
    // Each lap finished since the last frame and the finish, with the times and the place, into the log.
    // Ended by the timeout; the counter itself stays unfinished.
    static bool didNotFinish(const RaceTrackCounter& c) { return !c.finished_ && c.finish_time_ == DBL_MAX; }
    // Neither finished nor ended, and its computer (this one or another) still in the game.
    static bool isStillRacing(const RaceTrackCounter& c);
    void logLaps(RaceTrackCounter& counter) const;
    void logNetworkFinish(RaceTrackCounter& counter) const;
    // A finisher whose place changed since its finish was logged (a finish reported late but earlier in race
    // time), with its place now.
    void logChangedFinishPlaces();
    // Once a race the start gate's posts, then each frame every counted car's place on the ground, so that a
    // lap can be checked against the car's path through the gate from the log alone.
    void logPositions();
    // Counters in race order (a stable sort): finishers by race time, then the rest by progress.
    std::vector<const RaceTrackCounter*> sortedCounters() const;
    double timeDiffTo(RaceTrackDriver* driver, bool toLeader) const;
    const RaceTrackCounter* counterAt(unsigned index) const;
    // The counter observing this very driver, or none.
    const RaceTrackCounter* counterOf(const RaceTrackDriver* driver) const;
    void sendFinish(RaceTrackDriver* driver, double time) const;

    RaceTrack track_;
    std::string current_file_;
    AABB track_bounds_;
    bool race_started_ = false;
    bool start_gate_logged_ = false;
    bool paused_ = false;
    TimeStamp race_start_time_;
    TimeStamp pause_start_time_;
    int num_laps_ = 1;
    double total_race_time_ = 0.0;
    double lap_length_ = 0.0;
    double best_race_time_ = 0.0;
    TimeStamp back_to_lobby_time_{DBL_MAX};  // on the race's clock
    double lobby_wait_end_ = DBL_MAX;        // the end of the wait for results once the way back was due (wall)
    std::vector<RaceTrackCounter> counters_;
    std::function<TimeStamp()> clock_;
    const ClockHost& engine_clock_;
    // Where the race's clock stands against the engine's two clocks: set when the race starts.
    bool clock_anchored_ = false;
    double anchor_wall_ = 0.0;
    double anchor_game_ = 0.0;
    bool listening_ = false;
    int busy_ = 0;
    std::vector<ref_ptr<RaceTrackDriver>> pending_removals_;
};
