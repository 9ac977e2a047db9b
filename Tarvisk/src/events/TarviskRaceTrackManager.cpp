/*
 * Follows the observed cars round a track of gates, counts and times their laps, ranks them, ends
 * the race and reads and writes race records. observeVehicleGameplayer gives a car a counter in
 * counters_, and its position there is the index that the per-car queries take. frameMove advances
 * the cars driven here, and a finish found there or reported through onNetworkMessage goes on to
 * the lobby timers and the ranking. The track has to be loaded before cars are observed, because
 * deserialize empties counters_ and a new counter copies its time gates and start pose from the
 * track. Race times run on the clock that startRace anchors.
 */
#include "Tarvisk/events/TarviskRaceTrackManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Kernel/Intersection.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/GameEngine.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/events/PlayerCrossedFinishLine.h"
#include "Tarvisk/events/RaceMessages.h"
#include "Tarvisk/events/RecordReader.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"

namespace {
// A next_gate_ of this value makes checkPlayerProgression leave the count of passed gates as it
// is.
constexpr uint32_t kNoGate = 0xFFFFFFFFu;
// How far past the line of the gate it was put back at a put-back car must be before it counts as over that line
// again: the reset poses stand on the line, and a car settling on its wheels there crosses it by centimetres.
constexpr float kPutBackClearOfLine = 2.0f;

// The length of a vector whose squared length is x, as the reciprocal of a
// fast inverse square root refined once, each way.
float fastDistance(float x) {
    // The bits are copied with memcpy because reading a float through an integer pointer is
    // undefined behaviour.
    uint32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    // Shifting the bits halves the exponent and the subtraction negates it, which gives a first
    // guess for one over the root. For x = 4 the guess is about 0.483, and the refinement below
    // brings it to about 0.499.
    uint32_t ybits = 0x5F3759DFu - (bits >> 1);
    float y = 0.0f;
    std::memcpy(&y, &ybits, 4);
    y = y * (1.5f - 0.5f * x * y * y);
    std::memcpy(&ybits, &y, 4);
    // The same trick without the shift guesses the reciprocal, and it is exact for powers of two:
    // 0.5 has the bits 0x3F000000, which gives 0x40000000, that is 2.0. For x = 4 the whole
    // function returns about 2.003. For x = 0 it returns a tiny positive number, not zero.
    uint32_t rbits = 0x7F000000u - ybits;
    float r = 0.0f;
    std::memcpy(&r, &rbits, 4);
    r = r * (2.0f - y * r);
    return r;
}

// Measures from centre to centre. The lap distances and getGateTrackLength both use this, so they
// carry the same small error and agree with each other.
float gateDistance(const RaceGate& a, const RaceGate& b) {
    const Point3D d = b.getCenter() - a.getCenter();
    return fastDistance(d.magsquared());
}

// Drops the height, so that distances and dot products are taken on the ground plane and slopes do
// not count.
Point3D flat(Point3D p) {
    p.y = 0.0f;
    return p;
}

// Tests x and z only; a point on an edge counts as inside. The corners must run the right way
// round: with (x, z) corners (0,0), (0,4), (4,0) the point (1,1) gives 4, 8 and 4 and is inside,
// while the same corners in the opposite order give negative values and refuse it.
bool pointInTriangle(const Point3D& p, const Point3D& u, const Point3D& v, const Point3D& w) {
    const Point3D* corners[3] = {&u, &v, &w};
    for (int i = 0; i < 3; ++i) {
        const Point3D& e0 = *corners[i];
        const Point3D& e1 = *corners[(i + 1) % 3];
        if ((p.x - e0.x) * (e1.z - e0.z) - (p.z - e0.z) * (e1.x - e0.x) < 0.0f) return false;
    }
    return true;
}

// Such a car is driven on another computer: its laps are not counted here, and its finish arrives
// through onNetworkMessage.
bool isNetworkDriver(const RaceTrackDriver& driver) {
    return driver.getControllerType() == GamePlayerDescription::CT_NETWORK;
}
}  // namespace

TarviskRaceTrackManager::TarviskRaceTrackManager(const ClockHost& clock) : engine_clock_(clock) {
    if (NetworkEntity* network = NetworkEntity::getInstance()) {
        // Finishes from peers arrive as messages of this type.
        network->registerMessageType(new PlayerCrossedFinishLine(), true);
        network->addUserListener(this);
        // Remembered so that the destructor removes the listener only if it was added here.
        listening_ = true;
    }
}

TarviskRaceTrackManager::~TarviskRaceTrackManager() {
    counters_.clear();
    total_race_time_ = 0.0;
    race_started_ = false;
    // The network entity is asked for again, as it may have gone since the constructor ran.
    if (NetworkEntity* network = NetworkEntity::getInstance(); network && listening_) network->removeUserListener(this);
}

// With a clock set here both wallNow and now return its time, so the game-time anchor has no
// effect. An empty function brings the engine's clock back.
void TarviskRaceTrackManager::setClock(std::function<TimeStamp()> clock) { clock_ = std::move(clock); }

namespace {
// The time the frames have simulated, in seconds: frames longer than the engine's longest step count as that
// step, as the cars and everything else in them moved by it.
double gameSeconds(const ClockHost& clock) { return clock.frameTimeSum() * 0.001; }
// While the way back to the lobby waits for finishes it is given as this far ahead (seconds).
constexpr double kHeldAhead = 0.5;
}  // namespace

TimeStamp TarviskRaceTrackManager::wallNow() const { return clock_ ? clock_() : engine_clock_.reliableTime(); }

TimeStamp TarviskRaceTrackManager::now() const {
    // Laps are timed in game time: a slow machine's frames, cut to the longest step, would otherwise count the
    // time the game did not run, and the laps would grow as the frame rate falls.
    if (clock_ || !clock_anchored_ || !engine_clock_.engineRunning()) return wallNow();
    // The wall time at the race's start plus the game time simulated since. Anchored at wall 1000
    // and game 40, a game time of 42.5 gives 1002.5, however long those frames really took.
    return TimeStamp{anchor_wall_ + (gameSeconds(engine_clock_) - anchor_game_)};
}

// Leaves the track, the number of laps and the clock anchor alone; deserialize replaces the track
// itself.
void TarviskRaceTrackManager::clear() {
    counters_.clear();
    total_race_time_ = 0.0;
    race_started_ = false;
}

// ---- race control ----

void TarviskRaceTrackManager::setPaused(bool paused) {
    // Only a change of state acts. A second pause in a row must not move pause_start_time_, or the
    // time paused so far would count as race time.
    if (paused && !paused_) {
        pause_start_time_ = now();
    } else if (!paused && paused_) {
        // Moves the start on by the length of the pause. Started at 10, paused at 100 and resumed
        // at 130, the race starts at 40, so its time is 90 both before and after the pause.
        race_start_time_.seconds += now().seconds - pause_start_time_.seconds;
    }
    paused_ = paused;
}

// The start has to be given on the scale of now(), from which it is subtracted each frame. While
// the engine is not running no anchor is set, and the race runs on the wall clock.
void TarviskRaceTrackManager::startRace(TimeStamp start) {
    clock_anchored_ = false;
    if (engine_clock_.engineRunning()) {
        // The two anchors are read together, so that now() equals the wall time at this moment and
        // drifts from it only where game time does.
        anchor_wall_ = wallNow().seconds;
        anchor_game_ = gameSeconds(engine_clock_);
        clock_anchored_ = true;
    }
    race_start_time_ = start;
    if (clock_anchored_) {
        // What another computer's log needs to turn this computer's game clock into its race times.
        char line[128];
        // With the game anchor at 40, the wall anchor at 1000 and the start at 1003 the line says
        // 43: game time 43 is race time 0.
        std::snprintf(line, sizeof line, "RaceTrack: race time is game time less %.4f s",
                      anchor_game_ - anchor_wall_ + start.seconds);
        LOG_INFO(Log::GAMEPLAY, line);
    }
    // Zero means that no result is in yet. The time-out in frameMove and
    // calcTimersOnPlayerFinished both rely on it.
    best_race_time_ = 0.0;
    race_started_ = true;
    start_gate_logged_ = false;
    // DBL_MAX stands for not set, here and for the end of the wait below.
    back_to_lobby_time_ = TimeStamp{DBL_MAX};
    lobby_wait_end_ = DBL_MAX;
}

void TarviskRaceTrackManager::endRace() {
    // The way back keeps its moment: from here on the race's clock is the reliable one.
    if (back_to_lobby_time_.seconds != DBL_MAX) back_to_lobby_time_.seconds += wallNow().seconds - now().seconds;
    race_started_ = false;
    // Has to follow the shift above, since now() falls back to the wall clock once the anchor is
    // off. With the race clock at 1090, the wall at 1100 and the way back due at 1095, it becomes
    // 1105 and is still 5 s away.
    clock_anchored_ = false;
    race_start_time_ = TimeStamp{};
}

// Passes the count on to the drivers already observed; those who join later get it in
// observeVehicleGameplayer.
void TarviskRaceTrackManager::setNumLaps(int laps) {
    num_laps_ = laps;
    for (RaceTrackCounter& c : counters_) {
        if (c.driver_) c.driver_->setNumLaps(laps);
    }
}

