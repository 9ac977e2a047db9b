#include <gtest/gtest.h>
#include <win32/win32_time.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Physic/PhysicEngine.h"
#include "EngineCore/GameEngine.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/PlayerCrossedFinishLine.h"
#include "TestSupport/LogCapture.h"

// Exact equality for the checks below: the poses are copied, never computed.
static bool operator==(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
static bool operator==(const matrix_t& a, const matrix_t& b) {
    for (int i = 0; i < 16; ++i) {
        if (a.m[i] != b.m[i]) return false;
    }
    return true;
}

using race_test::Driver;
using race_test::RaceMessageLog;

namespace {

constexpr unsigned kRaceTrackManagerGates = 8;

class RaceTrackManagerTest : public ::testing::Test {
protected:
    RaceTrackManagerTest() : log_(messages_) {
        race_ = new TarviskRaceTrackManager();
        race_->setClock([this] { return TimeStamp{now_}; });
        race_test::buildRing(*race_, kRaceTrackManagerGates);
    }

    ref_ptr<Driver> observe(bool skipGates = false, uint64_t guid = 0, uint32_t index = 0,
                            GamePlayerDescription::ControllerType type = GamePlayerDescription::CT_HUMAN) {
        ref_ptr<Driver> d(new Driver(kRaceTrackManagerGates, guid, index, type));
        d->at(-0.3f);
        race_->observeVehicleGameplayer(d, false, skipGates);
        return d;
    }
    // Another computer's report that its car of that key crossed the line at that race time, sent by it.
    void remoteFinish(uint64_t guid, double time) {
        PlayerCrossedFinishLine m(Driver::describe(guid, 0, GamePlayerDescription::CT_NETWORK), time);
        m.setSenderPeer(guid);
        race_->onNetworkMessage(&m);
    }
    // Moves the car to u and runs one frame at the given clock.
    void step(Driver& d, float u, double clock) {
        d.at(u);
        now_ = clock;
        race_->frameMove();
    }
    // Drives from one place to another in steps of half a gate, one second a step.
    void drive(Driver& d, float from, float to) {
        for (float u = from; u <= to + 1e-4f; u += 0.5f) step(d, u, now_ + 1.0);
    }
    const RaceTrackCounter& counter(unsigned i) { return race_->getRaceCounters()[i]; }

    MessageEngine messages_;
    RaceMessageLog log_;
    ref_ptr<TarviskRaceTrackManager> race_;
    double now_ = 100.0;
};

TEST_F(RaceTrackManagerTest, LapsCountFromTheFirstCrossingAndEachFullLapIsTimed) {
    race_->setNumLaps(2);
    ref_ptr<Driver> d = observe();
    race_->startRace(TimeStamp{now_});
    step(*d, -0.3f, now_);
    EXPECT_EQ(race_->getLapsDone(0u), -1);
    step(*d, 0.5f, now_ + 1.0);  // through the start line
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    EXPECT_TRUE(counter(0).lap_times_.empty());
    drive(*d, 1.0f, 7.5f);  // round to the start line again
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    // The lap is timed with the race time the crossing frame starts with; the run up to the line counts in.
    const double before = race_->getTotalRaceTime();
    step(*d, 8.5f, now_ + 1.0);
    EXPECT_EQ(race_->getLapsDone(0u), 1);
    ASSERT_EQ(counter(0).lap_times_.size(), 1u);
    EXPECT_EQ(counter(0).lap_times_[0], static_cast<float>(before));
    EXPECT_EQ(counter(0).best_lap_time_, counter(0).lap_times_[0]);
    EXPECT_EQ(d->getLapsDone(), 1);
    EXPECT_TRUE(log_.finished_.empty());
    drive(*d, 9.0f, 16.5f);
    EXPECT_EQ(race_->getLapsDone(0u), 2);
    ASSERT_EQ(counter(0).lap_times_.size(), 2u);
    EXPECT_TRUE(counter(0).finished_);
    ASSERT_EQ(log_.finished_.size(), 1u);
    EXPECT_EQ(log_.finished_[0].driver, d.get());
    EXPECT_EQ(log_.finished_[0].didNotFinish, 0);
    EXPECT_EQ(d->getFinishRank(), 1u);
    EXPECT_EQ(d->finishes_, 1);
    EXPECT_EQ(d->getPlayingState(), GamePlayerDescription::PS_RANKED);
    EXPECT_GT(race_->getBestRaceTime(), 0.0);
}

TEST_F(RaceTrackManagerTest, BackThroughTheStartLineTakesTheLapBackAndForwardAgainRestoresIt) {
    ref_ptr<Driver> d = observe();
    race_->startRace(TimeStamp{now_});
    step(*d, -0.3f, now_);
    step(*d, 0.5f, now_ + 1);
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    d->at(-0.5f, true);
    race_->frameMove();
    EXPECT_EQ(race_->getLapsDone(0u), -1);
    EXPECT_FALSE(race_->isDrivingInRightDirection(0u));
    EXPECT_TRUE(d->isWrongWay());
    // Backing up once more from -1 lowers nothing.
    step(*d, 0.5f, now_ + 1);
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    EXPECT_TRUE(race_->isDrivingInRightDirection(0u));
    EXPECT_FALSE(d->isWrongWay());
    EXPECT_TRUE(counter(0).lap_times_.empty());
}

// A car put back at the gate it last passed stands on that gate's line, or on the grid behind the start line:
// short of the line it has not gone back through the gate (no wrong way, the same next gate and lap), unless it
// is turned round there. Once past the line it counts on as ever, the start line's lap once.
TEST_F(RaceTrackManagerTest, ACarPutBackShortOfItsGateHasNotGoneBackThroughItUnlessTurnedRound) {
    ref_ptr<Driver> facing = observe(), turned = observe(), grid = observe();
    race_->startRace(TimeStamp{now_});
    for (float u = -0.3f; u <= 2.51f; u += 0.5f) {
        facing->at(u);
        turned->at(u);
        grid->at(std::min(u, 0.5f));
        now_ += 1.0;
        race_->frameMove();
    }
    ASSERT_EQ(counter(0).next_gate_, 3u);
    ASSERT_EQ(counter(2).next_gate_, 1u);
    ASSERT_EQ(race_->getLapsDone(2u), 0);
    facing->at(1.95f);
    turned->at(1.95f, true);
    grid->at(-0.3f);
    for (unsigned i = 0; i < 3; ++i) race_->markPutBack(i);
    now_ += 1.0;
    race_->frameMove();
    EXPECT_FALSE(facing->isWrongWay());
    EXPECT_EQ(counter(0).next_gate_, 3u);
    EXPECT_TRUE(turned->isWrongWay());
    EXPECT_EQ(counter(1).next_gate_, 2u);
    EXPECT_FALSE(grid->isWrongWay());
    EXPECT_EQ(counter(2).next_gate_, 1u);
    EXPECT_EQ(race_->getLapsDone(2u), 0);
    // On over the lines again, and the grid's car round to the start line a second time.
    for (float u = 2.5f; u <= 8.51f; u += 0.5f) {
        facing->at(u);
        grid->at(u - 2.5f);
        now_ += 1.0;
        race_->frameMove();
    }
    EXPECT_FALSE(facing->isWrongWay());
    EXPECT_EQ(race_->getLapsDone(0u), 1);
    EXPECT_EQ(race_->getLapsDone(2u), 0);
    for (float u = 6.5f; u <= 8.51f; u += 0.5f) {
        grid->at(u);
        now_ += 1.0;
        race_->frameMove();
    }
    EXPECT_EQ(race_->getLapsDone(2u), 1);
    EXPECT_EQ(counter(2).lap_times_.size(), 1u);
}

// A car put back on the line of its last gate settles on its wheels there and crosses the line back and forth
// by centimetres: only once clear past the line does it count as over it, so rolling back from just past it is
// no going back through the gate (no wrong way, the same next gate, at the start line the same lap). From well
// past the line, backing through it is going back.
TEST_F(RaceTrackManagerTest, ACarPutBackOnItsLineThatSettlesBackOverItHasNotGoneBack) {
    struct Case {
        const char* name;
        float drivenTo;  // where it is put back from
        float over;      // the frame past the line after the put back
        float back;      // the frame after, facing the track's way, short of the line again
        bool wrongWay;
        uint32_t nextGate;
        int lapsDone;
    };
    const Case cases[] = {
        {"a few centimetres past its gate", 2.5f, 2.02f, 1.98f, false, 3u, 0},
        {"a metre past its gate", 2.5f, 2.08f, 1.96f, false, 3u, 0},
        {"a few centimetres past the start line", 0.5f, 0.02f, -0.02f, false, 1u, 0},
        {"well past its gate", 2.5f, 2.45f, 1.95f, true, 2u, 0},
        {"well past the start line", 0.5f, 0.45f, -0.05f, true, 0u, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race_ = new TarviskRaceTrackManager();
        race_->setClock([this] { return TimeStamp{now_}; });
        race_test::buildRing(*race_, kRaceTrackManagerGates);
        ref_ptr<Driver> d = observe();
        race_->startRace(TimeStamp{now_});
        for (float u = -0.3f; u <= c.drivenTo + 1e-4f; u += 0.2f) step(*d, u, now_ + 1.0);
        step(*d, c.drivenTo, now_ + 1.0);
        race_->markPutBack(0);
        step(*d, c.over, now_ + 1.0);
        step(*d, c.back, now_ + 1.0);
        EXPECT_EQ(d->isWrongWay(), c.wrongWay);
        EXPECT_EQ(counter(0).next_gate_, c.nextGate);
        EXPECT_EQ(race_->getLapsDone(0u), c.lapsDone);
    }
}

TEST_F(RaceTrackManagerTest, AJumpOverSegmentsCountsOnlyWithLenientTracking) {
    struct Case {
        bool skipGates;
        uint32_t nextGate;
        int gatesPassed;
    };
    for (const Case& c : {Case{false, 3, 2}, Case{true, 6, -1}}) {
        race_->clear();
        ref_ptr<Driver> d = observe(c.skipGates);
        step(*d, -0.3f, now_);
        drive(*d, 0.5f, 2.5f);  // in segment 3, heading for gate 3
        ASSERT_EQ(counter(0).next_gate_, 3u);
        ASSERT_EQ(race_->getNumGatesPassed(0u), 2);
        step(*d, 5.5f, now_ + 1);  // segment 6
        EXPECT_EQ(counter(0).next_gate_, c.nextGate) << c.skipGates;
        EXPECT_EQ(race_->getNumGatesPassed(0u), c.gatesPassed) << c.skipGates;
    }
    // Strict tracking goes on only from the segment it stopped in.
    race_->clear();
    ref_ptr<Driver> d = observe(false);
    step(*d, -0.3f, now_);
    drive(*d, 0.5f, 2.5f);
    step(*d, 5.5f, now_ + 1);
    step(*d, 6.5f, now_ + 1);
    EXPECT_EQ(counter(0).next_gate_, 3u);
    step(*d, 2.5f, now_ + 1);
    step(*d, 3.5f, now_ + 1);
    EXPECT_EQ(counter(0).next_gate_, 4u);
    EXPECT_EQ(race_->getNumGatesPassed(0u), 3);
}

TEST_F(RaceTrackManagerTest, OffTheTrackNoGateCountsUntilTheCarIsBackInItsSegment) {
    for (bool skipGates : {false, true}) {
        race_->clear();
        ref_ptr<Driver> d = observe(skipGates);
        step(*d, -0.3f, now_);
        drive(*d, 0.5f, 1.5f);
        d->at(2.5f, false, 30.0f);  // beside the road
        race_->frameMove();
        EXPECT_TRUE(race_->isSkippingGate(0u));
        EXPECT_FALSE(race_->isDrivingInRightDirection(0u));
        EXPECT_EQ(d->isTrackLeft(), !skipGates);
        step(*d, 1.5f, now_ + 1);  // back in the segment of its next gate
        EXPECT_FALSE(race_->isSkippingGate(0u));
        EXPECT_FALSE(d->isTrackLeft());
        step(*d, 2.5f, now_ + 1);
        EXPECT_EQ(counter(0).next_gate_, 3u) << skipGates;
    }
}

TEST_F(RaceTrackManagerTest, OnAnOffsetStartTrackLapsRunFromGateOneRoundToGateOne) {
    race_->getRaceTrack().setHasOffsetStart(true);
    race_->calculateAproxRaceLength();
    race_->setNumLaps(3);
    ref_ptr<Driver> d = observe();
    step(*d, 0.5f, now_);  // on the grid past the start gate
    EXPECT_FALSE(counter(0).counting_started_);
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    EXPECT_EQ(counter(0).next_gate_, 1u);
    drive(*d, 1.5f, 8.5f);  // round once more to segment 1, which is now the lap start's
    EXPECT_TRUE(counter(0).counting_started_);
    // The segment into gate 0 is skipped: u = 8.5 is found in the segment into gate 1.
    EXPECT_EQ(race_->getSegmentOfVehicleGameplayer(d.get()), 1);
    const int lapsBefore = race_->getLapsDone(0u);
    const size_t timedBefore = counter(0).lap_times_.size();
    drive(*d, 9.0f, 9.5f);  // through gate 1
    EXPECT_EQ(race_->getLapsDone(0u), lapsBefore + 1);
    EXPECT_EQ(counter(0).lap_times_.size(), timedBefore + 1);
}

TEST_F(RaceTrackManagerTest, TheLapFractionGrowsThroughTheLap) {
    ref_ptr<Driver> d = observe();
    step(*d, -0.3f, now_);
    float last = -1.0f;
    for (float u = 0.25f; u < 7.9f; u += 0.5f) {
        step(*d, u, now_ + 0.1);
        const float f = race_->getLapDonePercentage(0u);
        EXPECT_GT(f, last) << u;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        last = f;
    }
    EXPECT_NEAR(race_->getLapDonePercentage(0u), 7.75f / kRaceTrackManagerGates, 0.02f);
    EXPECT_EQ(race_->getLapDonePercentage(5u), -1.0f);
}

TEST_F(RaceTrackManagerTest, FinishersRankByTimeAheadOfEveryoneStillRacingAndTiesKeepTheirOrder) {
    ref_ptr<Driver> a = observe(), b = observe(), c = observe(), e = observe();
    std::vector<RaceTrackCounter>& k = race_->getRaceCounters();
    k[0].laps_done_ = 1;  // a and b level, unfinished
    k[1].laps_done_ = 1;
    k[2].finished_ = true;  // c finished late, e early
    k[2].finish_time_ = 50.0;
    k[3].finished_ = true;
    k[3].finish_time_ = 40.0;
    std::vector<ref_ptr<RaceTrackDriver>> order;
    race_->getSortedRacePositions(order);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0].get(), e.get());
    EXPECT_EQ(order[1].get(), c.get());
    EXPECT_EQ(order[2].get(), a.get());
    EXPECT_EQ(order[3].get(), b.get());
    EXPECT_EQ(k[0].race_position_, 3);
    EXPECT_EQ(race_->getRacePositionOfVehiclePlayer(b.get()), 4);
    e->setTeam(7);
    EXPECT_EQ(race_->getRacePositionOfTeam(7), 1);
    EXPECT_EQ(race_->getRacePositionOfTeam(9), -1);
    // A remote did-not-finish ranks behind real finishers and ahead of those still racing.
    k[0].finished_ = true;
    k[0].finish_time_ = DBL_MAX;
    EXPECT_EQ(race_->getRacePositionOfVehiclePlayer(a.get()), 3);
    EXPECT_EQ(race_->getRacePositionOfVehiclePlayer(b.get()), 4);
}

TEST_F(RaceTrackManagerTest, TheFirstFinishStartsTheTimeOutAndTheLobbyClock) {
    ref_ptr<Driver> fast = observe(), slow = observe(), other = observe();
    race_->startRace(TimeStamp{now_});
    std::vector<RaceTrackCounter>& k = race_->getRaceCounters();
    // The fast car crosses the finish line of its only lap at race time 60.
    fast->at(-0.3f);
    slow->at(2.5f);
    other->at(3.5f);
    now_ += 1;
    race_->frameMove();
    k[0].laps_done_ = 0;
    k[0].next_gate_ = 0;
    k[0].gates_passed_ = kRaceTrackManagerGates - 1;
    now_ = 160.0;
    race_->frameMove();  // race time becomes 60
    fast->at(0.5f);
    race_->frameMove();
    ASSERT_TRUE(k[0].finished_);
    EXPECT_EQ(k[0].finish_time_, 60.0);
    EXPECT_EQ(race_->getBestRaceTime(), 60.0);
    EXPECT_EQ(race_->getBackToLobbyTime().seconds, 160.0 + 30.0);
    EXPECT_DOUBLE_EQ(race_->getTimeUntilRaceTimeout(), 20.0);
    now_ = 179.5;
    race_->frameMove();
    race_->frameMove();
    EXPECT_EQ(log_.finished_.size(), 1u);
    now_ = 180.0;
    race_->frameMove();  // race time 80
    race_->frameMove();  // the time-out ends the two still racing
    ASSERT_EQ(log_.finished_.size(), 3u);
    EXPECT_EQ(log_.finished_[1].didNotFinish, 1);
    EXPECT_EQ(slow->getFinishRank(), 4u);
    EXPECT_EQ(slow->getFinishTime(), DBL_MAX);
    EXPECT_FALSE(k[1].finished_);
    EXPECT_EQ(k[1].finish_time_, DBL_MAX);
    race_->frameMove();
    EXPECT_EQ(log_.finished_.size(), 3u);  // once each
}

TEST_F(RaceTrackManagerTest, EveryoneFinishedBringsTheLobbyForward) {
    ref_ptr<Driver> a = observe(false, 11, 0, GamePlayerDescription::CT_NETWORK);
    ref_ptr<Driver> b = observe(false, 12, 0, GamePlayerDescription::CT_NETWORK);
    auto finish = [this](uint64_t guid, double time) { remoteFinish(guid, time); };
    now_ = 200.0;
    finish(11, 70.0);
    EXPECT_EQ(race_->getBackToLobbyTime().seconds, 230.0);
    now_ = 205.0;
    finish(12, DBL_MAX);
    EXPECT_EQ(race_->getBackToLobbyTime().seconds, 215.0);
    ASSERT_EQ(log_.finished_.size(), 2u);
    EXPECT_EQ(log_.finished_[0].didNotFinish, 0);
    EXPECT_EQ(log_.finished_[1].didNotFinish, 1);
    EXPECT_EQ(a->getFinishRank(), 1u);
    EXPECT_EQ(b->getFinishRank(), 2u);
    EXPECT_EQ(b->getFinishTime(), DBL_MAX);
}

TEST_F(RaceTrackManagerTest, TheDueWayBackEndsThisComputersCarsAndWaitsForAnotherComputersFinishes) {
    enum Peer { REPORTS, SILENT, LEFT };
    struct Case {
        Peer peer;
        double at;        // when the lobby's time is asked for
        double expected;  // that time
    };
    for (const Case& c : {Case{REPORTS, 240.0, 242.0}, Case{REPORTS, 242.5, 242.0}, Case{SILENT, 259.0, 259.5},
                          Case{SILENT, 260.0, 230.0}, Case{LEFT, 231.0, 230.0}}) {
        race_ = new TarviskRaceTrackManager();
        race_->setClock([this] { return TimeStamp{now_}; });
        race_test::buildRing(*race_, kRaceTrackManagerGates);
        log_.finished_.clear();
        ref_ptr<Driver> done = observe(false, 11, 0, GamePlayerDescription::CT_NETWORK);
        ref_ptr<Driver> far = observe(false, 12, 0, GamePlayerDescription::CT_NETWORK);
        ref_ptr<Driver> mine = observe();
        auto finish = [this](uint64_t guid, double time) { remoteFinish(guid, time); };
        now_ = 200.0;
        finish(11, 70.0);
        now_ = 229.0;
        race_->frameMove();
        EXPECT_EQ(race_->getBackToLobbyTime().seconds, 230.0);
        EXPECT_EQ(log_.finished_.size(), 1u);
        if (c.peer == LEFT) far->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
        // Due: this computer's car still racing is ended; the other computer's is waited for.
        now_ = 230.0;
        race_->frameMove();
        ASSERT_EQ(log_.finished_.size(), 2u);
        EXPECT_EQ(log_.finished_[1].driver, mine.get());
        EXPECT_EQ(log_.finished_[1].didNotFinish, 1);
        if (c.peer != LEFT) {
            EXPECT_EQ(race_->getBackToLobbyTime().seconds, 230.5);
        }
        if (c.peer == REPORTS) {
            now_ = 240.0;
            finish(12, DBL_MAX);
        }
        now_ = c.at;
        race_->frameMove();
        EXPECT_EQ(race_->getBackToLobbyTime().seconds, c.expected) << c.peer << " at " << c.at;
        EXPECT_EQ(log_.finished_.size(), c.peer == REPORTS ? 3u : 2u);
        now_ = 100.0;
    }
}

TEST_F(RaceTrackManagerTest, AFinishIsTakenOnlyFromTheDriversOwnPeer) {
    LogCapture logs;
    ref_ptr<Driver> remote = observe(false, 21, 3, GamePlayerDescription::CT_NETWORK);
    struct Case {
        uint64_t sender;
        uint32_t index;
        double time;
        bool taken;
    };
    for (const Case& c :
         {Case{22, 3, 50.0, false}, Case{21, 4, 50.0, false}, Case{21, 3, -1.0, false}, Case{21, 3, 50.0, true}}) {
        PlayerCrossedFinishLine m(Driver::describe(21, c.index, GamePlayerDescription::CT_NETWORK), c.time);
        m.setSenderPeer(c.sender);
        race_->onNetworkMessage(&m);
        EXPECT_EQ(counter(0).finished_, c.taken) << c.sender << " " << c.index << " " << c.time;
    }
    EXPECT_TRUE(logs.has({"reported the finish of another peer's driver"}));
}

TEST_F(RaceTrackManagerTest, FinishesTravelBetweenPeers) {
    LoopbackTransport transport;
    NetworkEntity here(&transport, 1);
    NetworkEntity there(&transport, 2);
    ref_ptr<TarviskRaceTrackManager> local(new TarviskRaceTrackManager());
    race_test::buildRing(*local, kRaceTrackManagerGates);
    ref_ptr<Driver> remote(new Driver(kRaceTrackManagerGates, 2, 0, GamePlayerDescription::CT_NETWORK));
    local->observeVehicleGameplayer(remote, false, false);
    there.registerMessageType(new PlayerCrossedFinishLine(), true);
    ASSERT_TRUE(there.sendMessage(
        PlayerCrossedFinishLine(Driver::describe(2, 0, GamePlayerDescription::CT_NETWORK), 42.5), 0, false, 0, 0));
    here.FrameMove();
    EXPECT_TRUE(local->getRaceCounters()[0].finished_);
    EXPECT_EQ(local->getRaceCounters()[0].finish_time_, 42.5);
    EXPECT_EQ(remote->getFinishTime(), 42.5);
}

TEST_F(RaceTrackManagerTest, WithoutCountersEveryFrameReportsTheRaceComplete) {
    for (int i = 0; i < 3; ++i) race_->frameMove();
    EXPECT_EQ(log_.complete_, 3);
    observe();
    race_->frameMove();
    EXPECT_EQ(log_.complete_, 3);
}

TEST_F(RaceTrackManagerTest, TimeGapsAreZeroForTheLeaderAndCappedAtItsTime) {
    race_->setNumLaps(3);
    ref_ptr<Driver> lead = observe(), still = observe(), unstarted = observe();
    std::vector<RaceTrackCounter>& k = race_->getRaceCounters();
    race_->startRace(TimeStamp{now_});
    now_ += 30.0;
    lead->dropCar();
    still->dropCar();
    unstarted->dropCar();
    race_->frameMove();
    k[0].laps_done_ = 1;
    k[0].lap_fraction_ = 0.5f;
    k[1].laps_done_ = 0;
    k[1].lap_fraction_ = 0.0f;
    EXPECT_EQ(race_->getRaceTimeDiffFromPlayerToBest(lead.get()), 0.0);
    EXPECT_EQ(race_->getRaceTimeDiffFromPlayerToBest(still.get()), 30.0);
    EXPECT_EQ(race_->getRaceTimeDiffFromPlayerToBest(unstarted.get()), 0.0);
    k[1].lap_fraction_ = 0.75f;
    // 1.5 laps against 0.75 in 30 s: the follower needs 60 s, 30 s behind.
    EXPECT_DOUBLE_EQ(race_->getRaceTimeDiffFromPlayerToBest(still.get()), 30.0);
    k[1].lap_fraction_ = 1.0f;
    k[1].laps_done_ = 0;
    EXPECT_NEAR(race_->getRaceTimeDiffFromPlayerToPrevious(still.get()), 15.0, 1e-4);
}

TEST_F(RaceTrackManagerTest, AResetPoseStandsFreeOfOtherCars) {
    ref_ptr<Driver> wrecked = observe(), blocker = observe();
    std::vector<RaceTrackCounter>& k = race_->getRaceCounters();
    k[0].next_gate_ = 3;  // last passed gate 2
    const std::vector<matrix_t>& poses = race_->getGates()[2].reset_poses_;
    k[0].reset_pose_.setTrans(poses[0].getTrans() + Point3D(0.1f, 0, 0));
    blocker->standAt(Point3D(100, 0, 100));
    EXPECT_EQ(race_->getResetPose(0).getTrans(), poses[0].getTrans());
    blocker->standAt(poses[0].getTrans());
    EXPECT_EQ(race_->getResetPose(0).getTrans(), poses[1].getTrans());
    // Both taken: back to the nearest.
    ref_ptr<Driver> second = observe();
    second->standAt(poses[1].getTrans());
    EXPECT_EQ(race_->getResetPose(0).getTrans(), poses[0].getTrans());
    EXPECT_EQ(race_->getResetPose(9), matrix_t());
}

TEST_F(RaceTrackManagerTest, StartPosesComeFromGateZeroInTurn) {
    EXPECT_EQ(race_->getNumStartPositions(), 2u);
    EXPECT_EQ(race_->getVehicleStartPose(3).getTrans(), race_->getVehicleStartPose(1).getTrans());
    ref_ptr<Driver> a = observe(), b = observe(), c = observe();
    EXPECT_EQ(race_->getRaceCounters()[2].reset_pose_.getTrans(), race_->getVehicleStartPose(0).getTrans());
    EXPECT_EQ(b->getRaceTrackManager(), race_.get());
    race_->removeObservedVehicleGameplayer(b);
    EXPECT_EQ(b->getRaceTrackManager(), nullptr);
    ASSERT_EQ(race_->getNumObservedPlayers(), 2u);
    EXPECT_EQ(race_->getRaceCounters()[1].driver_.get(), c.get());
    EXPECT_EQ(race_->getVehicleGameplayerID(c.get()), 1);
    EXPECT_EQ(race_->getVehicleGameplayerFromTarviskBike(c->getRaceVehicle()).get(), c.get());
    ref_ptr<TarviskRaceTrackManager> empty(new TarviskRaceTrackManager());
    EXPECT_EQ(empty->getVehicleStartPose(0), matrix_t());
    EXPECT_EQ(empty->getNumStartPositions(), 0u);
    EXPECT_EQ(empty->getTotalDist(), 0.0);
}

TEST_F(RaceTrackManagerTest, ADriverRemovedWhileItsFinishIsDeliveredGoesAfterTheFrame) {
    ref_ptr<Driver> a = observe(), b = observe();
    log_.on_finished_ = [this](RaceTrackDriver* d) {
        race_->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(d));
    };
    race_->startRace(TimeStamp{now_});
    a->at(-0.3f);
    b->at(-0.3f);
    race_->frameMove();
    // Both cross the line of their only lap in the same frame.
    for (RaceTrackCounter& k : race_->getRaceCounters()) {
        k.laps_done_ = 0;
        k.gates_passed_ = kRaceTrackManagerGates - 1;
    }
    a->at(0.5f);
    b->at(0.5f);
    now_ += 10;
    race_->frameMove();
    EXPECT_EQ(log_.finished_.size(), 2u);
    EXPECT_EQ(race_->getNumObservedPlayers(), 0u);
    EXPECT_EQ(a->getFinishRank(), 1u);
}

