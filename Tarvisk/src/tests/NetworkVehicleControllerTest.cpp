#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Vehicle/VehiclePhysicModel.h"
#include "KestruneCarTestSupport.h"
#include "PlacedPowerupSupport.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/players/NetworkVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "TestSupport/LogCapture.h"

namespace {

using kestrune_car_test::CarFixture;

constexpr uint64_t kNetworkVehicleControllerLocal = 1;
constexpr uint64_t kNetworkVehicleControllerOwner = 2;   // the remote driver's own peer
constexpr uint64_t kNetworkVehicleControllerForger = 3;  // another connected peer

class NetworkVehicleControllerTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        local_ = std::make_unique<NetworkEntity>(&transport_, kNetworkVehicleControllerLocal);
        owner_ = std::make_unique<NetworkEntity>(&transport_, kNetworkVehicleControllerOwner);
        forger_ = std::make_unique<NetworkEntity>(&transport_, kNetworkVehicleControllerForger);
        ASSERT_EQ(NetworkEntity::getInstance(), local_.get());
        controllers_ = new PlayerControllerManager();
        // This computer's reliable clock (the tick count) moves only when a test moves it (frame).
        platform::setPerformanceCounterStep(1000);
        engine_->updateTime();
    }
    void TearDown() override {
        platform::setPerformanceCounterStep(0);
        controllers_ = ref_ptr<PlayerControllerManager>();
        forger_.reset();
        owner_.reset();
        local_.reset();
        CarFixture::TearDown();
    }
    // A driver of that controller kind whose id belongs to the owner peer, registered with the network controller.
    KestruneVehiclePlayer* remoteDriver(
        GamePlayerDescription::ControllerType kind = GamePlayerDescription::CT_NETWORK) {
        EXPECT_NE(car("vehicle/plain.vehicle", kind), nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->getEditablePlayerDesc().player_id.guid_ = kNetworkVehicleControllerOwner;
        d->getEditablePlayerDesc().player_id.index_ = uint32_t(drivers_.size());
        controllers_->createNetworkVehicleController(ref_ptr<GamePlayer>(d));
        return d;
    }
    ref_ptr<NetworkVehicleController> controller() { return controllers_->findNetworkVehicleController(false); }
    // A frame of ms on the game clock while this computer's reliable clock moves on wallMs whole milliseconds.
    void frame(double ms, int wallMs) {
        for (int i = 0; i < wallMs; ++i) platform::stepPerformanceCounter();
        ticks_ += static_cast<long long>(ms * 1e6);
        engine_->updateTime();
    }
    // An update of the driver at a position moving at a velocity, stamped as sent ageSeconds ago
    // with the sender's frame-time sum ahead of ours by the lead.
    VehicleUpdatePayload state(const KestruneVehiclePlayer* d, const Point3D& at, const Point3D& velocity,
                               double ageSeconds, double leadMs) {
        VehicleUpdatePayload data;
        data.pose.setTrans(at);
        data.linear_velocity = velocity;
        data.health = 80.0f;
        data.motor = 0.5f;
        data.player_id = d->getPlayerID();
        data.time_stamp = engine_->getCurrentTimeReliable().seconds - ageSeconds;
        data.frame_time_sum = engine_->getCurrentFrameTimeSum() + leadMs;
        return data;
    }
    void deliver(NetworkMessage& message, uint64_t from) {
        message.setSenderPeer(from);
        controller()->onNetworkMessage(&message);
    }
    void deliver(const VehicleUpdatePayload& data, uint64_t from = kNetworkVehicleControllerOwner) {
        VehicleUpdateMessage message(data);
        deliver(message, from);
    }
    Point3D carAt(const KestruneVehiclePlayer* d) { return d->getCar()->getPhysicModel()->getActorPose().getTrans(); }
    // Car updates sent by the owner through the transport over a link of 100 ms each way, both on the clock read
    // from nowMs; our connection to the owner (none where the update message would not register).
    ref_ptr<NetworkConnection> delayedLink(int64_t& nowMs) {
        if (!local_->registerMessageType(new VehicleUpdateMessage(), true)) return ref_ptr<NetworkConnection>();
        transport_.setClock([&nowMs] { return nowMs; });
        owner_->setClock([&nowMs] { return nowMs; });
        LoopbackTransport::LinkConditions link;
        link.delay_ms = 100;
        transport_.setLinkConditions(link);
        return local_->getConnectionFromGUID(kNetworkVehicleControllerOwner);
    }

    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> local_, owner_, forger_;
    ref_ptr<PlayerControllerManager> controllers_;
};

void networkVehicleControllerExpectAt(const Point3D& got, const Point3D& want, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

}  // namespace