// Appends a counter even for a null driver. The order of these calls decides the index of each car
// and its place on the start grid.
void TarviskRaceTrackManager::observeVehicleGameplayer(ref_ptr<RaceTrackDriver> driver, bool guide,
                                                       bool skipGatesAllowed) {
    RaceTrackCounter counter;
    counter.guide_ = guide;
    counter.skip_gates_allowed_ = skipGatesAllowed;
    counter.driver_ = driver;
    if (driver) {
        driver->setNumLaps(num_laps_);
        driver->setRaceTrackManager(this);
    }
    const std::vector<RaceGate>& gates = track_.getAllRaceGates();
    // Lists the time gates by their number, not by their place on the track. With the numbering of
    // deserialize, time gates 3, 7 and 0 are listed in that order, as gate 0 has the last number.
    // A number that no gate carries is entered as gate 0.
    for (uint32_t k = 0; k < track_.getNumTimeGates(); ++k) {
        uint32_t index = 0;
        for (uint32_t g = 0; g < gates.size(); ++g) {
            if (gates[g].is_time_gate_ && gates[g].time_gate_index_ == k) {
                index = g;
                break;
            }
        }
        counter.time_gates_.emplace_back(index, 0);
    }
    // Read before the counter is appended, so the present size is the index this car is about to
    // get: the first car takes pose 0.
    counter.reset_pose_ = getVehicleStartPose(static_cast<unsigned>(counters_.size()));
    counters_.push_back(std::move(counter));
}

void TarviskRaceTrackManager::removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver> driver) {
    // A receiver of the race messages may remove a driver while the counters
    // are being walked; the counter goes once the walk is over.
    if (busy_ > 0) {
        // Held by reference until the outermost Busy ends, which then removes the driver.
        pending_removals_.push_back(driver);
        return;
    }
    for (auto it = counters_.begin(); it != counters_.end(); ++it) {
        if (it->driver_ == driver) {
            if (driver) driver->setRaceTrackManager(nullptr);
            // The counters behind this one move down by one, so an index taken before the removal
            // may name another car after it.
            counters_.erase(it);
            return;
        }
    }
}

// ---- per frame ----

TarviskRaceTrackManager::Busy::Busy(TarviskRaceTrackManager& manager) : manager_(manager) { ++manager_.busy_; }

TarviskRaceTrackManager::Busy::~Busy() {
    // Guards can be nested, as when frameMove calls dnfEndRaceForDriver. Only the outermost one
    // removes, for an outer walk would still be holding references into counters_.
    if (--manager_.busy_ > 0) return;
    std::vector<ref_ptr<RaceTrackDriver>> pending;
    // Swapped out first, so that the member list is empty before the removals run. With busy_ at
    // zero they erase at once instead of queueing again.
    pending.swap(manager_.pending_removals_);
    for (const ref_ptr<RaceTrackDriver>& driver : pending) manager_.removeObservedVehicleGameplayer(driver);
}

// The order of the steps matters. Cars out of time are ended first, then the others advance, then
// laps and places are logged, and the race time is renewed last. A line crossed in this frame is
// therefore timed with the race time set at the end of the frame before.
void TarviskRaceTrackManager::frameMove() {
    const Busy busy(*this);
    // Race time-out: once the best race time is 20 s behind, the rest do not finish.
    if (best_race_time_ > 0.0 &&
        best_race_time_ + kRaceTimeout - static_cast<double>(static_cast<float>(total_race_time_)) <= 0.0) {
        // Walks a copy that holds references, because ending a driver's race sends messages and
        // their receivers run in the middle of the loop. When no car has finished and
        // best_race_time_ is DBL_MAX, the time-out above does not come due.
        std::vector<ref_ptr<RaceTrackDriver>> drivers = getObservedVehicleGameplayers();
        for (const ref_ptr<RaceTrackDriver>& d : drivers) {
            if (d && !isNetworkDriver(*d) && d->getPlayingState() != GamePlayerDescription::PS_RANKED) {
                dnfEndRaceForDriver(d.get());
            }
        }
    }
    // The way back to the lobby is due: this computer's cars still racing end here, and the others hear of it.
    if (back_to_lobby_time_.seconds != DBL_MAX && now().seconds >= back_to_lobby_time_.seconds) {
        // The wait for other computers' finishes is counted from the first time it was due, on the wall clock.
        if (lobby_wait_end_ == DBL_MAX) lobby_wait_end_ = wallNow().seconds + kFinishReportWait;
        // Collected before anyone is ended, for the same reason as the copy above:
        // dnfEndRaceForDriver runs message receivers.
        std::vector<ref_ptr<RaceTrackDriver>> racing;
        for (const RaceTrackCounter& c : counters_)
            if (c.driver_ && !isNetworkDriver(*c.driver_) && isStillRacing(c)) racing.push_back(c.driver_);
        for (const ref_ptr<RaceTrackDriver>& d : racing) dnfEndRaceForDriver(d.get());
    }
    bool allDone = true;
    for (RaceTrackCounter& c : counters_) {
        // A car whose computer left the game will not finish; the others' race must not wait for it.
        const bool left = c.driver_ && c.driver_->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME;
        if (c.laps_done_ < num_laps_ && !left) allDone = false;
        if (!c.driver_) continue;
        if (c.driver_->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME || isNetworkDriver(*c.driver_)) {
            // Marks a car whose progress is not counted here. logLaps is skipped for it, while
            // logPositions still shows it if it is a network car.
            c.inactive_ = 1;
            continue;
        }
        c.inactive_ = 0;
        checkPlayerProgression(c);
        // Runs after the progression, since it measures within the segment that next_gate_ closes,
        // and that may just have moved on.
        if (c.counting_started_) calculateLapDonePercentage(c);
        // The place handed over is the one stored by the last getSortedRacePositions call; it is
        // not worked out again here.
        c.driver_->setRaceProgress(c.laps_done_, c.lap_fraction_, c.race_position_);
    }
    // After every car has moved on, so that the places are those of this frame.
    for (RaceTrackCounter& c : counters_) {
        if (c.driver_ && c.inactive_ == 0) logLaps(c);
        if (c.driver_ && isNetworkDriver(*c.driver_)) logNetworkFinish(c);
    }
    logChangedFinishPlaces();
    if (race_started_) logPositions();
    if (race_started_)
        total_race_time_ = static_cast<double>(static_cast<float>(now().seconds - race_start_time_.seconds));
    if (allDone) {
        // Sent in each frame in which the condition holds, so receivers have to bear repeats. With
        // no counters at all the condition holds too.
        if (MessageEngine* messages = msgAccess()) messages->sendMessage(new MsgRaceComplete(total_race_time_), true);
    }
}

// Segment s is the area between the gate before s and gate s. Returns the number of the segment
// the car is in, or -1 when it is in none or has no vehicle.
int TarviskRaceTrackManager::getSegment(const RaceTrackCounter& counter) const {
    if (!counter.driver_ || !counter.driver_->getRaceVehicle()) return -1;
    const Point3D p = counter.driver_->getRaceChassisPose().getTrans();
    const uint32_t n = track_.getNumGates();
    const bool skip = counter.counting_started_;
    // Starts one before the awaited gate, so that the first segment tested is the one the car is
    // expected in; where parts of the track overlap, the nearest one ahead wins. For next_gate_ 0
    // this wraps to the largest uint32_t, which getNextGate therefore has to accept.
    uint32_t s = counter.next_gate_ - 1;
    for (uint32_t i = 0; i < n; ++i) {
        s = track_.getNextGate(s, skip);
        const RaceGate& a = track_.getRaceGate(track_.getPrevGate(s, skip));
        const RaceGate& b = track_.getRaceGate(s);
        if (pointIn4Limits(p, a.first_post_, a.second_post_, b.first_post_, b.second_post_)) {
            return static_cast<int>(s);
        }
    }
    return -1;
}

bool TarviskRaceTrackManager::pointIn4Limits(const Point3D& p, const Point3D& a0, const Point3D& a1, const Point3D& b0,
                                             const Point3D& b1) {
    // Splits the four-sided segment along the line from a1 to b0. Both triangles list their
    // corners the same way round, as pointInTriangle requires, and a car exactly on a gate line or
    // on the diagonal is inside.
    return pointInTriangle(p, a0, a1, b0) || pointInTriangle(p, a1, b1, b0);
}

// Gives the flat vector from p to the nearest point of the stretch a to b. From a (0,0,0) to b
// (10,0,0) with p (13,0,4), t is 1.3, cut to 1, and the result is (-3,0,-4), 5 long. If a and b
// coincide, t is 0 and a is the nearest point.
void TarviskRaceTrackManager::calculateDotDirVecFromPointToLine(const Point3D& p, const Point3D& a, const Point3D& b,
                                                                Point3D& out) {
    const Point3D ab = b - a;
    const float len2 = ab.magsquared();
    float t = len2 > 0.0f ? (p - a).dot(ab) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    out = (a + ab * t) - p;
    out.y = 0.0f;
}