TEST_F(RaceTrackManagerTest, PausedTimeIsLeftOutOfTheRaceTime) {
    race_->startRace(TimeStamp{now_});
    now_ += 10;
    race_->frameMove();
    race_->setPaused(true);
    now_ += 5;
    race_->setPaused(false);
    now_ += 1;
    race_->frameMove();
    EXPECT_DOUBLE_EQ(race_->getTotalRaceTime(), 11.0);
    race_->endRace();
    EXPECT_FALSE(race_->isRaceStarted());
}

TEST_F(RaceTrackManagerTest, WithTimeGatesALenientJumpIsTakenOnlyUpToTheNextTimeGate) {
    // Gate 4 becomes time gate 0 and gate 0 time gate 1 when the race is read back.
    race_->getRaceTrack().getAllRaceGates()[4].is_time_gate_ = true;
    ByteWriter record;
    ASSERT_TRUE(race_->serialize(record));
    ByteReader reader(record.getBuffer(), static_cast<uint32_t>(record.getBufferSize()), false);
    ASSERT_TRUE(race_->deserialize(reader));
    ASSERT_EQ(race_->getRaceTrack().getNumTimeGates(), 2u);
    struct Case {
        float to;
        uint32_t nextGate;
        bool wrongWay;
    };
    for (const Case& c : {Case{3.5f, 4, false}, Case{6.5f, 1, true}}) {
        race_->clear();
        ref_ptr<Driver> d = observe(true);
        ASSERT_EQ(counter(0).time_gates_.size(), 2u);
        EXPECT_EQ(counter(0).time_gates_[0].first, 4u);
        EXPECT_EQ(counter(0).time_gates_[1].first, 0u);
        step(*d, -0.3f, now_);
        step(*d, 0.5f, now_ + 1);
        step(*d, c.to, now_ + 1);
        EXPECT_EQ(counter(0).next_gate_, c.nextGate) << c.to;
        EXPECT_EQ(d->isWrongWay(), c.wrongWay) << c.to;
    }
}