TEST_F(NetworkVehicleControllerTest, OnlyTheDriversOwnPeerMovesAndResetsANetworkDriversCar) {
    KestruneVehiclePlayer* remote = remoteDriver();
    KestruneVehiclePlayer* human = remoteDriver(GamePlayerDescription::CT_HUMAN);  // same peer id, but ours
    const Point3D start = carAt(remote);
    const Point3D humanStart = carAt(human);
    LogCapture log;
    deliver(state(remote, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0), kNetworkVehicleControllerForger);
    networkVehicleControllerExpectAt(carAt(remote), start);
    EXPECT_EQ(log.count("a car message from peer " + std::to_string(kNetworkVehicleControllerForger) +
                        " names a player of computer " + std::to_string(kNetworkVehicleControllerOwner) + "; refused"),
              1u);
    deliver(state(human, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0), kNetworkVehicleControllerOwner);
    networkVehicleControllerExpectAt(carAt(human), humanStart);

    matrix_t pose;
    pose.setTrans(Point3D(-20, 1, 5));
    VehicleResetMessage forgedReset(remote->getPlayerID(), pose, false);
    deliver(forgedReset, kNetworkVehicleControllerForger);
    networkVehicleControllerExpectAt(carAt(remote), start);
    EXPECT_EQ(
        log.count("a car message from peer " + std::to_string(kNetworkVehicleControllerForger) + " names a player"),
        2u);
    VehicleResetMessage reset(remote->getPlayerID(), pose, false);
    deliver(reset, kNetworkVehicleControllerOwner);
    networkVehicleControllerExpectAt(carAt(remote), Point3D(-20, 1, 5));

    deliver(state(remote, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0), kNetworkVehicleControllerOwner);
    networkVehicleControllerExpectAt(carAt(remote), Point3D(30, 1, 0));
    EXPECT_EQ(remote->getCar()->getHealth(), 80.0f);
    EXPECT_EQ(remote->getCar()->getPhysicModel()->getMotorInput(), 0.5f);
}

TEST_F(NetworkVehicleControllerTest, UpdatesWithValuesNoCarCanHaveAreDroppedWhole) {
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D start = carAt(remote);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        void (*spoil)(VehicleUpdatePayload&, float, float);
    } cases[] = {
        {"pose", [](VehicleUpdatePayload& d, float n, float) { d.pose.m[13] = n; }},
        {"velocity", [](VehicleUpdatePayload& d, float, float i) { d.linear_velocity.x = i; }},
        {"spin", [](VehicleUpdatePayload& d, float n, float) { d.angular_velocity.z = n; }},
        {"health", [](VehicleUpdatePayload& d, float n, float) { d.health = n; }},
        {"motor", [](VehicleUpdatePayload& d, float, float) { d.motor = 7.0f; }},
        {"steer", [](VehicleUpdatePayload& d, float, float) { d.steer = -1.5f; }},
        {"handbrake", [](VehicleUpdatePayload& d, float n, float) { d.handbrake = n; }},
        {"race progress", [](VehicleUpdatePayload& d, float, float i) { d.race_progress = i; }},
    };
    for (const Case& c : cases) {
        VehicleUpdatePayload data = state(remote, Point3D(30, 1, 0), Point3D(1, 0, 0), 0.0, 0.0);
        c.spoil(data, nan, inf);
        deliver(data);
        networkVehicleControllerExpectAt(carAt(remote), start);
        EXPECT_EQ(controller()->getReceivedState(remote->getPlayerID()), nullptr) << c.what;
    }
    VehicleResetMessage reset(remote->getPlayerID(), matrix_t(), false);
    reset.pose.m[12] = inf;
    deliver(reset, kNetworkVehicleControllerOwner);
    networkVehicleControllerExpectAt(carAt(remote), start);
    // From a computer that does not drive the car, the values are refused first, without looking further.
    LogCapture log;
    VehicleUpdatePayload wild = state(remote, Point3D(30, 1, 0), Point3D(1, 0, 0), 0.0, 0.0);
    wild.pose.m[12] = nan;
    deliver(wild, kNetworkVehicleControllerForger);
    EXPECT_EQ(log.count("a car update with values no car can have is dropped"), 1u);
    EXPECT_EQ(log.count("names a player of computer"), 0u);
    networkVehicleControllerExpectAt(carAt(remote), start);
}

TEST_F(NetworkVehicleControllerTest, AReversingCarsUpdateIsTakenAndAMotorPastFullIsDropped) {
    // A car backing up holds a negative motor input (a human's brake held at a stand, an AI car backing out).
    struct Case {
        float motor;
        bool taken;
    } cases[] = {{-1.0f, true}, {-0.25f, true}, {1.0f, true}, {-1.5f, false}, {1.5f, false}};
    for (const Case& c : cases) {
        KestruneVehiclePlayer* remote = remoteDriver();
        LogCapture log;
        VehicleUpdatePayload data = state(remote, Point3D(30, 1, 0), Point3D(-1, 0, 0), 0.0, 0.0);
        data.motor = c.motor;
        deliver(data);
        EXPECT_EQ(controller()->getReceivedState(remote->getPlayerID()) != nullptr, c.taken) << c.motor;
        if (!c.taken) continue;
        // (A refusal's line may wait for the refusal log's next second, so only the taken ones look at it.)
        EXPECT_EQ(log.count("a car update with values no car can have is dropped"), 0u) << c.motor;
        EXPECT_EQ(remote->getCar()->getPhysicModel()->getMotorInput(), c.motor);
    }
}