// Moves one car's counter on by one frame. next_gate_ is the gate at the far end of the car's
// segment, so being found one segment further on means it went through that gate, and one segment
// back means it returned through the one before. The drivers hear of a left track or a wrong way
// from here.
void TarviskRaceTrackManager::checkPlayerProgression(RaceTrackCounter& c) {
    RaceTrackDriver& driver = *c.driver_;
    // Kept because next_gate_ may change below, while the facing test and the jump still need the
    // gate the car had on entry.
    const uint32_t entryGate = c.next_gate_;
    // The count is the gate's number less the gates that were jumped over. After a jump from
    // segment 4 to segment 7 the offset is 3, so going through gate 7 counts as 4, right after
    // gate 3 counted as 3.
    auto passedFrom = [&c](uint32_t gate) {
        if (c.next_gate_ != kNoGate) c.gates_passed_ = static_cast<int32_t>(gate) - c.gate_offset_;
    };
    if (!driver.getRaceVehicle()) {
        passedFrom(track_.getPrevGate(entryGate, c.counting_started_));
        return;
    }
    const int seg = getSegment(c);
    // For -1 this wraps to a huge number, but the branch for a car off the track returns before s
    // is used.
    const uint32_t s = static_cast<uint32_t>(seg);
    // 1. Counting starts once the car has left the offset-start segment; off the track nothing counts.
    if (!(seg == 1 && track_.getHasOffsetStart() && !c.counting_started_)) {
        c.counting_started_ = true;
        if (seg < 0) {
            // next_gate_ stays as it is, so a car without lenient tracking has to come back in the
            // segment it left before anything counts again.
            c.skipping_gate_ = true;
            c.driving_right_direction_ = false;
            if (!c.skip_gates_allowed_) driver.trackLeft(true);
            return;
        }
    }
    const bool skip = c.counting_started_;
    const uint32_t prev = track_.getPrevGate(entryGate, skip);
    // 2. Back on the track.
    const bool wasSkipping = c.skipping_gate_;
    // With lenient tracking the car goes on from wherever it rejoined. Without it next_gate_ is
    // kept, and the test below succeeds only in the awaited segment.
    if (c.skipping_gate_ && c.skip_gates_allowed_) c.next_gate_ = s;
    if (s == c.next_gate_ && wasSkipping) {
        c.skipping_gate_ = false;
        driver.trackLeft(false);
    }
    // 3. Facing the track's way again.
    if (!c.driving_right_direction_ && !c.skipping_gate_) {
        Point3D forward = flat(driver.getRaceChassisPose().getForward());
        Point3D dirPrev = flat(track_.getRaceGate(prev).getDirection());
        Point3D dirNext = flat(track_.getRaceGate(entryGate).getDirection());
        forward.normalize();
        dirPrev.normalize();
        dirNext.normalize();
        // The car has to face within a quarter turn of both gates of its segment, which also
        // covers a bend where the two point differently. Exactly sideways still passes.
        if (forward.dot(dirPrev) >= 0.0f && forward.dot(dirNext) >= 0.0f) {
            c.driving_right_direction_ = true;
            driver.wrongWay(false);
        }
    }
    // Back on the track but in the wrong segment: nothing moves until the car reaches the one it
    // left.
    if (c.skipping_gate_) return;
    // Worked out from next_gate_ as it is now, since a lenient car may have changed it above; prev
    // belongs to the gate on entry.
    const uint32_t ahead = track_.getNextGate(c.next_gate_, skip);
    const uint32_t behind = track_.getPrevGate(c.next_gate_, skip);
    if (s == c.next_gate_ && c.put_back_) {
        const RaceGate& line = track_.getRaceGate(behind);
        Point3D toLine;
        calculateDotDirVecFromPointToLine(driver.getRaceChassisPose().getTrans(), line.first_post_, line.second_post_,
                                          toLine);
        if (toLine.magsquared() > kPutBackClearOfLine * kPutBackClearOfLine) c.put_back_ = false;
    }
    if (s == ahead) {
        // 4. Through the next gate.
        c.put_back_ = false;
        c.driving_right_direction_ = true;
        // The pose at the crossing is kept so that getResetPose can choose the reset pose nearest
        // to it.
        c.reset_pose_ = driver.getRaceChassisPose();
        driver.wrongWay(false);
        const uint32_t crossed = track_.getPrevGate(ahead, skip);
        // Has to come before passedFrom: crossStartLine judges the lap by the count up to the gate
        // before, then resets the offset. On a looped track with 10 race gates numbered from 0 the
        // count is 9 on arriving at gate 0, the lap is timed, and passedFrom(0) starts the next
        // one at 0.
        if (ahead == track_.getLapStartGate() + 1 || track_.getRaceGate(crossed).is_start_gate_) crossStartLine(c);
        c.next_gate_ = ahead;
        passedFrom(crossed);
    } else if (s == behind && c.put_back_ &&
               flat(driver.getRaceChassisPose().getForward()).dot(flat(track_.getRaceGate(behind).getDirection())) >=
                   0.0f) {
        // Put back at the gate last passed and still short of its line, facing the track's way: nothing was gone
        // back through. Turned round there, it is going back.
    } else if (s == behind) {
        c.put_back_ = false;
        // 5. Back through the gate last passed.
        c.driving_right_direction_ = false;
        c.reset_pose_ = driver.getRaceChassisPose();
        driver.wrongWay(true);
        // Reversing over the lap start takes the lap back, down to -1, and driving over it again
        // adds it. Without this a car could gather laps by rocking across the line.
        if (behind == track_.getLapStartGate() && c.laps_done_ >= 0) {
            c.laps_done_ -= 1;
            if (track_.getTrackLooped()) {
                c.gates_passed_ = 0;
                // Makes passedFrom(behind) come to 0, as the full count of the lap taken back
                // would otherwise stay.
                c.gate_offset_ = static_cast<int32_t>(behind);
            }
        }
        c.next_gate_ = behind;
        passedFrom(behind);
    } else if (c.skip_gates_allowed_ && s != c.next_gate_) {
        // 6. A jump over segments, taken when lenient tracking allows it.
        if (track_.getNumTimeGates() == 0 || c.time_gates_.empty()) {
            // Without time gates the jump is taken to whichever segment the car is in, and the
            // offset grows by the gates left out so that they do not count as passed.
            c.gate_offset_ += static_cast<int32_t>(s) - static_cast<int32_t>(c.next_gate_);
            c.next_gate_ = s;
        } else {
            // The time gates fence the jump: it is taken only between the previous time gate and
            // the awaited one. With time gates 3, 7 and 0 and index 1, segments 3 to 7 are
            // accepted and segment 8 is reported as the wrong way. A negative index counts as 0,
            // whose previous gate is the last in the list.
            const size_t k = static_cast<size_t>(std::max(c.time_gate_index_, 0)) % c.time_gates_.size();
            const uint32_t hi = c.time_gates_[k].first;
            const uint32_t lo = c.time_gates_[k == 0 ? c.time_gates_.size() - 1 : k - 1].first;
            if (hi != 0 && s != 0 && lo <= s && s <= hi) {
                c.gate_offset_ += static_cast<int32_t>(s) - static_cast<int32_t>(c.next_gate_);
                c.next_gate_ = s;
            } else {
                driver.wrongWay(true);
            }
        }
        passedFrom(prev);
    }
}

// Called on going forward over the lap start, before next_gate_ moves on. A lap gets a time only
// when the car went through enough gates or has lenient tracking, but the crossing is counted
// either way.
void TarviskRaceTrackManager::crossStartLine(RaceTrackCounter& c) {
    const int32_t lapGates = static_cast<int32_t>(track_.getNumRaceGates(c.counting_started_));
    // The run up to the first crossing is no lap, so nothing is timed before it.
    if (c.laps_done_ >= 0 && (c.gates_passed_ >= lapGates - 1 || c.skip_gates_allowed_)) {
        // The lap's time is the race time less the laps before it: at 96 s, after laps of 31 and
        // 32 s, this one took 33 s. Only entries below this lap are added, as a later entry may be
        // left from before the car reversed over the line.
        double recorded = 0.0;
        const size_t index = static_cast<size_t>(c.laps_done_);
        for (size_t i = 0; i < c.lap_times_.size() && i < index; ++i) recorded += c.lap_times_[i];
        const float lapTime = static_cast<float>(total_race_time_ - recorded);
        // The entry is already there when the car went back over the line and crossed it again;
        // the new time replaces it, so that the index of a time stays its lap's number.
        if (index < c.lap_times_.size()) {
            c.lap_times_[index] = lapTime;
        } else {
            c.lap_times_.push_back(lapTime);
        }
        if (c.lap_times_.size() == 1) {
            c.best_lap_time_ = c.lap_times_[0];
        } else {
            // Starts at the second entry because best_lap_time_ took the first when that was the
            // only one.
            for (size_t i = 1; i < c.lap_times_.size(); ++i)
                c.best_lap_time_ = std::min(c.best_lap_time_, c.lap_times_[i]);
        }
    }
    // Stands outside the test above, so the run up to the line takes a counter from -1 to 0
    // without a time.
    c.laps_done_ += 1;
    // On a track that is not looped the gates keep counting through, as there is no new round to
    // start from.
    if (track_.getTrackLooped()) {
        c.gates_passed_ = 0;
        c.gate_offset_ = 0;
    }
    c.most_laps_done_ = std::max(c.most_laps_done_, c.laps_done_);
    // Tests for equality, so laps driven beyond the last do not report a finish again.
    if (c.laps_done_ == num_laps_) onCrossedFinishLine(c);
}