TEST_F(RaceTrackManagerTest, DisconnectedAndRemoteDriversAreNotTrackedHere) {
    ref_ptr<Driver> remote = observe(false, 5, 0, GamePlayerDescription::CT_NETWORK);
    ref_ptr<Driver> gone = observe();
    gone->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
    step(*remote, 0.5f, now_);
    gone->at(0.5f);
    race_->frameMove();
    EXPECT_EQ(counter(0).inactive_, 1);
    EXPECT_EQ(counter(1).inactive_, 1);
    EXPECT_EQ(race_->getLapsDone(0u), -1);
    EXPECT_EQ(race_->getLapsDone(1u), -1);
    // The remote driver's own peer reports its progress.
    remote->setRaceProgressFromNetwork(2, 0.25f, 5);
    EXPECT_EQ(race_->getLapsDone(remote.get()), 2);
    EXPECT_EQ(race_->getLapDonePercentage(remote.get()), 0.25f);
    EXPECT_EQ(race_->getLastPassedGate(remote.get()), 4);
}

TEST_F(RaceTrackManagerTest, TheRaceEndsWhenTheOnlyCarLeftToFinishBelongsToAComputerThatLeft) {
    ref_ptr<Driver> done = observe();
    ref_ptr<Driver> remote = observe(false, 5, 0, GamePlayerDescription::CT_NETWORK);
    race_->setNumLaps(1);
    race_->getRaceCounters()[0].laps_done_ = 1;
    race_->frameMove();
    EXPECT_EQ(log_.complete_, 0);
    // Its computer's connection closed: the network layer marks the player as having left the game.
    remote->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
    race_->frameMove();
    EXPECT_EQ(log_.complete_, 1);
}