TEST_F(NetworkVehicleControllerTest, TheFirstUpdateIsUncorrectedAndAnOlderOneIsDropped) {
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D v(10, 0, 0);
    deliver(state(remote, Point3D(0, 1, 0), v, 0.1, 500.0));
    networkVehicleControllerExpectAt(carAt(remote), Point3D(0, 1, 0));
    const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
    ASSERT_NE(record, nullptr);
    EXPECT_NEAR(record->offset, -100.0, 1e-6);
    EXPECT_NEAR(record->lag, 0.1, 1e-6) << "the first measured age starts the settled age";
    // Sent earlier than the one applied: dropped.
    deliver(state(remote, Point3D(5, 1, 0), v, 0.1, 400.0));
    networkVehicleControllerExpectAt(carAt(remote), Point3D(0, 1, 0));
}

TEST_F(NetworkVehicleControllerTest, ADuplicatedOrOvertakenUpdateIsDroppedAndALaterOneApplied) {
    struct Case {
        const char* what;
        double leadMs;
        bool applied;
    };
    const Case cases[] = {{"the same update again", 500.0, false},
                          {"one sent before the applied one", 499.0, false},
                          {"one sent after it", 501.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestruneVehiclePlayer* remote = remoteDriver();
        const Point3D v(0, 0, 0);
        deliver(state(remote, Point3D(0, 1, 0), v, 0.1, 500.0));
        const double lag = controller()->getReceivedState(remote->getPlayerID())->lag;
        deliver(state(remote, Point3D(7, 1, 0), v, 0.1, c.leadMs));
        networkVehicleControllerExpectAt(carAt(remote), c.applied ? Point3D(7, 1, 0) : Point3D(0, 1, 0));
        const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
        EXPECT_NEAR(record->time, engine_->getCurrentFrameTimeSum() + (c.applied ? c.leadMs : 500.0), 1e-9);
        // A dropped update leaves the measured lag alone too.
        if (!c.applied) {
            EXPECT_EQ(record->lag, lag);
        }
    }
}

TEST_F(NetworkVehicleControllerTest, AnUpdateOnTheTimingIsMovedOnByItsLagAndAJumpRestartsTheTiming) {
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D v(10, 0, 0);
    deliver(state(remote, Point3D(0, 1, 0), v, 0.1, 500.0));
    advance(30.0);
    // 30 ms later on both sides: on the timing, so moved by v times the smoothed lag (the two ages alike).
    deliver(state(remote, Point3D(0.3f, 1, 0), v, 0.1, 500.0));
    const double lag = 0.1;
    networkVehicleControllerExpectAt(carAt(remote), Point3D(0.3f + 10.0f * float(lag), 1, 0));
    // Stamped 600 ms before the smoothed timing has it: applied as sent, the offset starts again from it.
    advance(30.0);
    deliver(state(remote, Point3D(0.6f, 1, 0), v, 0.7, 530.0));
    networkVehicleControllerExpectAt(carAt(remote), Point3D(0.6f, 1, 0));
    EXPECT_NEAR(controller()->getReceivedState(remote->getPlayerID())->offset, -700.0, 1e-6);
}

// The sender's frame-time sum runs apart from ours whenever either computer's frames are cut to the longest step
// (a busy machine): that is no lateness of its updates, which their stamps tell. A late stamp is. What the age
// moves the car on by is the sender's game time in it: its frame-time sum against its stamps, followed with the
// time constant kRateSeconds of its stamps.
TEST_F(NetworkVehicleControllerTest, AnUpdateIsTimedByItsStampNotByTheFrameTimeSums) {
    struct Case {
        const char* what;
        double ourFrameMs;     // how far our frame-time sum moves in each 30 ms of the last half second
        double senderFrameMs;  // and the sender's
        double age;            // of the last update, seconds; the others are 0.1 s old
        double late;           // how much later than the settled timing it is put, seconds
        double rate;           // the sender's game seconds per second of its stamps, as followed
    };
    const double tau = NetworkVehicleController::kRateSeconds;
    const Case cases[] = {// 15 stretches of 30 ms on its stamps in which its game ran 1 ms each.
                          {"the sender's frames were cut by 400 ms", 30.0, 1.0, 0.1, 0.0,
                           1.0 / 30.0 + (1.0 - 1.0 / 30.0) * std::exp(-15 * 0.03 / tau)},
                          {"ours were cut by 400 ms", 1.0, 30.0, 0.1, 0.0, 1.0},
                          // Stamped before the update before it: no stretch to follow.
                          {"its stamp is 250 ms late", 30.0, 30.0, 0.35, 0.25, 1.0},
                          // Its last 30 ms of game time took 70 ms of its stamps.
                          {"its stamp is 40 ms early", 30.0, 30.0, 0.06, -0.04,
                           1.0 - (1.0 - 30.0 / 70.0) * (1.0 - std::exp(-0.07 / tau))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestruneVehiclePlayer* remote = remoteDriver();
        const Point3D v(10, 0, 0);
        double senderSum = engine_->getCurrentFrameTimeSum() + 500.0;
        // A second of updates 30 ms apart on both computers' clocks, then half a second in which the frames of
        // one of them are cut.
        for (int i = 0; i < 48; ++i) {
            const bool cut = i >= 34;
            frame(cut ? c.ourFrameMs : 30.0, 30);
            senderSum += cut ? c.senderFrameMs : 30.0;
            VehicleUpdatePayload data = state(remote, Point3D(0.3f * float(i), 1, 0), v, 0.1, 0.0);
            data.frame_time_sum = senderSum;
            deliver(data);
        }
        frame(c.ourFrameMs, 30);
        VehicleUpdatePayload last = state(remote, Point3D(20, 1, 0), v, c.age, 0.0);
        last.frame_time_sum = senderSum + c.senderFrameMs;
        deliver(last);
        const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->time, last.frame_time_sum);
        EXPECT_NEAR(record->rate, c.rate, 1e-9);
        networkVehicleControllerExpectAt(carAt(remote),
                                         Point3D(20.0f + 10.0f * float((c.late + record->lag) * c.rate), 1, 0), 1e-3f);
    }
}

// The line another computer's log is compared with: where the update had the car and when on its owner's clock,
// and where it was put for which moment.
std::string putLine(const KestruneVehiclePlayer* d, const Point3D& sent, double sentSeconds, const Point3D& put,
                    double putSeconds, double stamp, double putAt) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "NetworkVehicleController: %s sent at (%.3f, %.3f) for its computer's game time %.4f s, put at "
                  "(%.3f, %.3f) for %.4f s (stamped %.4f s, put %.4f s)",
                  d->getPlayerName(), static_cast<double>(sent.x), static_cast<double>(sent.z), sentSeconds,
                  static_cast<double>(put.x), static_cast<double>(put.z), putSeconds, stamp, putAt);
    return line;
}