void TarviskRaceTrackManager::logLaps(RaceTrackCounter& c) const {
    const int32_t done = std::min(c.laps_done_, static_cast<int32_t>(num_laps_));
    // laps_logged_ does not fall when a car reverses over the line, so a lap that is taken back
    // and driven again is logged once.
    if (done <= c.laps_logged_) return;
    // The race has ended for a car that did not finish: what it drives after that is no lap of it.
    if (didNotFinish(c)) {
        c.laps_logged_ = done;
        return;
    }
    const int place = getRacePositionOfVehiclePlayer(c.driver_.get());
    char line[256];
    // Catches up on more than one lap if needed: with 1 logged and 3 done, laps 2 and 3 are
    // written. A lap that was counted without a time is shown as 0.00 s.
    for (int32_t lap = c.laps_logged_ + 1; lap <= done; ++lap) {
        const size_t index = static_cast<size_t>(lap - 1);
        const double lapTime = index < c.lap_times_.size() ? static_cast<double>(c.lap_times_[index]) : 0.0;
        std::snprintf(line, sizeof line, "RaceTrack: %s lap %d in %.2f s at %.2f s, place %d",
                      c.driver_->getPlayerName(), lap, lapTime, total_race_time_, place);
        LOG_INFO(Log::GAMEPLAY, line);
    }
    c.laps_logged_ = done;
    if (c.finished_ && c.finish_time_ != DBL_MAX) {
        std::snprintf(line, sizeof line, "RaceTrack: %s finished %d laps in %.2f s, place %d",
                      c.driver_->getPlayerName(), done, c.finish_time_, place);
        LOG_INFO(Log::GAMEPLAY, line);
        // Gives logChangedFinishPlaces the place to compare with; 0 there means that no finish has
        // been logged yet.
        c.finish_place_logged_ = place;
    }
}

void TarviskRaceTrackManager::logNetworkFinish(RaceTrackCounter& c) const {
    // Another computer's car counts no laps here; its finish is what its computer reported.
    if (!c.finished_ || c.finish_time_ == DBL_MAX || c.laps_logged_ >= static_cast<int32_t>(num_laps_)) return;
    char line[256];
    std::snprintf(line, sizeof line, "RaceTrack: %s finished %d laps in %.2f s, place %d", c.driver_->getPlayerName(),
                  static_cast<int>(num_laps_), c.finish_time_, getRacePositionOfVehiclePlayer(c.driver_.get()));
    LOG_INFO(Log::GAMEPLAY, line);
    // Doubles as the mark that the finish has been logged, since the test above stops once it
    // reaches the number of laps.
    c.laps_logged_ = static_cast<int32_t>(num_laps_);
    c.finish_place_logged_ = getRacePositionOfVehiclePlayer(c.driver_.get());
}

void TarviskRaceTrackManager::logChangedFinishPlaces() {
    // A finish reported by another computer may come after a later one of this computer's (it travels a round
    // trip's half and its resends): the places go by the times, and the log says which finisher moved.
    for (RaceTrackCounter& c : counters_) {
        if (!c.driver_ || c.finish_place_logged_ == 0 || !c.finished_) continue;
        const int place = getRacePositionOfVehiclePlayer(c.driver_.get());
        if (place == c.finish_place_logged_) continue;
        char line[256];
        std::snprintf(line, sizeof line, "RaceTrack: %s finished in %.2f s, now place %d by the finish times",
                      c.driver_->getPlayerName(), c.finish_time_, place);
        LOG_INFO(Log::GAMEPLAY, line);
        // Without this the same change of place would be logged in each following frame.
        c.finish_place_logged_ = place;
    }
}

void TarviskRaceTrackManager::logPositions() {
    char line[256];
    // Once per race: startRace resets the flag. A log reader needs the gate's line to judge the
    // positions that follow.
    if (!start_gate_logged_ && track_.getNumGates() > 0) {
        const RaceGate& gate = track_.getRaceGate(0);
        std::snprintf(line, sizeof line, "RaceTrack: start gate from (%.3f, %.3f) to (%.3f, %.3f)",
                      static_cast<double>(gate.first_post_.x), static_cast<double>(gate.first_post_.z),
                      static_cast<double>(gate.second_post_.x), static_cast<double>(gate.second_post_.z));
        LOG_INFO(Log::GAMEPLAY, line);
        start_gate_logged_ = true;
    }
    std::snprintf(line, sizeof line, "RaceTrack: cars at %.3f s:", total_race_time_);
    std::string text = line;
    // Set by the first car shown: it puts the separator before the later ones and keeps an empty
    // list out of the log.
    bool any = false;
    for (const RaceTrackCounter& c : counters_) {
        // Another computer's cars are shown where their updates put them.
        if (!c.driver_ || (c.inactive_ != 0 && !isNetworkDriver(*c.driver_)) || !c.driver_->getRaceVehicle() ||
            didNotFinish(c))
            continue;
        const Point3D at = c.driver_->getRaceChassisPose().getTrans();
        std::snprintf(line, sizeof line, "%s %s=(%.3f, %.3f)", any ? ";" : "", c.driver_->getPlayerName(),
                      static_cast<double>(at.x), static_cast<double>(at.z));
        text += line;
        any = true;
    }
    // A line every frame: a debug entry.
    if (any) LOG_DEBUG(Log::GAMEPLAY, text.c_str());
}

void TarviskRaceTrackManager::calculateLapDonePercentage(RaceTrackCounter& c) {
    if (!c.driver_ || !c.driver_->getRaceVehicle()) return;
    const bool skip = c.counting_started_;
    const uint32_t g = c.next_gate_;
    const uint32_t q = track_.getPrevGate(g, skip);
    const double dG = track_.getRaceGate(g).lap_distance_;
    double dQ = track_.getRaceGate(q).lap_distance_;
    // The gate that closes the lap holds the full length as its distance, so as the beginning of a
    // segment it has to count as 0. The exact comparison works because both values come from the
    // same sum in calculateAproxRaceLength.
    if (dQ == lap_length_) dQ = 0.0;
    // Without a length, as on a track with no gates or before it has been measured, the division
    // below would not give a usable fraction.
    if (lap_length_ <= 0.0) {
        c.lap_fraction_ = 0.0f;
        return;
    }
    const float f = getPercentOfGateTrack(q, c.driver_->getRaceChassisPose().getTrans());
    // On a lap of 400 with gates at 100 and 150 and the car halfway between them, this is (50 *
    // 0.5 + 100) / 400 = 0.3125.
    c.lap_fraction_ = static_cast<float>(((dG - dQ) * f + dQ) / lap_length_);
}

float TarviskRaceTrackManager::getPercentOfGateTrack(unsigned gate, const Point3D& position) const {
    const RaceGate& a = track_.getRaceGate(gate);
    const RaceGate& b = track_.getRaceGate(track_.getNextGate(gate, true));
    const Point3D p = flat(position);
    const float da = Util::abstandPunktGerade(flat(a.first_post_), flat(a.second_post_), p);
    const float db = Util::abstandPunktGerade(flat(b.first_post_), flat(b.second_post_), p);
    // A car on both lines (a degenerate track) has done none of the segment.
    if (!(da + db > 0.0f)) return 0.0f;
    // Weighs the distances to the two gate lines instead of measuring along the road: 3 from the
    // first and 9 from the second gives 0.25. Both are distances, so the result stays within 0 and
    // 1.
    return da / (da + db);
}

// Sums the straight lines between gate centres and stores at each gate the distance from gate 0.
// This has to run again after gates change, or the lap fractions refer to the old track.
void TarviskRaceTrackManager::calculateAproxRaceLength() {
    lap_length_ = 0.0;
    const uint32_t n = track_.getNumGates();
    if (n == 0) return;
    float sum = 0.0f;
    uint32_t g = 0;
    for (uint32_t i = 0; i < n; ++i) {
        RaceGate& a = track_.getRaceGate(g);
        const uint32_t next = track_.getNextGate(g, true);
        RaceGate& b = track_.getRaceGate(next);
        sum += gateDistance(a, b);
        // Gate 0 is reached last and gets the whole lap: with segments of 100, 150 and 150, gate 1
        // has 100, gate 2 has 250 and gate 0 has 400.
        b.lap_distance_ = sum;
        track_bounds_.ExpandBy(a.getCenter());
        track_bounds_.ExpandBy(b.getCenter());
        g = next;
    }
    lap_length_ = sum;
}

// ---- finishing ----

void TarviskRaceTrackManager::sendFinish(RaceTrackDriver* driver, double time) const {
    if (NetworkEntity* network = NetworkEntity::getInstance()) {
        // A time of DBL_MAX tells the other computers that the car did not finish.
        network->sendMessage(PlayerCrossedFinishLine(driver->getPlayerDesc(), time), 0, false, 0, 0);
    }
}