TEST(RaceTrackGeometryTest, SegmentsAndDistancesOnTheGround) {
    const Point3D a0(0, 0, 0), a1(0, 0, 10), b0(10, 0, 0), b1(10, 0, 10);
    struct Case {
        Point3D p;
        bool inside;
    };
    for (const Case& c :
         {Case{Point3D(5, 3, 5), true}, Case{Point3D(0, 0, 0), true}, Case{Point3D(9.9f, 0, 0.1f), true},
          Case{Point3D(-0.1f, 0, 5), false}, Case{Point3D(5, 0, 10.5f), false}}) {
        EXPECT_EQ(TarviskRaceTrackManager::pointIn4Limits(c.p, a0, a1, b0, b1), c.inside) << c.p.x << " " << c.p.z;
    }
    Point3D out;
    TarviskRaceTrackManager::calculateDotDirVecFromPointToLine(Point3D(-5, 7, 2), a0, b0, out);
    EXPECT_EQ(out.x, 5.0f);  // clamped to the segment's start
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, -2.0f);
    TarviskRaceTrackManager::calculateDotDirVecFromPointToLine(Point3D(4, 0, 3), a0, b0, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, -3.0f);
    // The lap length sums the distances between gate centres, each from a fast inverse square root and a
    // fast reciprocal refined once: a little short of the true length, by less than 2 %.
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race_test::buildRing(*race, kRaceTrackManagerGates);
    const double side = 2.0 * race_test::kRoad * std::sin(3.14159265358979 / kRaceTrackManagerGates);
    const double lap = race->getTotalDist();
    EXPECT_LT(lap, side * kRaceTrackManagerGates);
    EXPECT_GT(lap, 0.98 * side * kRaceTrackManagerGates);
    // Every segment of the ring is alike, so each gate's distance is its share of the lap.
    EXPECT_NEAR(race->getLapLength(6), 2.0 * lap / kRaceTrackManagerGates, 1e-3);
    EXPECT_NEAR(race->getGates()[0].lap_distance_, lap, 1e-3);
    EXPECT_NEAR(race->getGates()[3].lap_distance_, 3.0 * lap / kRaceTrackManagerGates, 1e-3);
}