TEST_F(NetworkVehicleControllerTest, APutCarIsLoggedOnceASecondWithTheMomentOfItsOwnersClockItStandsFor) {
    LogCapture log;
    KestruneVehiclePlayer* remote = remoteDriver();
    remote->getEditablePlayerDesc().player_name = "Ada";
    const Point3D v(10, 0, 0);
    // The first update is put as sent: it stands for the sender's frame-time sum.
    VehicleUpdatePayload first = state(remote, Point3D(2, 1, 3), v, 0.1, 500.0);
    deliver(first);
    const double now = engine_->getCurrentTimeReliable().seconds;
    EXPECT_TRUE(log.has({putLine(remote, Point3D(2, 1, 3), first.frame_time_sum * 0.001, Point3D(2, 1, 3),
                                 first.frame_time_sum * 0.001, now - 0.1, now)}));
    // More updates within the same second of this computer's clock are put, not logged.
    advance(30.0);
    deliver(state(remote, Point3D(2.3f, 1, 3), v, 0.1, 500.0));
    EXPECT_EQ(log.count(" put at "), 1u);
    // A second on: moved on by its smoothed lag, which the logged moment counts too.
    for (int i = 0; i < 11; ++i) {
        frame(100.0, 100);
    }
    VehicleUpdatePayload later = state(remote, Point3D(12.3f, 1, 3), v, 0.1, 500.0);
    deliver(later);
    const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->lag, 0.0);
    EXPECT_NEAR(record->shown_for, later.frame_time_sum * 0.001 + record->lag, 1e-9);
    const double later_now = engine_->getCurrentTimeReliable().seconds;
    EXPECT_NEAR(record->put_at, later_now, 1e-9);
    EXPECT_TRUE(log.has({putLine(remote, Point3D(12.3f, 1, 3), later.frame_time_sum * 0.001, carAt(remote),
                                 record->shown_for, later_now - 0.1, later_now)}));
    EXPECT_EQ(log.count(" put at "), 2u);
}

TEST_F(NetworkVehicleControllerTest, TheAgeOfAnUpdateCountsBetweenNoneAndATenthOfASecondTwice) {
    KestruneVehiclePlayer* remote = remoteDriver();
    struct Case {
        double age;
        double sample;
    } cases[] = {{3.0, NetworkVehicleController::kMaxLagSeconds}, {-1.0, 0.0}, {0.15, 0.15}, {0.3, 0.3}};
    double lag = 0.0;
    double lead = 0.0;
    for (const Case& c : cases) {
        // The first age is taken whole, the later ones settle into it.
        lag = lead == 0.0 ? c.sample : lag * 0.95 + c.sample * 0.05;
        lead += 10.0;
        deliver(state(remote, Point3D(0, 1, 0), Point3D(0, 0, 0), c.age, lead));
        EXPECT_NEAR(controller()->getReceivedState(remote->getPlayerID())->lag, lag, 1e-9) << c.age;
    }
}