void TarviskRaceTrackManager::onCrossedFinishLine(RaceTrackCounter& c) {
    // A car the time-out or the way back ended has its result: the line crossed after that is no finish.
    if (!c.driver_ || isNetworkDriver(*c.driver_) || c.finished_ || didNotFinish(c)) return;
    // Set before calcTimersOnPlayerFinished, which looks at this flag on each counter to see
    // whether everyone is in.
    c.finished_ = true;
    c.finish_time_ = total_race_time_;
    calcTimersOnPlayerFinished(c.finish_time_);
    // Holds the driver while the receivers of the message run.
    ref_ptr<RaceTrackDriver> driver = c.driver_;
    const double time = c.finish_time_;
    sendFinish(driver.get(), time);
    if (MessageEngine* messages = msgAccess()) messages->sendMessage(new MsgRaceFinished(driver.get(), 0), true);
    // The rank the finisher gets is its place among the counters now.
    std::vector<ref_ptr<RaceTrackDriver>> order;
    getSortedRacePositions(order);
    // Looked up again instead of used through c, since that reference would dangle if a receiver
    // had added a driver and the vector had grown. The sort above has just stored the places of
    // all counters.
    if (RaceTrackCounter* counter = getRaceTrackCounterFromVehicleGamePlayer(driver)) {
        driver->onSetFinishRanking(static_cast<unsigned>(counter->race_position_), time);
    }
}

// Ends the race of one of this computer's cars without a finish. A null driver, a network car, an
// unobserved driver and one that has finished are left alone.
void TarviskRaceTrackManager::dnfEndRaceForDriver(RaceTrackDriver* driver) {
    if (!driver || isNetworkDriver(*driver)) return;
    // Keeps the counter in place while the message receivers run, even when the caller is not
    // walking the counters.
    const Busy busy(*this);
    RaceTrackCounter* counter = nullptr;
    for (RaceTrackCounter& c : counters_) {
        if (c.driver_.get() == driver) counter = &c;
    }
    if (!counter || counter->finished_) return;
    ref_ptr<RaceTrackDriver> hold(driver);
    // finished_ stays false: the time of DBL_MAX alone marks a car that was ended, and
    // isStillRacing goes by it.
    counter->finish_time_ = DBL_MAX;
    sendFinish(driver, DBL_MAX);
    if (MessageEngine* messages = msgAccess()) messages->sendMessage(new MsgRaceFinished(driver, 1), true);
    driver->onSetFinishRanking(kDidNotFinishRanking, DBL_MAX);
    // With the race time it was ended at and the first finish's, so that a log tells the time-out's end of a car
    // from any other.
    char line[256];
    // Both 0 and DBL_MAX mean that no car has a finish time yet.
    if (best_race_time_ > 0.0 && best_race_time_ != DBL_MAX)
        std::snprintf(line, sizeof line, "RaceTrack: %s did not finish (ended at %.2f s, the first finish %.2f s)",
                      driver->getPlayerName(), total_race_time_, best_race_time_);
    else
        std::snprintf(line, sizeof line, "RaceTrack: %s did not finish (ended at %.2f s, before any finish)",
                      driver->getPlayerName(), total_race_time_);
    LOG_INFO(Log::GAMEPLAY, line);
    // Starts the way back to the lobby even if nobody finishes. best_race_time_ may become DBL_MAX
    // by it, and a real time that comes later is smaller and replaces it.
    calcTimersOnPlayerFinished(DBL_MAX);
}

bool TarviskRaceTrackManager::isStillRacing(const RaceTrackCounter& c) {
    return c.driver_ && !c.finished_ && c.finish_time_ != DBL_MAX &&
           c.driver_->getOnlineState() != GamePlayerDescription::OS_LEFT_GAME;
}

TimeStamp TarviskRaceTrackManager::getBackToLobbyTime() const {
    if (back_to_lobby_time_.seconds == DBL_MAX) return back_to_lobby_time_;
    // Counted on the race's clock, given on the reliable one: the seconds left of the former from now.
    const double wall = wallNow().seconds;
    // Only the difference is carried over from one clock to the other. Due at 1095 with the race
    // clock at 1090 and the wall at 1100, the answer is 1105.
    const double left = back_to_lobby_time_.seconds - now().seconds;
    const TimeStamp due{wall + left};
    if (left > 0.0 || (lobby_wait_end_ != DBL_MAX && wall >= lobby_wait_end_) ||
        std::none_of(counters_.begin(), counters_.end(), isStillRacing))
        return due;
    // Held a moment ahead for as long as it waits.
    return TimeStamp{wall + kHeldAhead};
}

void TarviskRaceTrackManager::calcTimersOnPlayerFinished(double time) {
    // Zero has to be tested by itself, as no time would be smaller than it.
    if (best_race_time_ == 0.0 || time < best_race_time_) best_race_time_ = time;
    // Counted on the race's clock, as the time-out is: the cars still racing get their 20 s before the way back
    // at 30 s however slowly this computer's game runs (on the wall clock a game at two thirds of real speed
    // would leave before its time-out and take their finishes away).
    const double race = now().seconds;
    // Only the first result sets the moment; later ones do not push it back.
    if (back_to_lobby_time_.seconds == DBL_MAX) back_to_lobby_time_.seconds = race + kBackToLobbyDelay;
    const bool everyone =
        std::all_of(counters_.begin(), counters_.end(), [](const RaceTrackCounter& c) { return c.finished_; });
    // Can bring the way back nearer but not put it off, because the earlier of the two moments is
    // taken.
    if (everyone) back_to_lobby_time_.seconds = std::min(back_to_lobby_time_.seconds, race + kAllFinishedLobbyDelay);
}

void TarviskRaceTrackManager::onNetworkMessage(NetworkMessage* message) {
    if (!message || message->getTypeId() != PlayerCrossedFinishLine::kTypeId) return;
    const auto* finish = dynamic_cast<const PlayerCrossedFinishLine*>(message);
    if (!finish) return;
    const PlayerID id = finish->getDescription().player_id;
    const double time = finish->getTime();
    // NaN has to be kept out because it compares false with everything and would break the
    // ordering in sortedCounters. DBL_MAX passes, as the report of a car that did not finish.
    if (std::isnan(time) || time < 0.0) {
        LOG_WARNING(Log::GAMEPLAY, "a finish with no valid time from peer " + std::to_string(message->getSenderPeer()) +
                                       " is ignored");
        return;
    }
    const Busy busy(*this);
    bool matched = false;
    // Walks by index because receivers of the message below may add a driver, and a grown vector
    // would make iterators invalid. The driver is held by its own reference for the same reason.
    for (size_t i = 0; i < counters_.size(); ++i) {
        ref_ptr<RaceTrackDriver> driver = counters_[i].driver_;
        if (!driver || driver->getPlayerID() != id) continue;
        // Only a driver's own peer may report its finish.
        if (message->getSenderPeer() != id.guid_) {
            LOG_WARNING(Log::GAMEPLAY, "peer " + std::to_string(message->getSenderPeer()) +
                                           " reported the finish of another peer's driver; ignored");
            continue;
        }
        matched = true;
        // Come while the way back waited for it: shown for a moment before the way back is taken.
        const double race = now().seconds;
        if (back_to_lobby_time_.seconds != DBL_MAX && race >= back_to_lobby_time_.seconds &&
            isStillRacing(counters_[i]))
            back_to_lobby_time_.seconds = race + kLateFinishShown;
        if (time == DBL_MAX && !counters_[i].finished_)
            LOG_INFO(Log::GAMEPLAY, std::string("RaceTrack: ") + driver->getPlayerName() +
                                        " did not finish, as its computer reported");
        // A reported car that did not finish gets finished_ as well, unlike one ended here. Its
        // time of DBL_MAX sorts it behind the finishers with a real time.
        counters_[i].finished_ = true;
        counters_[i].finish_time_ = time;
        if (MessageEngine* messages = msgAccess()) {
            messages->sendMessage(new MsgRaceFinished(driver.get(), time == DBL_MAX ? 1 : 0), true);
        }
        calcTimersOnPlayerFinished(time);
    }
    if (!matched) return;
    std::vector<ref_ptr<RaceTrackDriver>> order;
    // Called for the places it stores in the counters; the list itself is not read.
    getSortedRacePositions(order);
    for (RaceTrackCounter& c : counters_) {
        // Finishers who had their rank already are told again, as the time that has just arrived
        // may have moved them.
        if (c.finished_ && c.driver_)
            c.driver_->onSetFinishRanking(static_cast<unsigned>(c.race_position_), c.finish_time_);
    }
}

// ---- lookups ----

int TarviskRaceTrackManager::getVehicleGameplayerID(RaceTrackDriver* driver) const {
    // 0 is also the answer for a null driver or one that is not observed, so it cannot be told
    // from the first car. counterOf returns null in those cases.
    if (!driver) return 0;
    VehicleBase* car = driver->getRaceVehicle();
    for (size_t i = 0; i < counters_.size(); ++i) {
        // Compares vehicles, not drivers, so a driver without a vehicle matches the first counter
        // whose driver has none either.
        if (counters_[i].driver_ && counters_[i].driver_->getRaceVehicle() == car) return static_cast<int>(i);
    }
    return 0;
}