TEST_F(RaceTrackManagerTest, LenientTrackingNeverTimesTheRunUpToTheStartLine) {
    ref_ptr<Driver> d = observe(true);
    race_->startRace(TimeStamp{now_});
    step(*d, -0.3f, now_ + 1);
    step(*d, 0.5f, now_ + 1);
    EXPECT_EQ(race_->getLapsDone(0u), 0);
    EXPECT_TRUE(counter(0).lap_times_.empty());
    drive(*d, 1.0f, 7.5f);
    step(*d, 8.5f, now_ + 1);
    EXPECT_EQ(race_->getLapsDone(0u), 1);
    EXPECT_EQ(counter(0).lap_times_.size(), 1u);
}

TEST(RaceTrackGeometryTest, GatesOnOneLineGiveFractionsAndNoNaN) {
    // Two gates on the same line: the lap has no length and a car on the line is at neither end.
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race->setGate(0, Point3D(0, 0, 0), Point3D(0, 0, 10));
    race->setGate(1, Point3D(0, 0, 0), Point3D(0, 0, 10));
    race->calculateAproxRaceLength();
    EXPECT_LT(race->getTotalDist(), 1e-6);
    EXPECT_EQ(race->getPercentOfGateTrack(0, Point3D(0, 0, 5)), 0.0f);
    ref_ptr<Driver> d(new Driver(2));
    d->standAt(Point3D(0, 0, 5));
    race->observeVehicleGameplayer(d, false, false);
    for (int i = 0; i < 3; ++i) race->frameMove();
    const float f = race->getRaceCounters()[0].lap_fraction_;
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_GE(f, 0.0f);
    EXPECT_LE(f, 1.0f);
}

}  // namespace