// The silence is counted on the race's clock, the game time in which the car drives on here with its last inputs:
// at real speed, at short frames and at a fifth of real speed (two loaded games, a frame lasting 625 ms of the wall
// clock and simulating 125 ms). On the wall clock the last braked a car heard of every other frame (1.25 s apart)
// for as long as it went on, so it braked and was put back a car length ahead at every update.
TEST_F(NetworkVehicleControllerTest, ACarWhosePeerFallsSilentBrakesInsteadOfDrivingOnWithItsLastInputs) {
    struct Case {
        const char* what;
        double gameMs;  // a frame's game time
        int wallMs;     // and its length on the wall clock
    } cases[] = {{"at real speed", 40.0, 40}, {"at short frames", 5.0, 5}, {"at a fifth of real speed", 125.0, 625}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        KestruneVehiclePlayer* remote = remoteDriver();
        // Named apart from the cars of the cases before, which the controller still holds.
        remote->getEditablePlayerDesc().player_name = std::string("Silent") + std::to_string(&c - cases);
        const std::string braked = "no update of " + remote->getPlayerDesc().player_name + " for ";
        auto heard = [&](float motor) {
            VehicleUpdatePayload data = state(remote, Point3D(0, 1, 0), Point3D(20, 0, 0), 0.0, 10.0);
            data.motor = motor;
            data.steer = 0.4f;
            data.boost = true;
            deliver(data);
        };
        auto run = [&](int frames) {
            for (int i = 0; i < frames; ++i) {
                frame(c.gameMs, c.wallMs);
                controller()->update(float(c.gameMs));
            }
        };
        heard(1.0f);
        KestruneCar* car = remote->getCar().get();
        const int second = int(std::lround(1000.0 / c.gameMs));
        // Heard of every other frame for two seconds of the race, ten of the wall clock at a fifth of its speed:
        // the inputs stay as they came.
        for (int i = 0; i < second; ++i) {
            run(2);
            heard(1.0f);
            ASSERT_FLOAT_EQ(car->getMotorInput(), 1.0f) << "after " << i << " updates";
        }
        // Nothing for a frame short of a second of the race: still as they came.
        run(second - 1);
        EXPECT_FLOAT_EQ(car->getMotorInput(), 1.0f);
        EXPECT_FLOAT_EQ(car->getSteerInput(), 0.4f);
        EXPECT_EQ(log.count(braked), 0u);
        // A second with nothing: the car brakes, steers straight and boosts no longer, once.
        run(1);
        EXPECT_FLOAT_EQ(car->getMotorInput(), 0.0f);
        EXPECT_FLOAT_EQ(car->getBrakeInput(), 1.0f);
        EXPECT_FLOAT_EQ(car->getSteerInput(), 0.0f);
        run(3);
        EXPECT_EQ(log.count(braked), 1u);
        // Heard again, it drives as its peer says.
        heard(0.8f);
        EXPECT_FLOAT_EQ(car->getMotorInput(), 0.8f);
        EXPECT_FLOAT_EQ(car->getBrakeInput(), 0.0f);
        EXPECT_TRUE(log.has({remote->getPlayerDesc().player_name + " is heard again"}));
    }
}

// The settled age starts from the first age measured, so the first updates of a race are put as far on as the
// later ones. Started from 0 it took some 45 updates (three seconds) to come within a tenth of the age: at 20 m/s
// and 0.3 s old, the second update was put 5.4 m short and the twentieth 2.2 m.
TEST_F(NetworkVehicleControllerTest, TheFirstUpdatesOfARaceAreMovedOnByTheirWholeAge) {
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D v(20, 0, 0);
    const double age = 0.3;
    float x = 0.0f;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        deliver(state(remote, Point3D(x, 1, 0), v, age, 500.0));
        // The first is put as sent; every later one where its owner has it now, at its age on.
        const float want = i == 0 ? x : x + 20.0f * float(age);
        EXPECT_NEAR(carAt(remote).x, want, 0.01f);
        frame(1000.0 / 30.0, 33);
        x += 20.0f / 30.0f;
    }
    EXPECT_NEAR(controller()->getReceivedState(remote->getPlayerID())->lag, age, 1e-3);
}

TEST(NetworkRaceProgress, AReportedProgressSplitsIntoWholeLapsAndTheRest) {
    struct Case {
        float progress;
        int laps;
        float fraction;
    } cases[] = {{3.25f, 3, 0.25f}, {0.0f, 0, 0.0f}, {2.0f, 2, 0.0f}, {-0.5f, -1, 0.5f}};
    for (const Case& c : cases) {
        int laps = 99;
        float fraction = 99.0f;
        NetworkVehicleController::splitRaceProgress(c.progress, laps, fraction);
        EXPECT_EQ(laps, c.laps) << c.progress;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << c.progress;
    }
}

