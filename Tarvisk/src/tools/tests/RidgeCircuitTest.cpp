// The ridge circuit as the build writes it: a closed loop of race length with
// bends both ways and a rise; gates that span the floor from wall to wall all
// the way round, so that a car anywhere on the road is inside the race's
// segments; walls that hold a car driven into them; a car put off the track
// is put back on the road within the game's off-track time; an AI driver
// racing two laps has both credited, each in race time (25 to 40 s), and
// the chase camera behind it moves its eye by no jump through a lap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../AiRaceWorld.h"
#include "../RidgeCircuitShape.h"
#include "RidgeRaceRun.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/Settings.h"
#include "Kernel/ByteReader.h"
#include "Scene/FrameClock.h"
#include "Tarvisk/cameras/GameCameraSupport.h"
#include "Tarvisk/cameras/GenericCarCamera.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"

namespace {

namespace fs = std::filesystem;
using ridge_circuit::RoadPoint;
using ridge_race::ridgeFiles;
using ridge_race::Scratch;

const std::string kMedia = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/";
constexpr float kPi = 3.14159265f;

// The race file is read through the IO engine, as the game reads it.
struct PlainIO {
    PlainIO() { createPlainIOEngine(); }
    ~PlainIO() { IOEngine::deleteInstance(); }
};

bool loadRace(TarviskRaceTrackManager& race) {
    const PlainIO io;
    TarviskRaceTrackReaderWriter file;
    std::string body;
    if (!file.getRaceFromFile(kMedia + "levels/ridge/ridge.race", "ridge", body)) return false;
    ByteReader reader(body.data(), uint32_t(body.size()), false);
    return race.deserialize(reader);
}

// The committed-by-the-build height grid, as the level loads it.
std::vector<float> readGrid() {
    std::ifstream in(kMedia + "levels/ridge/terrain/ridge.raw", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The terrain's file: the side as a 32-bit word, then the rows of floats.
    const size_t count = size_t(ridge_circuit::kSide) * ridge_circuit::kSide;
    if (bytes.size() < count * 4) return {};
    std::vector<float> grid(count);
    std::memcpy(grid.data(), bytes.data() + (bytes.size() - count * 4), count * 4);
    return grid;
}

float gridHeight(const std::vector<float>& grid, uint32_t c, uint32_t r) {
    return grid[size_t(r) * ridge_circuit::kSide + c];
}

float wrap(float a) {
    while (a > kPi) a -= 2.0f * kPi;
    while (a < -kPi) a += 2.0f * kPi;
    return a;
}

TEST(RidgeCircuit, IsAClosedLoopOfRaceLengthWithBendsBothWaysAndARise) {
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ASSERT_TRUE(loadRace(*race));
    const std::vector<RaceGate>& gates = race->getGates();
    ASSERT_GE(gates.size(), 40u);
    EXPECT_TRUE(race->getRaceTrack().getTrackLooped());
    EXPECT_TRUE(gates[0].is_start_gate_);
    EXPECT_GE(race->getTotalDist(), 600.0);
    EXPECT_LE(race->getTotalDist(), 1000.0);
    // Closed: every gate, the last to the first too, follows the one before within a short step, and the way
    // through each gate points at the next.
    float left = 0.0f, right = 0.0f;
    for (size_t g = 0; g < gates.size(); ++g) {
        const RaceGate& a = gates[g];
        const RaceGate& b = gates[(g + 1) % gates.size()];
        const Point3D step = b.getCenter() - a.getCenter();
        EXPECT_LT(step.mag(), 12.0f) << "gate " << g;
        EXPECT_GT(step.dot(a.getDirection()), 0.0f) << "gate " << g;
        const Point3D& c = gates[(g + 2) % gates.size()].getCenter();
        const float turn = wrap(std::atan2(c.x - b.getCenter().x, c.z - b.getCenter().z) - std::atan2(step.x, step.z));
        (turn > 0.0f ? left : right) += std::fabs(turn);
    }
    // A loop turns once round one way; the other way its bends turn by more than 60 degrees in all.
    EXPECT_GT(std::max(left, right), 2.0f * kPi);
    EXPECT_GT(std::min(left, right), kPi / 3.0f);
    // The road climbs: its highest gate stands well above its lowest.
    float low = 1e9f, high = -1e9f;
    for (const RaceGate& g : gates) low = std::min(low, g.getCenter().y), high = std::max(high, g.getCenter().y);
    EXPECT_GE(high - low, 5.0f);
    EXPECT_GE(low, 0.0f);  // where the terrain's collision has no holes
}

TEST(RidgeCircuit, GatesSpanTheFloorFromWallToWallAllTheWayRound) {
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ASSERT_TRUE(loadRace(*race));
    const std::vector<RaceGate>& gates = race->getGates();
    const std::vector<float> grid = readGrid();
    ASSERT_FALSE(grid.empty());
    const ridge_circuit::Shape shape(ridge_circuit::stations());
    const std::vector<RoadPoint>& s = shape.stationList();
    auto inSomeSegment = [&](const Point3D& p) {
        for (size_t g = 0; g < gates.size(); ++g) {
            const RaceGate& a = gates[g];
            const RaceGate& b = gates[(g + 1) % gates.size()];
            if (TarviskRaceTrackManager::pointIn4Limits(p, a.first_post_, a.second_post_, b.first_post_,
                                                        b.second_post_))
                return true;
        }
        return false;
    };
    int outside = 0, checked = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const RoadPoint& a = s[(i + s.size() - 1) % s.size()];
        const RoadPoint& b = s[(i + 1) % s.size()];
        Point3D across(-(b.z - a.z), 0.0f, b.x - a.x);
        across.normalize();
        // Across the whole floor and a little up the walls, every quarter metre along the road.
        for (float off = -ridge_circuit::kFloorHalf - 1.0f; off <= ridge_circuit::kFloorHalf + 1.0f; off += 0.5f) {
            for (float f : {0.0f, 0.25f, 0.5f, 0.75f}) {
                const RoadPoint& n = s[(i + 1) % s.size()];
                const Point3D p(s[i].x + f * (n.x - s[i].x) + across.x * off, 0.0f,
                                s[i].z + f * (n.z - s[i].z) + across.z * off);
                ++checked;
                if (!inSomeSegment(p)) ++outside;
            }
        }
    }
    EXPECT_EQ(outside, 0) << "of " << checked << " points on the floor";
    // The floor is flat across at the road's height, and the grid's first samples beyond it are a wall.
    int flat = 0, walls = 0, low_walls = 0;
    for (uint32_t r = 0; r < ridge_circuit::kSide; ++r) {
        for (uint32_t c = 0; c < ridge_circuit::kSide; ++c) {
            const float x = float(c) * ridge_circuit::kSpacing - ridge_circuit::kGridHalf;
            const float z = float(r) * ridge_circuit::kSpacing - ridge_circuit::kGridHalf;
            float d = 0.0f, road = 0.0f;
            shape.nearest(x, z, d, road);
            const float h = gridHeight(grid, c, r);
            if (d <= ridge_circuit::kRoadHalfWidth) {
                EXPECT_NEAR(h, road, 1e-4f) << "at " << x << ", " << z;
                ++flat;
            } else if (d > ridge_circuit::kFloorHalf && d <= ridge_circuit::kFloorHalf + ridge_circuit::kSpacing) {
                ++walls;
                if (h < road + ridge_circuit::kWall - 1e-3f) ++low_walls;
            }
        }
    }
    EXPECT_GT(flat, 1000);
    EXPECT_GT(walls, 500);
    EXPECT_EQ(low_walls, 0);
}

// A station's pose on the road, facing its way, turned by an angle to the left (radians) and moved across.
matrix_t roadPose(const std::vector<RoadPoint>& s, size_t i, float across, float turn) {
    const RoadPoint& a = s[(i + s.size() - 1) % s.size()];
    const RoadPoint& b = s[(i + 1) % s.size()];
    Point3D forward(b.x - a.x, 0.0f, b.z - a.z);
    forward.normalize();
    const Point3D side(forward.z, 0.0f, -forward.x);
    const Point3D turned = forward * std::cos(turn) - side * std::sin(turn);
    const Point3D up(0.0f, 1.0f, 0.0f);
    matrix_t pose;
    pose.setSideways(up.cross(turned));
    pose.setUpward(up);
    pose.setForward(turned);
    pose.setTrans(Point3D(s[i].x, s[i].y + 0.6f, s[i].z) + side * across);
    return pose;
}

class RidgeRace : public ::testing::Test {
protected:
    void start(int cars) {
        const std::string failure = world_.start(scratch_.path, TARVISK_SOURCE_DIR, cars, 64, 64);
        if (failure.rfind("no GL device", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
        while (!world_.started()) world_.step();
    }
    KestruneCar& car(int i) { return *world_.racers()[size_t(i)].driver->getCar(); }
    Point3D position(int i) { return car(i).getPhysicModel()->getActorPose().getTrans(); }
    void place(int i, const matrix_t& pose, float speed) {
        world_.racers()[size_t(i)].driver->setOnStartPoint(pose);
        const Point3D v = pose.getForward() * speed;
        car(i).getPhysicModel()->setLinearVelocity(physx::PxVec3(v.x, v.y, v.z));
    }

    Scratch scratch_;
    ai_race::World world_{ridgeFiles()};
    const ridge_circuit::Shape shape_{ridge_circuit::stations()};
};

TEST_F(RidgeRace, AWallHoldsACarDrivenIntoIt) {
    start(1);
    const std::vector<RoadPoint>& s = shape_.stationList();
    // Into the north wall of the start straight and into the outside of the east bend, at 25 m/s, 40 degrees off
    // the road's way, from three metres off the wall's foot.
    for (size_t station : {size_t(30), size_t(170)}) {
        for (float side : {-1.0f, 1.0f}) {
            place(0, roadPose(s, station, side * (ridge_circuit::kFloorHalf - 3.0f), side * -0.7f), 25.0f);
            float farthest = 0.0f, highest = -1e9f;
            for (int frame = 0; frame < 120; ++frame) {
                world_.step();
                float d = 0.0f, road = 0.0f;
                const Point3D p = position(0);
                shape_.nearest(p.x, p.z, d, road);
                farthest = std::max(farthest, d);
                highest = std::max(highest, p.y - road);
            }
            EXPECT_LT(farthest, ridge_circuit::kFloorHalf + ridge_circuit::kSpacing + 1.0f)
                << "station " << station << " side " << side;
            EXPECT_LT(highest, ridge_circuit::kWall) << "station " << station << " side " << side;
        }
    }
}

TEST_F(RidgeRace, ACarLeftOffTheTrackIsPutBackOnTheRoadWithinTheOffTrackTime) {
    start(1);
    const std::vector<RoadPoint>& s = shape_.stationList();
    KestruneVehiclePlayer& driver = *world_.racers()[0].driver;
    // Let it drive a few gates, then leave it on the high ground beyond the walls, far from any road, held
    // there as a car stuck on a wall's top would be, and with nobody at its wheel (the AI would put a stuck
    // car back by a rule of its own).
    for (int frame = 0; frame < 240; ++frame) world_.step();
    matrix_t off;
    float offDistance = 0.0f;
    for (size_t station = 0; station < s.size() && offDistance < 30.0f; station += 50) {
        for (float across : {40.0f, -40.0f}) {
            off = roadPose(s, station, across, 0.0f);
            Point3D at = off.getTrans();
            float road = 0.0f;
            shape_.nearest(at.x, at.z, offDistance, road);
            at.y = shape_.height(at.x, at.z) + 0.6f;
            off.setTrans(at);
            if (offDistance >= 30.0f) break;
        }
    }
    ASSERT_GE(offDistance, 30.0f);
    const ref_ptr<GamePlayer> player(&driver);
    world_.ai().unregisterPlayer(player);
    place(0, off, 0.0f);
    car(0).getPhysicModel()->setFixedPose(true);
    const double leftAt = world_.seconds();
    // The world counts the move off the track as a jump; the put back is the next one.
    world_.step();
    const int resets = world_.racers()[0].resets;
    const float allowed = driver.getAutoRespawnTrackLeft();
    bool flagged = false;
    while (world_.seconds() - leftAt < allowed + 2.0 && world_.racers()[0].resets == resets) {
        world_.step();
        flagged = flagged || driver.isTrackLeft();
    }
    const double backAfter = world_.seconds() - leftAt;
    EXPECT_TRUE(flagged);
    ASSERT_GT(world_.racers()[0].resets, resets) << "the car was not put back within " << allowed + 2.0 << " s";
    // Put back by the off-track watcher at its time, within a frame or two.
    EXPECT_GE(backAfter, double(allowed) - 0.05);
    EXPECT_LE(backAfter, double(allowed) + 0.2);
    // On the road's floor, where it drives on and is on the track again.
    float d = 0.0f, road = 0.0f;
    const Point3D back = position(0);
    shape_.nearest(back.x, back.z, d, road);
    EXPECT_LE(d, ridge_circuit::kFloorHalf);
    EXPECT_LT(std::fabs(back.y - road), 1.5f);
    // Driven on from there, it is on the track again.
    car(0).getPhysicModel()->setFixedPose(false);
    world_.ai().registerPlayer(player);
    for (int frame = 0; frame < 120; ++frame) world_.step();
    EXPECT_FALSE(driver.isTrackLeft());
}

// One car alone, so that its laps are the track's pace and not a crowd's.
TEST_F(RidgeRace, AnAiDriverHasBothLapsCreditedInRaceTime) {
    start(1);
    world_.race().setNumLaps(2);
    // Where and when a car was put back, for the failure's message.
    std::string resets;
    while (!world_.allFinished() && world_.seconds() < 150.0) {
        world_.clearEvents();
        world_.step();
        for (const std::string& e : world_.events()) {
            if (e.find("reset") == std::string::npos) continue;
            char where[96];
            const Point3D p = position(e[4] - '0');
            std::snprintf(where, sizeof where, " at %.1f s (%.0f, %.0f);", world_.seconds(), double(p.x), double(p.z));
            resets += e + where;
        }
    }
    for (size_t i = 0; i < world_.racers().size(); ++i) {
        const ai_race::Racer& r = world_.racers()[i];
        EXPECT_TRUE(r.finished) << "car " << i;
        EXPECT_EQ(r.resets, 0) << "car " << i << ":" << resets;
        ASSERT_EQ(r.lap_times.size(), 2u) << "car " << i;
        for (double lap : r.lap_times) {
            EXPECT_GE(lap, 25.0) << "car " << i;
            EXPECT_LE(lap, 40.0) << "car " << i;
        }
    }
}

// The chase camera behind an AI car through a lap of the ridge, its walls and bends: the eye's place against the
// car's target point moves by at most a step a frame, but where the car was put back on the road.
TEST_F(RidgeRace, TheChaseEyeMovesOnlyByItsStepAFrameThroughALap) {
    start(1);
    world_.race().setNumLaps(1);
    std::ifstream in(kMedia + "vehicle_config/cameras/" + world_.racers()[0].car + ".settings");
    Settings file;
    ASSERT_TRUE(
        file.loadFromString(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())));
    std::vector<CameraSpeedRange> ranges;
    ASSERT_TRUE(readCameraSpeedRanges(file, ranges));
    ref_ptr<GenericCarCamera> chase(new GenericCarCamera());
    chase->setSpeedRanges(ranges);
    chase->setCar(ref_ptr<VehicleBase>(&car(0)));
    for (int frame = 0; frame < 60; ++frame) {
        world_.step();
        chase->FrameMove(FrameClock::frame());
    }
    Point3D before = chase->getPosition() - chase->getTarget();
    float largest = 0.0f;
    double at = 0.0;
    while (!world_.allFinished() && world_.seconds() < 90.0) {
        world_.clearEvents();
        world_.step();
        chase->FrameMove(FrameClock::frame());
        const Point3D offset = chase->getPosition() - chase->getTarget();
        bool reset = false;
        for (const std::string& e : world_.events()) reset = reset || e.find("reset") != std::string::npos;
        if (!reset && (offset - before).mag() > largest) {
            largest = (offset - before).mag();
            at = world_.seconds();
        }
        before = offset;
    }
    ASSERT_TRUE(world_.allFinished());
    // A speed range that came in at once moved the eye by about a metre in a frame; the turn rate, the ranges'
    // blend and the walls' and ground's pull keep a lap's steps to about a third of that.
    EXPECT_LT(largest, 0.5f) << "the largest step of the eye against its target, at " << at << " s";
}

}  // namespace