namespace {

std::string lapLine(const char* name, int lap, double lapTime, double at, int place) {
    char line[160];
    std::snprintf(line, sizeof line, "RaceTrack: %s lap %d in %.2f s at %.2f s, place %d", name, lap, lapTime, at,
                  place);
    return line;
}

TEST_F(RaceTrackManagerTest, EachLapAndTheFinishAreLoggedOnceWithTheirTimesAndPlaces) {
    LogCapture log;
    race_->setNumLaps(2);
    ref_ptr<Driver> d = observe(), slow = observe();
    d->getEditablePlayerDesc().player_name = "Ada";
    slow->getEditablePlayerDesc().player_name = "Bo";
    race_->startRace(TimeStamp{now_});
    step(*d, -0.3f, now_);
    step(*d, 0.5f, now_ + 1.0);
    EXPECT_EQ(log.count("RaceTrack: Ada"), 0u) << "the run up to the start line is no lap";
    drive(*d, 1.0f, 7.5f);
    const double first = race_->getTotalRaceTime();
    step(*d, 8.5f, now_ + 1.0);
    ASSERT_EQ(counter(0).lap_times_.size(), 1u);
    EXPECT_TRUE(log.has({lapLine("Ada", 1, counter(0).lap_times_[0], first, 1)}));
    // Standing still, and back over the line and forward again, log nothing more.
    step(*d, 8.5f, now_ + 1.0);
    step(*d, 7.5f, now_ + 1.0);
    step(*d, 8.5f, now_ + 1.0);
    EXPECT_EQ(log.count("RaceTrack: Ada"), 1u);
    drive(*d, 9.0f, 15.5f);
    const double second = race_->getTotalRaceTime();
    step(*d, 16.5f, now_ + 1.0);
    ASSERT_TRUE(counter(0).finished_);
    EXPECT_TRUE(log.has({lapLine("Ada", 2, counter(0).lap_times_[1], second, 1)}));
    char finish[96];
    std::snprintf(finish, sizeof finish, "RaceTrack: Ada finished 2 laps in %.2f s, place 1", counter(0).finish_time_);
    EXPECT_TRUE(log.has({finish}));
    drive(*d, 17.0f, 24.5f);
    EXPECT_EQ(log.count("RaceTrack: Ada"), 3u) << "laps past the race's last go unlogged";
    race_->dnfEndRaceForDriver(slow.get());
    EXPECT_TRUE(log.has({"RaceTrack: Bo did not finish"}));
    EXPECT_EQ(log.count("RaceTrack: Bo"), 1u);
    // What the car drives once the race has ended for it is no lap, and its place is no longer logged.
    const size_t placesBefore = log.count(" Bo=(");
    ASSERT_GT(placesBefore, 0u);
    step(*slow, -0.3f, now_);
    drive(*slow, 0.5f, 8.5f);
    ASSERT_GE(counter(1).laps_done_, 1) << "the race-track rules still count its laps";
    EXPECT_EQ(log.count("RaceTrack: Bo"), 1u);
    EXPECT_EQ(log.count(" Bo=("), placesBefore);
}

// Another computer's finish that comes after a later one of this computer's (its round trip and resends):
// the places follow the race times, not the order the finishes came in, and the log says who moved.
TEST_F(RaceTrackManagerTest, AFinishReportedLateButEarlierInRaceTimeTakesThePlaceAhead) {
    LogCapture log;
    race_->setNumLaps(2);
    ref_ptr<Driver> own = observe(false, 1, 0);
    ref_ptr<Driver> remote = observe(false, 2, 0, GamePlayerDescription::CT_NETWORK);
    own->getEditablePlayerDesc().player_name = "Host";
    remote->getEditablePlayerDesc().player_name = "Guest";
    race_->startRace(TimeStamp{now_});
    step(*own, -0.3f, now_);
    drive(*own, 0.5f, 16.5f);
    ASSERT_TRUE(counter(0).finished_);
    const double ownTime = counter(0).finish_time_;
    char line[128];
    std::snprintf(line, sizeof line, "RaceTrack: Host finished 2 laps in %.2f s, place 1", ownTime);
    ASSERT_TRUE(log.has({line}));
    EXPECT_EQ(own->getFinishRank(), 1u);
    PlayerCrossedFinishLine m(Driver::describe(2, 0, GamePlayerDescription::CT_NETWORK), ownTime - 1.12);
    m.setSenderPeer(2);
    race_->onNetworkMessage(&m);
    step(*own, 17.0f, now_ + 1.0);
    EXPECT_EQ(race_->getRacePositionOfVehiclePlayer(remote.get()), 1);
    EXPECT_EQ(race_->getRacePositionOfVehiclePlayer(own.get()), 2);
    EXPECT_EQ(remote->getFinishRank(), 1u);
    EXPECT_EQ(own->getFinishRank(), 2u) << "the results show the place by the times";
    std::snprintf(line, sizeof line, "RaceTrack: Guest finished 2 laps in %.2f s, place 1", ownTime - 1.12);
    EXPECT_TRUE(log.has({line}));
    std::snprintf(line, sizeof line, "RaceTrack: Host finished in %.2f s, now place 2 by the finish times", ownTime);
    EXPECT_TRUE(log.has({line}));
    // Said once: the frames after it log no more moves.
    step(*own, 17.5f, now_ + 1.0);
    EXPECT_EQ(log.count("now place"), 1u);
}

// Two computers with the same two finishes, counted in opposite orders and at the same race time: both give the
// same places, whatever the order each came in, and no two finishers share one.
TEST(RaceTrackManagerPlaces, FinishersAtTheSameRaceTimeTakeTheSamePlacesOnEveryComputer) {
    struct Car {
        uint64_t guid;
        uint32_t index;
    };
    const std::vector<Car> cars = {{5, 1}, {5, 0}, {3, 2}};
    std::vector<std::vector<int>> placesSeen;
    for (bool reversed : {false, true}) {
        MessageEngine messages;
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        race_test::buildRing(*race, kRaceTrackManagerGates);
        std::vector<Car> order = cars;
        if (reversed) std::reverse(order.begin(), order.end());
        std::vector<ref_ptr<Driver>> drivers;
        for (const Car& car : order) {
            drivers.emplace_back(
                new Driver(kRaceTrackManagerGates, car.guid, car.index, GamePlayerDescription::CT_NETWORK));
            race->observeVehicleGameplayer(drivers.back(), false, false);
        }
        for (const Car& car : order) {
            PlayerCrossedFinishLine m(Driver::describe(car.guid, car.index, GamePlayerDescription::CT_NETWORK), 61.25);
            m.setSenderPeer(car.guid);
            race->onNetworkMessage(&m);
        }
        std::vector<int> places;
        for (const Car& car : cars) {
            for (const ref_ptr<Driver>& d : drivers)
                if (d->getPlayerID().guid_ == car.guid && d->getPlayerID().index_ == car.index)
                    places.push_back(race->getRacePositionOfVehiclePlayer(d.get()));
        }
        placesSeen.push_back(places);
    }
    EXPECT_EQ(placesSeen[0], placesSeen[1]);
    EXPECT_EQ(placesSeen[0], (std::vector<int>{3, 2, 1}));
}

// The time-out's "did not finish" is the car's result: crossing the line after it is no finish, neither
// here nor for the peers (no second finish goes out), and its place stays the last.
TEST_F(RaceTrackManagerTest, ACarTheTimeOutEndedDoesNotFinishWhenItCrossesTheLineAfterwards) {
    LogCapture log;
    race_->setNumLaps(1);
    ref_ptr<Driver> late = observe();
    late->getEditablePlayerDesc().player_name = "Bo";
    race_->startRace(TimeStamp{now_});
    step(*late, -0.3f, now_);
    drive(*late, 0.5f, 6.5f);
    race_->dnfEndRaceForDriver(late.get());
    ASSERT_EQ(log_.finished_.size(), 1u);
    EXPECT_EQ(log_.finished_[0].didNotFinish, 1);
    drive(*late, 7.0f, 9.0f);
    EXPECT_FALSE(counter(0).finished_);
    EXPECT_EQ(counter(0).finish_time_, DBL_MAX);
    EXPECT_EQ(late->getFinishTime(), DBL_MAX);
    EXPECT_EQ(late->getFinishRank(), TarviskRaceTrackManager::kDidNotFinishRanking);
    EXPECT_EQ(log_.finished_.size(), 1u) << "no finish after the time-out's";
    EXPECT_EQ(log.count("RaceTrack: Bo finished"), 0u);
}

TEST_F(RaceTrackManagerTest, TheStartGateOnceAndEachCountedCarsPlaceEveryRaceFrameAreLogged) {
    LogCapture log;
    ref_ptr<Driver> a = observe(), b = observe(), gone = observe();
    a->getEditablePlayerDesc().player_name = "Ada";
    b->getEditablePlayerDesc().player_name = "Bo";
    gone->getEditablePlayerDesc().player_name = "Cy";
    b->dropCar();
    step(*a, 0.0f, now_);
    EXPECT_EQ(log.count("RaceTrack: cars at"), 0u) << "nothing before the start";
    race_->startRace(TimeStamp{now_});
    gone->getEditablePlayerDesc().online_state = GamePlayerDescription::OS_LEFT_GAME;
    step(*a, 0.5f, now_ + 0.5);
    // A frame's places carry the race time the frame starts with, as its laps do.
    const double frameStart = race_->getTotalRaceTime();
    step(*a, 1.0f, now_ + 0.5);
    std::vector<Point3D> first, second;
    race_->getGatePoints(first, second);
    char gate[160];
    std::snprintf(gate, sizeof gate, "RaceTrack: start gate from (%.3f, %.3f) to (%.3f, %.3f)", first[0].x, first[0].z,
                  second[0].x, second[0].z);
    EXPECT_TRUE(log.has({gate}));
    EXPECT_EQ(log.count("RaceTrack: start gate"), 1u);
    const Point3D at = a->getRaceChassisPose().getTrans();
    char place[96];
    std::snprintf(place, sizeof place, " Ada=(%.3f, %.3f)", at.x, at.z);
    char time[64];
    std::snprintf(time, sizeof time, "RaceTrack: cars at %.3f s:", frameStart);
    EXPECT_TRUE(log.has({time, place}));
    // One line a frame; a car without its vehicle and one whose player left are not in it.
    EXPECT_EQ(log.count("RaceTrack: cars at"), 2u);
    EXPECT_EQ(log.count("Bo="), 0u);
    EXPECT_EQ(log.count("Cy="), 0u);
    // A new race logs its start gate again.
    race_->startRace(TimeStamp{now_});
    step(*a, 1.5f, now_ + 0.5);
    EXPECT_EQ(log.count("RaceTrack: start gate"), 2u);
}

// An engine on a counter the test moves, its timers started; as the game runs it, the frame time in whole
// physics substeps, at most the longest step.
GameEngine* startThreadedEngine(long long& ticks) {
    platform::setPerformanceCounterSource([&ticks] { return ticks; });
    GameEngine* engine = GameEngine::createInstance();
    if (!engine) return nullptr;
    engine->getPhysicEngine()->setThreadedSimulation(true);
    engine->UpdateGameTimers();
    return engine;
}

// The same lap at 60, 30, 10 and 4 frames a second, on the engine's own clock: the car goes round at one gate
// per second of the time the frames simulate. Frames of 250 ms are cut to the engine's longest step, so the
// machine's clock (which hardly moves while the test runs) would time the laps wrongly at every rate.
TEST(RaceTrackManagerClock, ALapTakesTheSameGameTimeAtEveryFrameRate) {
    const double frameMs[] = {1000.0 / 60.0, 1000.0 / 30.0, 100.0, 250.0};
    std::vector<float> laps;
    for (const double ms : frameMs) {
        long long ticks = 1'000'000'000LL;
        GameEngine* engine = startThreadedEngine(ticks);
        ASSERT_NE(engine, nullptr);
        {
            ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
            race_test::buildRing(*race, kRaceTrackManagerGates);
            race->setNumLaps(1);
            ref_ptr<Driver> d(new Driver(kRaceTrackManagerGates));
            float u = -0.3f;
            d->at(u);
            race->observeVehicleGameplayer(d, false, false);
            race->startRace(engine->getCurrentTimeReliable());
            for (int frame = 0; frame < 10000 && race->getRaceCounters()[0].lap_times_.empty(); ++frame) {
                ticks += static_cast<long long>(ms * 1e6);
                engine->UpdateGameTimers();
                u += engine->getCurrentFrameTime() * 0.001f;
                d->at(u);
                race->frameMove();
            }
            ASSERT_EQ(race->getRaceCounters()[0].lap_times_.size(), 1u) << ms << " ms frames";
            laps.push_back(race->getRaceCounters()[0].lap_times_[0]);
        }
        GameEngine::deleteInstance();
        platform::setPerformanceCounterSource({});
    }
    for (size_t i = 0; i < laps.size(); ++i) {
        EXPECT_NEAR(laps[i], 8.0f, 0.4f) << frameMs[i] << " ms frames: eight gates at one a second";
        EXPECT_NEAR(laps[i], laps[0], 0.05f * laps[0]) << frameMs[i] << " ms frames against 60 a second";
    }
}

// Another computer turns this one's game clock into race times with the logged shift; long frames, cut to the
// longest step, hold the game clock back and the shift still holds.
TEST(RaceTrackManagerClock, TheLoggedShiftTurnsTheGameClockIntoRaceTime) {
    long long ticks = 1'000'000'000LL;
    GameEngine* engine = startThreadedEngine(ticks);
    ASSERT_NE(engine, nullptr);
    {
        LogCapture log;
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        race_test::buildRing(*race, kRaceTrackManagerGates);
        ref_ptr<Driver> d(new Driver(kRaceTrackManagerGates));
        d->at(-0.3f);
        race->observeVehicleGameplayer(d, false, false);
        race->startRace(TimeStamp{engine->getCurrentTimeReliable().seconds + 0.5});
        std::vector<std::string> lines = log.texts();
        const auto clock = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("RaceTrack: race time is game time less ") != std::string::npos;
        });
        ASSERT_NE(clock, lines.end());
        const double shift = std::stod(clock->substr(clock->find("less ") + 5));
        for (int frame = 0; frame < 40; ++frame) {
            ticks += frame % 4 == 0 ? 400'000'000LL : 20'000'000LL;
            engine->UpdateGameTimers();
            race->frameMove();
            EXPECT_NEAR(race->getTotalRaceTime(), engine->getCurrentFrameTimeSum() * 0.001 - shift, 1e-3) << frame;
        }
        EXPECT_GT(race->getTotalRaceTime(), 0.0) << "past the start";
    }
    GameEngine::deleteInstance();
    platform::setPerformanceCounterSource({});
}