// Over a link of 100 ms each way, with both games at real speed and at a third of it (two loaded computers,
// their frames cut to the longest step): the car is put where its own computer has it now, moved on from its
// last update by the game time that computer ran in the update's age, not by the age itself.
TEST_F(NetworkVehicleControllerTest, OverADelayedLinkARemoteCarSitsWhereItIsNowNotWhereItWas) {
    int64_t nowMs = 0;
    ref_ptr<NetworkConnection> connection = delayedLink(nowMs);
    ASSERT_TRUE(connection);
    const Point3D v(12, 0, 3);
    const Point3D p0(-40, 1, 0);
    const double frameMs = 1000.0 / 60.0;
    struct Case {
        const char* what;
        int wallPerFrame[3];  // the wall milliseconds of three frames of 50 ms game time in all
    } cases[] = {{"at real speed", {17, 16, 17}}, {"at a third of it", {50, 50, 50}}};
    const double startWall = engine_->getCurrentTimeReliable().seconds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double rate = frameMs * 3.0 / (c.wallPerFrame[0] + c.wallPerFrame[1] + c.wallPerFrame[2]);
        // The owner drives at constant velocity on its game clock, which runs as ours does; both computers stamp
        // on the one reliable clock they share.
        KestruneVehiclePlayer* remote = remoteDriver();
        const double startSum = engine_->getCurrentFrameTimeSum();
        double gameSeconds = 0.0;
        for (int i = 0; i < 240; ++i) {
            VehicleUpdatePayload data;
            data.pose.setTrans(p0 + v * float(gameSeconds));
            data.linear_velocity = v;
            data.health = 100.0f;
            data.player_id = remote->getPlayerID();
            data.frame_time_sum = startSum + i * frameMs;
            data.time_stamp = engine_->getCurrentTimeReliable().seconds - startWall;
            owner_->sendMessage(VehicleUpdateMessage(data), 0, false, kNetworkVehicleControllerLocal, 0);
            frame(frameMs, c.wallPerFrame[i % 3]);
            gameSeconds = (engine_->getCurrentFrameTimeSum() - startSum) * 0.001;
            const double wallSeconds = engine_->getCurrentTimeReliable().seconds - startWall;
            nowMs = int64_t(std::lround(wallSeconds * 1000.0));
            // A settled clock exchange: the owner's clock minus our reliable time.
            connection->setGameTimerOffset(TimeStamp{wallSeconds - engine_->getCurrentTimeReliable().seconds});
            local_->FrameMove();
        }
        const Point3D truth = p0 + v * float(gameSeconds);
        const float oneFrame = v.mag() * float(frameMs * 0.001);
        const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
        ASSERT_NE(record, nullptr);
        EXPECT_NEAR(record->lag, 0.1, 0.02);
        EXPECT_NEAR(record->rate, rate, 0.05);
        EXPECT_LT((carAt(remote) - truth).mag(), oneFrame) << "moved on by the game time of the update's age";
        // The last update applied, as it was sent, trails by the delay's travel at the owner's game rate.
        const Point3D uncorrected = p0 + v * float((record->time - startSum) * 0.001);
        EXPECT_NEAR((uncorrected - truth).mag(), v.mag() * 0.1f * float(rate), oneFrame);
        EXPECT_GT((uncorrected - truth).mag(), oneFrame * 5.0f * float(rate));
    }
}

// Two games on a loaded machine at a fifth of real speed: each frame lasts 0.64 s of the owner's wall clock and
// 0.6 s of ours, and simulates 128 ms. The owner stamps each update with the start of the frame its pose was
// reached in and sends it late in the next; it crosses a 100 ms link and waits for our next frame to be read:
// 1.3 to 1.9 s old, and a frame's length apart from one update to the next. Put where the owner's car is at the
// moment we put it (its game clock between its stamps), within a few centimetres. With the bound of the link
// alone every age was cut to half a second and the car put 4 m behind (and where the ages spread more than half
// a second, the timing restarted and the car was put where it was sent).
TEST_F(NetworkVehicleControllerTest, AtLongFramesACarIsPutWhereItsOwnerHasItWhenPut) {
    int64_t nowMs = 0;
    ref_ptr<NetworkConnection> connection = delayedLink(nowMs);
    ASSERT_TRUE(connection);
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D v(18, 0, 6);
    const Point3D p0(-40, 1, 0);
    const int ownerFrameMs = 640, ourFrameMs = 600;
    const double gameFrameMs = 128.0;
    const double rate = gameFrameMs / ownerFrameMs;
    const double startWall = engine_->getCurrentTimeReliable().seconds;
    const double startSum = engine_->getCurrentFrameTimeSum();
    // The owner's clocks as its stamps give them: frame k starts at k * 0.64 s with its game clock at k * 128 ms.
    auto ownerPose = [&](double gameSeconds) { return p0 + v * float(gameSeconds); };
    int ownerFrame = 1;
    std::vector<double> errors;
    for (int ours = 1; ours <= 160; ++ours) {
        frame(gameFrameMs, ourFrameMs);
        const double wall = engine_->getCurrentTimeReliable().seconds - startWall;
        // Each owner frame sends late in it (at nine tenths) the pose the frame before reached.
        for (;; ++ownerFrame) {
            const double sentAt = (ownerFrame + 0.9) * ownerFrameMs * 0.001;
            if (sentAt > wall) break;
            nowMs = int64_t(std::lround(sentAt * 1000.0));
            const double stampGame = (ownerFrame - 1) * gameFrameMs * 0.001;
            VehicleUpdatePayload data;
            data.pose.setTrans(ownerPose(stampGame));
            data.linear_velocity = v;
            data.health = 100.0f;
            data.player_id = remote->getPlayerID();
            data.frame_time_sum = startSum + stampGame * 1000.0;
            data.time_stamp = (ownerFrame - 1) * ownerFrameMs * 0.001;
            owner_->sendMessage(VehicleUpdateMessage(data), 0, false, kNetworkVehicleControllerLocal, 0);
        }
        nowMs = int64_t(std::lround(wall * 1000.0));
        connection->setGameTimerOffset(TimeStamp{-startWall});
        const NetworkVehicleController::ReceivedState* before = controller()->getReceivedState(remote->getPlayerID());
        const double last = before ? before->time : -1.0;
        local_->FrameMove();
        const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
        if (ours > 100 && record && record->time != last) {
            // Where the owner had it now: its game clock runs at its rate from its stamps.
            errors.push_back((carAt(remote) - ownerPose(wall * rate)).mag());
        }
    }
    ASSERT_GE(errors.size(), 40u);
    const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
    EXPECT_NEAR(record->rate, rate, 0.01);
    EXPECT_GT(record->lag, 1.3) << "the whole age counts";
    // A frame of ours moves the car 2.4 m; put within a few centimetres of where its owner has it.
    EXPECT_LT(*std::max_element(errors.begin(), errors.end()), 0.1f * v.mag() * float(gameFrameMs * 0.001));
}