RaceTrackCounter* TarviskRaceTrackManager::getRaceTrackCounterFromVehicleGamePlayer(
    const ref_ptr<RaceTrackDriver>& driver) {
    for (RaceTrackCounter& c : counters_) {
        if (c.driver_ == driver) return &c;
    }
    return nullptr;
}

ref_ptr<RaceTrackDriver> TarviskRaceTrackManager::getVehicleGameplayerFromTarviskBike(VehicleBase* vehicle) const {
    if (!vehicle) return nullptr;
    for (const RaceTrackCounter& c : counters_) {
        if (c.driver_ && c.driver_->getRaceVehicle() == vehicle) return c.driver_;
    }
    return nullptr;
}

ref_ptr<RaceTrackDriver> TarviskRaceTrackManager::getVehicleGameplayerFromPlayerID(PlayerID id) const {
    for (const RaceTrackCounter& c : counters_) {
        if (c.driver_ && c.driver_->getPlayerID() == id) return c.driver_;
    }
    return nullptr;
}

PlayerID TarviskRaceTrackManager::getPlayerIDFromTarviskBike(VehicleBase* vehicle) const {
    ref_ptr<RaceTrackDriver> driver = getVehicleGameplayerFromTarviskBike(vehicle);
    return driver ? driver->getPlayerID() : PlayerID();
}

VehicleBase* TarviskRaceTrackManager::getVehicleFromPlayerID(PlayerID id) const {
    ref_ptr<RaceTrackDriver> driver = getVehicleGameplayerFromPlayerID(id);
    return driver ? driver->getRaceVehicle() : nullptr;
}

// Keeps a null for a counter without a driver, so that positions in the list match the counter
// indices.
std::vector<VehicleBase*> TarviskRaceTrackManager::getObservedVehicles() const {
    std::vector<VehicleBase*> cars;
    for (const RaceTrackCounter& c : counters_) cars.push_back(c.driver_ ? c.driver_->getRaceVehicle() : nullptr);
    return cars;
}

std::vector<ref_ptr<RaceTrackDriver>> TarviskRaceTrackManager::getObservedVehicleGameplayers() const {
    std::vector<ref_ptr<RaceTrackDriver>> drivers;
    for (const RaceTrackCounter& c : counters_) drivers.push_back(c.driver_);
    return drivers;
}

// ---- per-driver queries ----

const RaceTrackCounter* TarviskRaceTrackManager::counterAt(unsigned index) const {
    // An index out of range gives null, which the queries below turn into their own default
    // answers.
    return index < counters_.size() ? &counters_[index] : nullptr;
}