// A game at half of real speed (frames of 250 ms, each cut to the engine's longest step): the time-out and the
// way back are counted on the one race clock, so a car that crosses the line 17 s of race time after the first
// finish still finishes, one that never gets there is ended by the time-out at 20 s, and the way back falls due
// at 30 s of that clock, after both. Counted on the wall clock the way back came 30 s after the first finish,
// 15 s of this game's race time, and ended the second car short of its line.
TEST(RaceTrackManagerClock, OnASlowComputerTheTimeOutStillComesBeforeTheWayBack) {
    // The stepped counter moves the reliable clock (the tick count) with the performance counter.
    platform::setPerformanceCounterStep(250'000);
    GameEngine* engine = GameEngine::createInstance();
    ASSERT_NE(engine, nullptr);
    engine->getPhysicEngine()->setThreadedSimulation(true);
    engine->updateTime();
    {
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        race_test::buildRing(*race, kRaceTrackManagerGates);
        race->setNumLaps(1);
        // Gates a second of game time: the first lap in about 8 s, the second car's in about 25 s.
        const float speeds[] = {1.0f, 8.3f / 25.3f, 0.0f};
        std::vector<ref_ptr<Driver>> cars;
        std::vector<float> at;
        for (size_t i = 0; i < 3; ++i) {
            cars.emplace_back(new Driver(kRaceTrackManagerGates, 0, static_cast<uint32_t>(i)));
            at.push_back(-0.3f);
            cars.back()->at(at.back());
            race->observeVehicleGameplayer(cars.back(), false, false);
        }
        race->startRace(engine->getCurrentTimeReliable());
        double firstFinishWall = 0.0, dueRace = -1.0, dueWall = 0.0;
        std::vector<double> endedAt(3, -1.0);
        for (int frame = 0; frame < 2000 && dueRace < 0.0; ++frame) {
            platform::stepPerformanceCounter();
            engine->updateTime();
            for (size_t i = 0; i < cars.size(); ++i) {
                at[i] += speeds[i] * engine->getCurrentFrameTime() * 0.001f;
                cars[i]->at(at[i]);
            }
            race->frameMove();
            for (size_t i = 0; i < cars.size(); ++i) {
                if (endedAt[i] < 0.0 && cars[i]->getFinishTime() != 0.0) endedAt[i] = race->getTotalRaceTime();
            }
            const double wall = engine->getCurrentTimeReliable().seconds;
            if (firstFinishWall == 0.0 && endedAt[0] >= 0.0) firstFinishWall = wall;
            if (race->getBackToLobbyTime().seconds <= wall) {
                dueRace = race->getTotalRaceTime();
                dueWall = wall;
            }
        }
        const double rate = engine->getCurrentFrameTime() / 250.0;
        ASSERT_LT(rate, 0.6) << "the frames are cut: the game runs at about half of real speed";
        ASSERT_GE(dueRace, 0.0) << "the way back fell due";
        ASSERT_GT(endedAt[0], 0.0);
        const double first = race->getBestRaceTime();
        EXPECT_EQ(race->getRaceCounters()[0].finish_time_, first);
        // The second car finished at about 25 s, 17 s after the first: its finish, not a did-not-finish.
        EXPECT_TRUE(race->getRaceCounters()[1].finished_);
        EXPECT_NEAR(race->getRaceCounters()[1].finish_time_, first + 17.0, 1.0);
        // The third was ended by the time-out, 20 s after the first finish (within two frames), and only then.
        EXPECT_FALSE(race->getRaceCounters()[2].finished_);
        EXPECT_EQ(cars[2]->getFinishTime(), DBL_MAX);
        EXPECT_NEAR(endedAt[2], first + TarviskRaceTrackManager::kRaceTimeout, 0.3);
        // The way back came 30 s of race time after the first finish (within two frames), about 60 s of the wall
        // clock here.
        EXPECT_NEAR(dueRace, first + TarviskRaceTrackManager::kBackToLobbyDelay, 0.3);
        EXPECT_GT(dueWall - firstFinishWall, 50.0);
    }
    GameEngine::deleteInstance();
    platform::setPerformanceCounterStep(0);
}

}  // namespace