// At long frames one update 2.6 s old among updates 0.6 s old restarts the timing (our frame before it was short,
// so the bound was near): the next, 0.6 s old again, is within the bounds after our long frame and is moved on by
// its own age. With the settled age kept through the restart, it was moved by 0.6 s less the 2 s jump: behind
// where it was sent.
TEST_F(NetworkVehicleControllerTest, AfterALateUpdateRestartsTheTimingTheNextIsMovedOnByItsOwnAge) {
    KestruneVehiclePlayer* remote = remoteDriver();
    const Point3D v(20, 0, 0);
    float x = 0.0f;
    for (int i = 0; i < 80; ++i) {
        frame(128.0, 600);
        deliver(state(remote, Point3D(x, 1, 0), v, 0.6, 0.0));
        x += 2.56f;
    }
    const NetworkVehicleController::ReceivedState* record = controller()->getReceivedState(remote->getPlayerID());
    ASSERT_NE(record, nullptr);
    ASSERT_NEAR(record->lag, 0.6, 0.02);
    frame(128.0, 100);
    deliver(state(remote, Point3D(x, 1, 0), v, 2.6, 0.0));
    networkVehicleControllerExpectAt(carAt(remote), Point3D(x, 1, 0));  // restarted: put as sent
    x += 2.56f;
    frame(128.0, 1000);
    deliver(state(remote, Point3D(x, 1, 0), v, 0.6, 0.0));
    // By its age at the sender's rate (the late stamp slowed the rate as followed), within the twentieth of the
    // jump by which the age settles per update.
    const float rate = float(std::min(record->rate, 1.0));
    ASSERT_GT(rate, 0.01f);
    EXPECT_NEAR(carAt(remote).x, x + 20.0f * 0.6f * rate, 20.0f * 0.1f * rate + 0.01f);
    EXPECT_GT(carAt(remote).x, x + 20.0f * 0.3f * rate) << "moved on, not left where it was sent";
}

TEST_F(NetworkVehicleControllerTest, ACalloutReachesTheTeamsShooterOnlyFromTheDriversOwnPeerAndInRange) {
    KestruneVehiclePlayer* remote = remoteDriver();
    KestruneVehiclePlayer* human = remoteDriver(GamePlayerDescription::CT_HUMAN);  // same peer id, but ours
    KestruneTurretGamePlayer* mate = turretPlayer(50, remote->getTeam());
    struct Case {
        const char* what;
        const KestruneVehiclePlayer* from;
        uint64_t peer;
        int32_t callout;
        bool heard;
    } cases[] = {
        {"another peer", remote, kNetworkVehicleControllerForger, KestruneVehiclePlayer::DC_HELP, false},
        {"not a network driver", human, kNetworkVehicleControllerOwner, KestruneVehiclePlayer::DC_HELP, false},
        {"no such callout", remote, kNetworkVehicleControllerOwner, 4, false},
        {"negative callout", remote, kNetworkVehicleControllerOwner, -1, false},
        {"its own peer", remote, kNetworkVehicleControllerOwner, KestruneVehiclePlayer::DC_HELP, true},
    };
    for (const Case& c : cases) {
        CalloutMsgData data;
        data.player_id = c.from->getPlayerID();
        data.callout = c.callout;
        CalloutMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(mate->getTeamM8IssuedHelpRequestTime() > 0.0f, c.heard) << c.what;
    }
}