int TarviskRaceTrackManager::getLapsDone(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    return c ? std::max(c->laps_done_, -1) : -1;
}
// As with the other overloads that take a driver, one that is not observed is answered with the
// values of index 0.
int TarviskRaceTrackManager::getLapsDone(RaceTrackDriver* driver) const {
    return getLapsDone(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
void TarviskRaceTrackManager::resetLapsDone(unsigned index) {
    if (index < counters_.size()) counters_[index].laps_done_ = 0;
}
int TarviskRaceTrackManager::getLastPassedGate(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    if (!c) return -1;
    // The gate before gate 0 is the last of the list: with 8 gates and next_gate_ 0 the answer is
    // 7.
    return c->next_gate_ == 0 ? static_cast<int>(track_.getNumGates()) - 1 : static_cast<int>(c->next_gate_) - 1;
}
int TarviskRaceTrackManager::getLastPassedGate(RaceTrackDriver* driver) const {
    return getLastPassedGate(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
int TarviskRaceTrackManager::getNumGatesPassed(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    return c ? c->gates_passed_ : 0;
}
int TarviskRaceTrackManager::getNumGatesPassed(RaceTrackDriver* driver) const {
    return getNumGatesPassed(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
bool TarviskRaceTrackManager::isDrivingInRightDirection(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    // An unknown index counts as going the right way, so it raises no warning.
    return c ? c->driving_right_direction_ : true;
}
bool TarviskRaceTrackManager::isDrivingInRightDirection(RaceTrackDriver* driver) const {
    return isDrivingInRightDirection(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
bool TarviskRaceTrackManager::isSkippingGate(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    return c && c->skipping_gate_;
}
bool TarviskRaceTrackManager::isSkippingGate(RaceTrackDriver* driver) const {
    return isSkippingGate(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
void TarviskRaceTrackManager::clearSkippingGateFlag(unsigned index) {
    if (index < counters_.size()) counters_[index].skipping_gate_ = false;
}
bool TarviskRaceTrackManager::isFinished(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    // Goes by the laps driven, not by finished_: a car that the time-out ended short of its laps
    // is not finished here.
    return c && c->laps_done_ >= num_laps_;
}
bool TarviskRaceTrackManager::isFinished(RaceTrackDriver* driver) const {
    return isFinished(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
float TarviskRaceTrackManager::getLapDonePercentage(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    if (!c) return -1.0f;
    // On the run up to the first crossing the fraction belongs to no lap and is given as 0; -1 is
    // kept for an index without a counter.
    return c->laps_done_ < 0 ? 0.0f : c->lap_fraction_;
}
float TarviskRaceTrackManager::getLapDonePercentage(RaceTrackDriver* driver) const {
    return getLapDonePercentage(static_cast<unsigned>(getVehicleGameplayerID(driver)));
}
int TarviskRaceTrackManager::getSegmentOfVehicleGameplayer(RaceTrackDriver* driver) const {
    const RaceTrackCounter* c = counterAt(static_cast<unsigned>(getVehicleGameplayerID(driver)));
    return c ? getSegment(*c) : -1;
}
int TarviskRaceTrackManager::getNextTimeGameIndexForPlayer(RaceTrackDriver* driver) const {
    const RaceTrackCounter* c = counterAt(static_cast<unsigned>(getVehicleGameplayerID(driver)));
    return c ? c->time_gate_index_ : -1;
}

// ---- gates, start grid and reset ----

void TarviskRaceTrackManager::getGatePoints(std::vector<Point3D>& first, std::vector<Point3D>& second) const {
    first.clear();
    second.clear();
    for (const RaceGate& g : track_.getAllRaceGates()) {
        first.push_back(g.first_post_);
        second.push_back(g.second_post_);
    }
}

void TarviskRaceTrackManager::setGate(unsigned gate, const Point3D& first, const Point3D& second) {
    std::vector<RaceGate>& gates = track_.getAllRaceGates();
    // Gates in between are created with default values. The cast comes before the addition so that
    // the largest unsigned value does not wrap to 0. Lap distances stay as they were until
    // calculateAproxRaceLength runs.
    if (gates.size() < size_t(gate) + 1) gates.resize(size_t(gate) + 1);
    gates[gate].first_post_ = first;
    gates[gate].second_post_ = second;
}

void TarviskRaceTrackManager::setGateResetPoint(unsigned gate, unsigned index, const matrix_t& pose) {
    std::vector<RaceGate>& gates = track_.getAllRaceGates();
    // Unlike setGate this does not create the gate; only the list of poses grows.
    if (gate >= gates.size()) return;
    std::vector<matrix_t>& poses = gates[gate].reset_poses_;
    if (poses.size() < size_t(index) + 1) poses.resize(size_t(index) + 1);
    poses[index] = pose;
}

unsigned TarviskRaceTrackManager::getNumStartPositions() const {
    return track_.getNumGates() == 0 ? 0 : static_cast<unsigned>(track_.getRaceGate(0).reset_poses_.size());
}

matrix_t TarviskRaceTrackManager::getVehicleStartPose(unsigned n) const {
    if (track_.getNumGates() == 0) return matrix_t();
    const std::vector<matrix_t>& poses = track_.getRaceGate(0).reset_poses_;
    if (poses.empty()) return matrix_t();
    // More cars than poses start over from the front: with 4 poses the car with index 5 gets pose
    // 1, the same as the car with index 1.
    return poses[n % poses.size()];
}

float TarviskRaceTrackManager::getVehicleStartSpeed() const {
    if (getNumStartPositions() == 0) return 0.0f;
    return track_.getRaceGate(0).start_speed_;
}

void TarviskRaceTrackManager::setStartPosition(unsigned n, const matrix_t& pose) {
    if (track_.getNumGates() == 0) return;
    setGateResetPoint(0, n, pose);
}

// Tells whether a car other than the one with this index overlaps the box on the ground plane;
// height is ignored.
bool TarviskRaceTrackManager::isVehicleInRespawnBounds(const AABB& box, unsigned index) const {
    for (size_t i = 0; i < counters_.size(); ++i) {
        if (i == index || !counters_[i].driver_) continue;
        const AABB other = counters_[i].driver_->getActuatorBounds();
        if (!other.IsValid()) continue;
        const Point3D centre = other.GetCenter();
        // Takes the point of the box nearest to the other car's centre; the two overlap exactly
        // when the other's bounds contain it. For a box from x 0 to 4 and a car from 3 to 7 with
        // its centre at 5, the point is at 4 and lies inside both.
        const float x = std::clamp(centre.x, box.GetMin().x, box.GetMax().x);
        const float z = std::clamp(centre.z, box.GetMin().z, box.GetMax().z);
        if (other.Contains(x, z)) return true;
    }
    return false;
}

// Chooses a pose at the gate last passed: the one nearest to where the car crossed, or the next
// free one when another car stands there.
matrix_t TarviskRaceTrackManager::getResetPose(unsigned index) const {
    const RaceTrackCounter* c = counterAt(index);
    if (!c) return matrix_t();
    const Point3D at = c->reset_pose_.getTrans();
    const std::vector<matrix_t>& candidates =
        track_.getRaceGate(track_.getPrevGate(c->next_gate_, c->counting_started_)).reset_poses_;
    // Without poses the car keeps the place of its last crossing, with the default orientation.
    if (candidates.empty()) {
        matrix_t pose;
        pose.setTrans(at);
        return pose;
    }
    size_t k = 0;
    for (size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].getTrans().dist2(at) < candidates[k].getTrans().dist2(at)) k = i;
    }
    AABB bounds = c->driver_ ? c->driver_->getActuatorBounds() : AABB();
    size_t chosen = k;
    // Moves a copy of the car's own bounds to the candidate, so the test uses the size of the car
    // that needs the room.
    bounds.SetCenter(candidates[chosen].getTrans());
    if (!isVehicleInRespawnBounds(bounds, index)) return candidates[chosen];
    // Another car stands there: the next free pose in list order, back to the nearest when all are taken.
    for (size_t step = 1; step <= candidates.size(); ++step) {
        // Goes round the list from the nearest pose: with 4 poses and k = 2 it tries 3, 0, 1 and
        // then 2, so the last step ends on the nearest again.
        chosen = (k + step) % candidates.size();
        bounds.SetCenter(candidates[chosen].getTrans());
        if (!isVehicleInRespawnBounds(bounds, index)) break;
    }
    return candidates[chosen];
}

void TarviskRaceTrackManager::markPutBack(unsigned index) {
    // While this is set and the car faces the track's way, being found just behind the gate's line
    // does not count as driving back. checkPlayerProgression clears it once the car is clear of
    // the line or has changed segment.
    if (index < counters_.size()) counters_[index].put_back_ = true;
}

matrix_t TarviskRaceTrackManager::getGateMatrix(unsigned gate) const { return track_.getRaceGate(gate).getMatrix(); }

float TarviskRaceTrackManager::getGateTrackLength(unsigned gate) const {
    if (track_.getNumGates() == 0) return 0.0f;
    return gateDistance(track_.getRaceGate(gate), track_.getRaceGate(track_.getNextGate(gate, true)));
}

float TarviskRaceTrackManager::getLapLength(unsigned from) const {
    float sum = 0.0f;
    // Adds the segments that begin at gate from or later in the list; 0 gives them all, and a
    // number past the last gate gives 0.
    for (unsigned g = from; g < track_.getNumGates(); ++g) sum += getGateTrackLength(g);
    return sum;
}

void TarviskRaceTrackManager::clearRaceGateTimes() {
    for (RaceGate& g : track_.getAllRaceGates()) g.gate_time_ = 0.0f;
}

// ---- ranking and times ----

std::vector<const RaceTrackCounter*> TarviskRaceTrackManager::sortedCounters() const {
    std::vector<const RaceTrackCounter*> order;
    for (const RaceTrackCounter& c : counters_) order.push_back(&c);
    // Stable, so cars with equal progress keep the order in which they were observed and do not
    // swap places from call to call. The pointers hold only until counters_ changes.
    std::stable_sort(order.begin(), order.end(), [](const RaceTrackCounter* a, const RaceTrackCounter* b) {
        if (a->finished_ && b->finished_) {
            // Finishers by their race times, which both computers hold alike (each car's own computer timed it);
            // two in one frame by their players' ids, the same on every computer, never by arrival.
            if (a->finish_time_ != b->finish_time_) return a->finish_time_ < b->finish_time_;
            const PlayerID ia = a->driver_ ? a->driver_->getPlayerID() : PlayerID{};
            const PlayerID ib = b->driver_ ? b->driver_->getPlayerID() : PlayerID{};
            if (ia.guid_ != ib.guid_) return ia.guid_ < ib.guid_;
            return ia.index_ < ib.index_;
        }
        // A car that has finished stands before one that has not, whatever their laps say.
        if (a->finished_ != b->finished_) return a->finished_;
        // Laps and fraction together form the progress: 2 laps and a quarter, 2.25, is ahead of
        // 1.9.
        return static_cast<float>(a->laps_done_) + a->lap_fraction_ >
               static_cast<float>(b->laps_done_) + b->lap_fraction_;
    });
    return order;
}

// Also stores each counter's place, which is why it is not const, unlike
// getRacePositionOfVehiclePlayer. The drivers are appended to out, which is not emptied first.
void TarviskRaceTrackManager::getSortedRacePositions(std::vector<ref_ptr<RaceTrackDriver>>& out) {
    const std::vector<const RaceTrackCounter*> order = sortedCounters();
    for (size_t i = 0; i < order.size(); ++i) {
        const_cast<RaceTrackCounter*>(order[i])->race_position_ = static_cast<int32_t>(i + 1);
        out.push_back(order[i]->driver_);
    }
}

std::vector<int> TarviskRaceTrackManager::getSortedRacePositionsTeamIDs() {
    std::vector<ref_ptr<RaceTrackDriver>> drivers;
    getSortedRacePositions(drivers);
    std::vector<int> teams;
    for (const ref_ptr<RaceTrackDriver>& d : drivers) teams.push_back(d ? static_cast<int>(d->getTeam()) : -1);
    return teams;
}

int TarviskRaceTrackManager::getRacePositionOfVehiclePlayer(RaceTrackDriver* driver) const {
    const std::vector<const RaceTrackCounter*> order = sortedCounters();
    for (size_t i = 0; i < order.size(); ++i) {
        if (driver && order[i]->driver_.get() == driver) return static_cast<int>(i + 1);
    }
    return -1;
}

int TarviskRaceTrackManager::getRacePositionOfTeam(int team) const {
    const std::vector<const RaceTrackCounter*> order = sortedCounters();
    for (size_t i = 0; i < order.size(); ++i) {
        // The first match in the sorted order, so the team's best placed car counts.
        if (order[i]->driver_ && static_cast<int>(order[i]->driver_->getTeam()) == team) return static_cast<int>(i + 1);
    }
    return -1;
}

double TarviskRaceTrackManager::getTimeUntilRaceTimeout() const {
    if (best_race_time_ <= 0.0) return DBL_MAX;
    // With the first finish at 60 s and a race time of 65 s, a time-out of 20 s leaves 15 s. The
    // race time is rounded to float as in frameMove, so that both reach zero in the same frame.
    return best_race_time_ + kRaceTimeout - static_cast<double>(static_cast<float>(total_race_time_));
}

// Estimates how far the driver is behind the leader or the car just ahead, in seconds. The leader
// itself and a driver that is not observed get 0.
double TarviskRaceTrackManager::timeDiffTo(RaceTrackDriver* driver, bool toLeader) const {
    const std::vector<const RaceTrackCounter*> order = sortedCounters();
    size_t at = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
        if (driver && order[i]->driver_.get() == driver) at = i;
    }
    if (order.empty() || at == order.size()) return 0.0;
    const size_t ref = toLeader ? 0 : (at == 0 ? 0 : at - 1);
    if (ref == at) return 0.0;
    const RaceTrackCounter& r = *order[ref];
    const RaceTrackCounter& d = *order[at];
    double refProgress = std::max(r.laps_done_, -1) + static_cast<double>(r.lap_fraction_);
    double refTime = total_race_time_;
    // A reference car that has finished is taken at its finish: all laps done, at its finish time.
    if (r.laps_done_ >= num_laps_) {
        refProgress = num_laps_;
        refTime = r.driver_ ? r.driver_->getFinishTime() : 0.0;
    }
    double time = 0.0;
    if (d.laps_done_ >= num_laps_) {
        time = d.driver_ ? d.driver_->getFinishTime() : 0.0;
    } else {
        // Scales the race time by the ratio of progress, as if the car kept its average pace. At
        // 100 s with the reference at 2.0 laps and this car at 1.6, it would need 125 s and is 25
        // s behind.
        const double progress = std::max(d.laps_done_, -1) + static_cast<double>(d.lap_fraction_);
        // Without progress the estimate is unbounded, which the cap below turns into the leader's time.
        time = progress != 0.0 ? refProgress / progress * total_race_time_ : DBL_MAX;
    }
    // The lower bound also catches the negative estimate of a car still before the start line,
    // whose progress is below zero.
    return std::max(0.0, std::min(time - refTime, refTime));
}

double TarviskRaceTrackManager::getRaceTimeDiffFromPlayerToBest(RaceTrackDriver* driver) const {
    return timeDiffTo(driver, true);
}

const RaceTrackCounter* TarviskRaceTrackManager::counterOf(const RaceTrackDriver* driver) const {
    for (const RaceTrackCounter& c : counters_)
        if (driver && c.driver_.get() == driver) return &c;
    return nullptr;
}

bool TarviskRaceTrackManager::hasRaceProgress(RaceTrackDriver* driver) const {
    const RaceTrackCounter* c = counterOf(driver);
    if (!c) return false;
    if (c->laps_done_ >= num_laps_) return true;
    return std::max(c->laps_done_, -1) + static_cast<double>(c->lap_fraction_) > 0.0;
}

float TarviskRaceTrackManager::reportedRaceProgress(const RaceTrackDriver& driver) {
    const TarviskRaceTrackManager* race = driver.getRaceTrackManager();
    // The counter is preferred; without a manager or a counter there, the values that the driver
    // itself holds are used.
    if (const RaceTrackCounter* c = race ? race->counterOf(&driver) : nullptr)
        return static_cast<float>(c->laps_done_) + c->lap_fraction_;
    return static_cast<float>(driver.getLapsDone()) + driver.getLapFraction();
}

double TarviskRaceTrackManager::getCurrentLapTime(RaceTrackDriver* driver, double raceTime) const {
    const RaceTrackCounter* c = counterOf(driver);
    if (!c) return 0.0;
    // Cut to the range 0 to num_laps_, so that -1 on the run up does not turn into a huge size_t.
    const size_t done = static_cast<size_t>(std::clamp(c->laps_done_, 0, static_cast<int32_t>(num_laps_)));
    // After the last lap the clock stands still: the time of that lap is returned, not the time
    // since the finish.
    if (c->laps_done_ >= num_laps_ && done > 0 && done <= c->lap_times_.size())
        return static_cast<double>(c->lap_times_[done - 1]);
    double recorded = 0.0;
    for (size_t i = 0; i < done && i < c->lap_times_.size(); ++i) recorded += c->lap_times_[i];
    return std::max(0.0, raceTime - recorded);
}

double TarviskRaceTrackManager::getRaceTimeDiffFromPlayerToPrevious(RaceTrackDriver* driver) const {
    return timeDiffTo(driver, false);
}

// ---- race records ----

namespace {
constexpr const char* kRaceFileId = "RACE_FILE_ID";
constexpr int32_t kRaceFileVersion = 5;
// Bounds a record must keep: a count beyond them is damage, not a race.
constexpr int32_t kMaxGates = 4096;
constexpr int32_t kMaxResetPoses = 1024;
constexpr uint32_t kPoseBytes = 64;
constexpr uint32_t kPostBytes = 24;

}  // namespace

// Writes the fields in the order in which deserialize reads them, so a change here needs the same
// change there and a new version number.
bool TarviskRaceTrackManager::serialize(ByteWriter& writer) const {
    const std::vector<RaceGate>& gates = track_.getAllRaceGates();
    if (gates.empty() || gates[0].reset_poses_.empty()) {
        LOG_ERROR(Log::LOADING, "race " + track_.getTrackName() + " is not written: it has no gates or no start pose");
        return false;
    }
    writer.enableEndianSwap(true);
    writer.writeBufferValidate(kRaceFileId, kRaceFileVersion);
    writer.writeString(track_.getTrackName());
    writer.writeInt(static_cast<int32_t>(track_.getTrackLooped() ? 1 : 0));
    const size_t n = gates.size();
    writer.writeInt(static_cast<int32_t>(n));
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (gates[i].is_start_gate_) {
            start = i;
            break;
        }
    }
    for (size_t k = 0; k < n; ++k) {
        // Writes the gates from the start gate on, because deserialize treats the first one
        // specially. With 5 gates and the start at 3 the order is 3, 4, 0, 1, 2; without a marked
        // start gate it is the list's own. The numbers of the time gates are not written, as
        // reading counts them again.
        const RaceGate& g = gates[(start + k) % n];
        writer.writePoint3D(g.first_post_);
        writer.writePoint3D(g.second_post_);
        writer.writeInt(static_cast<int32_t>(g.is_time_gate_ ? 1 : 0));
        writer.writeInt(static_cast<int32_t>(g.is_start_gate_ ? 1 : 0));
        writer.writeFloat(g.gate_time_);
        writer.writeInt(static_cast<int32_t>(g.reset_poses_.size()));
        for (const matrix_t& pose : g.reset_poses_) writer.writeMatrix(pose);
        writer.writeFloat(g.start_speed_);
    }
    writer.writeBool(track_.getHasOffsetStart());
    return true;
}

bool TarviskRaceTrackManager::deserialize(ByteReader& reader) {
    // The old race goes before the record is looked at, so after a refusal the manager has no
    // counters and an empty track.
    clear();
    track_ = RaceTrack();
    track_bounds_.Reset();
    lap_length_ = 0.0;
    const HeaderValidateResult header = reader.validateBuffer(kRaceFileId, kRaceFileVersion);
    if (header == HEADER_WRONG_TYPE || header == HEADER_WRONG_PLATFORM) {
        LOG_ERROR(Log::LOADING, header == HEADER_WRONG_TYPE ? "race record refused: it is no race record"
                                                            : "race record refused: its byte order word is damaged");
        return false;
    }
    const int32_t version = reader.getValidatedVersion();
    if (version < 0) {
        LOG_ERROR(Log::LOADING, "race record refused: its version " + std::to_string(version) + " is not readable");
        return false;
    }
    RecordReader in(reader);
    // Filled on the side and moved into track_ only when the whole record has been read, so a
    // damaged one leaves no half-read track.
    RaceTrack track;
    int32_t gateCount = 0;
    const uint32_t gateBytes = kPostBytes + 4;  // the posts and a pose count at the least
    if (version >= 1) {
        track.setTrackName(in.text("track name"));
        track.setTrackLooped(in.int32("looped flag") != 0);
    }
    // The count is checked against the limit and the least size of a gate, so a damaged number
    // cannot make the loop run on.
    gateCount = in.count("gate count", kMaxGates, gateBytes);
    std::vector<RaceGate>& gates = track.getAllRaceGates();
    for (int32_t i = 0; i < gateCount && in.ok(); ++i) {
        RaceGate gate;
        gate.first_post_ = in.point("first post");
        gate.second_post_ = in.point("second post");
        if (version >= 2) {
            gate.is_time_gate_ = in.int32("time gate flag") != 0;
            // Records before version 4 have no such flag; their first gate is the start.
            gate.is_start_gate_ = version >= 4 ? in.int32("start gate flag") != 0 : i == 0;
            gate.gate_time_ = in.float32("gate time");
            // Taken off for now, as the first gate gets its number after all others, below.
            if (i == 0) gate.is_time_gate_ = false;
            if (gate.is_time_gate_) {
                gate.time_gate_index_ = track.getNumTimeGates();
                track.setNumTimeGates(track.getNumTimeGates() + 1);
            }
        }
        const int32_t poses = in.count("reset pose count", kMaxResetPoses, kPoseBytes);
        for (int32_t p = 0; p < poses && in.ok(); ++p) gate.reset_poses_.push_back(in.pose());
        if (version >= 5) gate.start_speed_ = in.float32("start speed");
        gates.push_back(std::move(gate));
    }
    if (version >= 2 && !gates.empty()) {
        // Gate 0 is always the last-numbered time gate.
        gates[0].is_time_gate_ = true;
        // The number is the count before it grows: with time gates 3 and 7 numbered 0 and 1, gate
        // 0 becomes number 2 and the count 3.
        gates[0].time_gate_index_ = track.getNumTimeGates();
        track.setNumTimeGates(track.getNumTimeGates() + 1);
    }
    if (version >= 3) track.setHasOffsetStart(in.flag("offset start flag"));
    // One test is enough for all the fields, since the reader keeps its first failure and the
    // loops above stop at it.
    if (!in.ok()) {
        LOG_ERROR(Log::LOADING, "race record " + track.getTrackName() + " refused: " + in.error());
        return false;
    }
    track_ = std::move(track);
    // Works on track_, so it has to follow the move.
    calculateAproxRaceLength();
    if (!track_.getTrackLooped()) setNumLaps(kNotLoopedLaps);
    return true;
}

// Replaces this race in its file. All races are read and written again, and any failure returns
// before writeFile, so the old file stays as it was. A track whose name is not in the file is not
// added.
void TarviskRaceTrackManager::serializeCurrentRaceIntoRaceFile() {
    if (current_file_.empty()) return;
    TarviskRaceTrackReaderWriter file;
    std::vector<std::string> races;
    if (!file.getAllRacesFromFile(current_file_, races)) return;
    TarviskRaceTrackReaderWriter out;
    for (const std::string& body : races) {
        ref_ptr<TarviskRaceTrackManager> other(new TarviskRaceTrackManager());
        ByteReader reader(body.data(), static_cast<uint32_t>(body.size()), false);
        if (!other->deserialize(reader)) {
            LOG_ERROR(Log::LOADING, "race file " + current_file_ + " is not rewritten: one of its races does not read");
            return;
        }
        // Races are matched by track name. The others pass through a manager of their own and are
        // written again in the present format.
        const TarviskRaceTrackManager& source =
            other->getRaceTrack().getTrackName() == track_.getTrackName() ? *this : *other;
        ByteWriter record;
        if (!source.serialize(record)) {
            LOG_ERROR(Log::LOADING, "race file " + current_file_ + " is not rewritten: a race cannot be written");
            return;
        }
        out.addRaceForWrite(record, other->getRaceTrack().getTrackName());
    }
    out.writeFile(current_file_);
}