TEST_F(NetworkVehicleControllerTest, AResetFromThePeerRestoresAWreckAndALeavingPeerTakesItsCarsAway) {
    LogCapture log;
    KestruneVehiclePlayer* remote = remoteDriver();
    remote->getEditablePlayerDesc().player_name = "Ada";
    KestruneVehiclePlayer* other = remoteDriver();
    other->getEditablePlayerDesc().player_id.guid_ = kNetworkVehicleControllerForger;
    VehiclePhysicModel* model = remote->getCar()->getPhysicModel().get();
    model->disableWheel(2);
    matrix_t pose;
    pose.setTrans(Point3D(4, 1, -6));
    VehicleResetMessage wreck(remote->getPlayerID(), pose, true);
    deliver(wreck, kNetworkVehicleControllerOwner);
    networkVehicleControllerExpectAt(carAt(remote), Point3D(4, 1, -6));
    EXPECT_EQ(model->getNumDisabledWheels(), 0) << "a wreck comes back whole";

    controller()->onPlayerDisconnected(kNetworkVehicleControllerOwner);
    EXPECT_FALSE(remote->getCar());
    EXPECT_EQ(remote->getOnlineState(), NetworkVehicleController::kOnlineStateLeft);
    EXPECT_TRUE(log.has({"NetworkVehicleController: the computer of Ada left the game; the player is offline"}));
    EXPECT_EQ(log.count("left the game"), 1u) << "the other peer's driver stays";
    EXPECT_TRUE(other->getCar()) << "only the leaving peer's drivers lose their cars";
    EXPECT_NE(other->getOnlineState(), NetworkVehicleController::kOnlineStateLeft);
    deliver(state(remote, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0),
            kNetworkVehicleControllerOwner);  // a late update finds no car
    EXPECT_EQ(controller()->getReceivedState(remote->getPlayerID()), nullptr);
    remote->update(16.0f);  // a driver without its car still runs its frame
    EXPECT_FALSE(remote->getCar());
}

TEST_F(NetworkVehicleControllerTest, TheReportedProgressReachesTheDriversLapsAndItsRaceCounter) {
    KestruneVehiclePlayer* remote = remoteDriver();
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race_test::buildRing(*race, 8);
    race->setNumLaps(5);
    remote->setRaceTrackManager(race.get());
    race->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(remote), false, false);
    VehicleUpdatePayload data = state(remote, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0);
    data.race_progress = 3.25f;
    data.race_segment = 6;
    deliver(data);
    EXPECT_EQ(remote->getLapsDone(), 3);
    EXPECT_FLOAT_EQ(remote->getRaceProgress(), 0.25f);
    const RaceTrackDriver& racer = *remote;
    EXPECT_EQ(racer.getLapsDone(), 3);
    EXPECT_FLOAT_EQ(racer.getLapFraction(), 0.25f);
    EXPECT_EQ(race->getLapsDone(remote), 3);
    EXPECT_EQ(remote->getRaceSegment(), 6);
    race->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(remote));
    remote->setRaceTrackManager(nullptr);
}

// A car its computer reports short of the start line (on the grid, -1 laps and most of a lap's fraction) stays
// short of it here: its counter has no progress, so no ranking estimates a gap for it.
TEST_F(NetworkVehicleControllerTest, ACarReportedBehindTheStartLineHasNoProgressHere) {
    KestruneVehiclePlayer* remote = remoteDriver();
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race_test::buildRing(*race, 8);
    race->setNumLaps(2);
    remote->setRaceTrackManager(race.get());
    race->observeVehicleGameplayer(ref_ptr<RaceTrackDriver>(remote), false, false);
    VehicleUpdatePayload data = state(remote, Point3D(30, 1, 0), Point3D(0, 0, 0), 0.0, 0.0);
    data.race_progress = -0.02f;
    deliver(data);
    const RaceTrackCounter* counter = race->getRaceTrackCounterFromVehicleGamePlayer(ref_ptr<RaceTrackDriver>(remote));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->laps_done_, -1);
    EXPECT_NEAR(counter->lap_fraction_, 0.98f, 1e-5f);
    EXPECT_FALSE(race->hasRaceProgress(remote));
    race->removeObservedVehicleGameplayer(ref_ptr<RaceTrackDriver>(remote));
    remote->setRaceTrackManager(nullptr);
}

TEST_F(NetworkVehicleControllerTest, APowerupThePeersCarTookIsTakenHereOnlyFromThatPeer) {
    KestruneVehiclePlayer* remote = remoteDriver();
    PlacedPowerups level;
    ref_ptr<PowerUp> powerup = level.place("pu-1");
    ASSERT_TRUE(powerup);
    ASSERT_TRUE(powerup->isVisible());
    struct Case {
        const char* what;
        const char* guid;
        uint64_t peer;
        bool taken;
    } cases[] = {
        {"another peer", "pu-1", kNetworkVehicleControllerForger, false},
        {"not here", "pu-2", kNetworkVehicleControllerOwner, false},
        {"its own peer", "pu-1", kNetworkVehicleControllerOwner, true},
    };
    for (const Case& c : cases) {
        PowerupTriggeredMsgData data;
        data.player_id = remote->getPlayerID();
        data.guid = c.guid;
        PowerupPickedMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(!powerup->isVisible(), c.taken) << c.what;
    }
}
