#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/Path3DManager.h"
#include "RaceTrackTestSupport.h"
#include "Tarvisk/events/PlayerCrossedFinishLine.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The fields a race record of any version can carry, written the way each
// version lays them out.
struct RecordGate {
    Point3D first, second;
    bool timeGate = false, startGate = false;
    float gateTime = 0.0f;
    std::vector<matrix_t> poses;
    float startSpeed = 0.0f;
};

ByteWriter writeRecord(int32_t version, bool swap, const std::string& name, bool looped,
                       const std::vector<RecordGate>& gates, bool offsetStart) {
    ByteWriter w;
    w.enableEndianSwap(swap);
    w.writeBufferValidate("RACE_FILE_ID", version);
    if (version >= 1) {
        w.writeString(name);
        w.writeInt(static_cast<int32_t>(looped ? 1 : 0));
    }
    w.writeInt(static_cast<int32_t>(gates.size()));
    for (const RecordGate& g : gates) {
        w.writePoint3D(g.first);
        w.writePoint3D(g.second);
        if (version >= 2) {
            w.writeInt(static_cast<int32_t>(g.timeGate ? 1 : 0));
            if (version >= 4) w.writeInt(static_cast<int32_t>(g.startGate ? 1 : 0));
            w.writeFloat(g.gateTime);
        }
        w.writeInt(static_cast<int32_t>(g.poses.size()));
        for (const matrix_t& m : g.poses) w.writeMatrix(m);
        if (version >= 5) w.writeFloat(g.startSpeed);
    }
    if (version >= 3) w.writeBool(offsetStart);
    return w;
}

std::vector<RecordGate> threeGates() {
    std::vector<RecordGate> gates(3);
    for (size_t i = 0; i < gates.size(); ++i) {
        gates[i].first = Point3D(float(i), 0, 0);
        gates[i].second = Point3D(float(i), 0, 10);
        gates[i].timeGate = i == 1;
        gates[i].startGate = i == 2;
        gates[i].gateTime = 1.5f * float(i);
        gates[i].startSpeed = 7.0f;
        matrix_t pose;
        pose.setTrans(Point3D(float(i), 1, 5));
        gates[i].poses.assign(i + 1, pose);
    }
    return gates;
}

bool read(TarviskRaceTrackManager& race, const ByteWriter& w) {
    ByteReader reader(w.getBuffer(), static_cast<uint32_t>(w.getBufferSize()), false);
    return race.deserialize(reader);
}

class RaceFileTest : public ::testing::Test {
protected:
    void SetUp() override { createPlainIOEngine(); }
    void TearDown() override { IOEngine::deleteInstance(); }

    // The yard's committed race, read from its file; empty when it cannot be read.
    static ref_ptr<TarviskRaceTrackManager> yardRace() {
        const std::string path = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/levels/yard/yard.race";
        TarviskRaceTrackReaderWriter file;
        std::string body;
        if (!file.getRaceFromFile(path, "yard", body)) return {};
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        ByteReader reader(body.data(), uint32_t(body.size()), false);
        return race->deserialize(reader) ? race : ref_ptr<TarviskRaceTrackManager>();
    }

    // A looped ring race of the given gate count under a name.
    static ByteWriter ring(const std::string& name, unsigned gates) {
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        race_test::buildRing(*race, gates);
        race->getRaceTrack().setTrackName(name);
        ByteWriter w;
        EXPECT_TRUE(race->serialize(w));
        return w;
    }
    std::string writeRaces(const std::vector<std::string>& names) {
        TarviskRaceTrackReaderWriter file;
        for (size_t i = 0; i < names.size(); ++i) file.addRaceForWrite(ring(names[i], unsigned(3 + i)), names[i]);
        const std::string path = folder_ / "races.race";
        EXPECT_TRUE(file.writeFile(path));
        return path;
    }

    TempFolder folder_{"racefile"};
};

TEST_F(RaceFileTest, ARecordReadsBackStartingAtItsStartGate) {
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race_test::buildRing(*race, 6);
    std::vector<RaceGate>& gates = race->getRaceTrack().getAllRaceGates();
    gates[0].is_start_gate_ = false;
    gates[3].is_start_gate_ = true;
    gates[5].is_time_gate_ = true;
    gates[4].gate_time_ = 2.25f;
    race->getRaceTrack().setTrackName("ring");
    race->getRaceTrack().setTrackLooped(false);
    ByteWriter w;
    ASSERT_TRUE(race->serialize(w));
    // Header: the name with its NUL, four bytes of 1, the version big-endian.
    ASSERT_GT(w.getBufferSize(), 21);
    EXPECT_EQ(std::memcmp(w.getBuffer(), "RACE_FILE_ID\0\1\1\1\1\0\0\0\5", 21), 0);

    ref_ptr<TarviskRaceTrackManager> back(new TarviskRaceTrackManager());
    ASSERT_TRUE(read(*back, w));
    const RaceTrack& t = back->getRaceTrack();
    EXPECT_EQ(t.getTrackName(), "ring");
    EXPECT_FALSE(t.getTrackLooped());
    EXPECT_EQ(back->getNumLaps(), 2);  // a race that is not looped runs two laps
    ASSERT_EQ(t.getNumGates(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        const RaceGate& want = gates[(i + 3) % 6];
        const RaceGate& got = t.getRaceGate(i);
        EXPECT_EQ(got.first_post_.x, want.first_post_.x) << i;
        EXPECT_EQ(got.second_post_.z, want.second_post_.z) << i;
        EXPECT_EQ(got.reset_poses_.size(), want.reset_poses_.size()) << i;
        EXPECT_EQ(got.gate_time_, want.gate_time_) << i;
        EXPECT_EQ(got.is_start_gate_, i == 0) << i;
    }
    // The old gate 5 is now gate 2 and the first time gate; gate 0 is numbered last.
    EXPECT_TRUE(t.getRaceGate(2).is_time_gate_);
    EXPECT_EQ(t.getRaceGate(2).time_gate_index_, 0u);
    EXPECT_TRUE(t.getRaceGate(0).is_time_gate_);
    EXPECT_EQ(t.getRaceGate(0).time_gate_index_, 1u);
    EXPECT_EQ(t.getNumTimeGates(), 2u);
    EXPECT_GT(back->getTotalDist(), 0.0);
}

TEST_F(RaceFileTest, EveryVersionReadsInEitherByteOrder) {
    struct Case {
        int32_t version;
        bool named, flagsKept, offsetRead, speedRead;
    };
    const Case cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                          {2, true, false, false, false},  {3, true, false, true, false},
                          {4, true, true, true, false},    {5, true, true, true, true}};
    for (const Case& c : cases) {
        for (bool swap : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(c.version) + (swap ? " big-endian" : " little-endian"));
            ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
            ASSERT_TRUE(read(*race, writeRecord(c.version, swap, "old", false, threeGates(), true)));
            const RaceTrack& t = race->getRaceTrack();
            EXPECT_EQ(t.getTrackName(), c.named ? "old" : "");
            EXPECT_EQ(t.getTrackLooped(), !c.named);
            ASSERT_EQ(t.getNumGates(), 3u);
            EXPECT_EQ(t.getRaceGate(2).reset_poses_.size(), 3u);
            EXPECT_EQ(t.getRaceGate(1).reset_poses_[0].getTrans().x, 1.0f);
            EXPECT_EQ(t.getRaceGate(1).second_post_.z, 10.0f);
            EXPECT_EQ(t.getHasOffsetStart(), c.offsetRead);
            EXPECT_EQ(t.getRaceGate(0).start_speed_, c.speedRead ? 7.0f : 0.0f);
            if (c.version < 2) {
                EXPECT_EQ(t.getNumTimeGates(), 0u);
                EXPECT_FALSE(t.getRaceGate(0).is_start_gate_);
                continue;
            }
            EXPECT_EQ(t.getRaceGate(2).gate_time_, 3.0f);
            EXPECT_EQ(t.getRaceGate(0).is_start_gate_, !c.flagsKept);
            EXPECT_EQ(t.getRaceGate(2).is_start_gate_, c.flagsKept);
            EXPECT_TRUE(t.getRaceGate(1).is_time_gate_);
            EXPECT_EQ(t.getRaceGate(0).time_gate_index_, 1u);
        }
    }
}

TEST_F(RaceFileTest, DamagedCutAndLyingRecordsAreRefusedAndLeaveAnEmptyTrack) {
    const ByteWriter good = writeRecord(5, true, "cut", true, threeGates(), false);
    const std::string bytes(reinterpret_cast<const char*>(good.getBuffer()), size_t(good.getBufferSize()));
    // Every cut of the record is refused, however short.
    for (size_t n = 0; n < bytes.size(); ++n) {
        LogCapture logs;
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        race_test::buildRing(*race, 4);
        ByteReader reader(bytes.data(), uint32_t(n), false);
        EXPECT_FALSE(race->deserialize(reader)) << n;
        EXPECT_EQ(race->getNumGates(), 0u) << n;
        EXPECT_FALSE(logs.texts().empty()) << n;
    }
    struct Case {
        std::string what;
        std::string bytes;
        std::string logged;
    };
    auto patched = [&bytes](size_t at, const std::string& with) {
        std::string b = bytes;
        b.replace(at, with.size(), with);
        return b;
    };
    const size_t gateCountAt = 21 + 4 + 4;  // header, "cut" and its NUL, looped
    const size_t firstPoseCountAt = gateCountAt + 4 + 24 + 12;
    const Case cases[] = {
        {"another type", patched(0, "RACE_FILE_IX"), "no race record"},
        {"a damaged byte order word", patched(13, std::string("\2\2\2\2", 4)), "byte order"},
        {"a negative version", patched(17, std::string("\xff\xff\xff\xff", 4)), "version"},
        {"a lying gate count", patched(gateCountAt, std::string("\0\0\x03\xe8", 4)), "claims more"},
        {"an oversized gate count", patched(gateCountAt, std::string("\x7f\0\0\0", 4)), "out of range"},
        {"a negative pose count", patched(firstPoseCountAt, std::string("\xff\0\0\0", 4)), "out of range"},
        {"a lying pose count", patched(firstPoseCountAt, std::string("\0\0\0\x20", 4)), "claims more"},
    };
    for (const Case& c : cases) {
        LogCapture logs;
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        ByteReader reader(c.bytes.data(), uint32_t(c.bytes.size()), false);
        EXPECT_FALSE(race->deserialize(reader)) << c.what;
        EXPECT_EQ(race->getNumGates(), 0u) << c.what;
        EXPECT_TRUE(logs.has({c.logged})) << c.what;
    }
}

TEST_F(RaceFileTest, ARaceWithoutGatesOrStartPoseIsNotWritten) {
    LogCapture logs;
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ByteWriter w;
    EXPECT_FALSE(race->serialize(w));
    race->setGate(0, Point3D(0, 0, 0), Point3D(0, 0, 1));
    EXPECT_FALSE(race->serialize(w));
    EXPECT_EQ(w.getBufferSize(), 0);
    race->setStartPosition(0, matrix_t());
    EXPECT_TRUE(race->serialize(w));
    EXPECT_TRUE(logs.has({"is not written"}));
}

TEST_F(RaceFileTest, RacesAreFoundByTheirExactNameInFileOrder) {
    const std::string path = writeRaces({"A", "BB", "B"});
    TarviskRaceTrackReaderWriter file;
    std::vector<std::string> names;
    ASSERT_TRUE(file.getAllRacesNamesFromFile(path, names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "BB", "B"}));
    std::string body;
    ASSERT_TRUE(file.getRaceFromFile(path, "B", body));
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ByteReader reader(body.data(), uint32_t(body.size()), false);
    ASSERT_TRUE(race->deserialize(reader));
    EXPECT_EQ(race->getRaceTrack().getTrackName(), "B");
    EXPECT_EQ(race->getNumGates(), 5u);
    std::vector<std::string> bodies;
    EXPECT_TRUE(file.getAllRacesFromFile(path, bodies));
    EXPECT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[2], body);
    EXPECT_FALSE(file.getRaceFromFile(path, "C", body));
}

TEST_F(RaceFileTest, ASingleRawRecordIsHandedBackWhole) {
    const ByteWriter record = ring("raw", 3);
    const std::string raw(reinterpret_cast<const char*>(record.getBuffer()), size_t(record.getBufferSize()));
    folder_.write("raw.race", raw);
    TarviskRaceTrackReaderWriter file;
    std::string out;
    EXPECT_FALSE(file.getRaceFromFile(folder_ / "raw.race", "raw", out));
    EXPECT_EQ(out, raw);
    std::vector<std::string> all, names;
    EXPECT_FALSE(file.getAllRacesFromFile(folder_ / "raw.race", all));
    EXPECT_EQ(all, std::vector<std::string>{raw});
    EXPECT_FALSE(file.getAllRacesNamesFromFile(folder_ / "raw.race", names));
    LogCapture logs;
    out = "untouched";
    EXPECT_FALSE(file.getRaceFromFile(folder_ / "missing.race", "raw", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(file.getAllRacesFromFile(folder_ / "missing.race", all));
    EXPECT_EQ(all.size(), 1u);
    EXPECT_TRUE(logs.has({"missing.race", "cannot be read"}));
}

TEST_F(RaceFileTest, SavingTheCurrentRaceRewritesOnlyItsBlockInPlace) {
    const std::string path = writeRaces({"A", "B", "C"});
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    race_test::buildRing(*race, 9);
    race->getRaceTrack().setTrackName("B");
    race->setCurrentFile(path);
    race->serializeCurrentRaceIntoRaceFile();
    TarviskRaceTrackReaderWriter file;
    std::vector<std::string> names, bodies;
    ASSERT_TRUE(file.getAllRacesNamesFromFile(path, names));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_TRUE(file.getAllRacesFromFile(path, bodies));
    const unsigned want[] = {3, 9, 5};
    for (size_t i = 0; i < 3; ++i) {
        ref_ptr<TarviskRaceTrackManager> back(new TarviskRaceTrackManager());
        ByteReader reader(bodies[i].data(), uint32_t(bodies[i].size()), false);
        ASSERT_TRUE(back->deserialize(reader));
        EXPECT_EQ(back->getNumGates(), want[i]) << names[i];
    }
    // A race the file does not hold is not added.
    race->getRaceTrack().setTrackName("D");
    race->serializeCurrentRaceIntoRaceFile();
    names.clear();
    ASSERT_TRUE(file.getAllRacesNamesFromFile(path, names));
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(RaceFileTest, TheYardRaceIsTwelveGatesRoundTheYardWithAGridOfEight) {
    ref_ptr<TarviskRaceTrackManager> race = yardRace();
    ASSERT_TRUE(race);
    ASSERT_EQ(race->getNumGates(), 12u);
    EXPECT_EQ(race->getNumStartPositions(), 8u);
    EXPECT_TRUE(race->getRaceTrack().getTrackLooped());
    // A car driven from its grid place through each gate's centre in turn does a lap.
    double now = 0.0;
    race->setClock([&now] { return TimeStamp{now}; });
    race->setNumLaps(1);
    ref_ptr<race_test::Driver> car(new race_test::Driver(8));
    race->observeVehicleGameplayer(car, false, false);
    race->startRace(TimeStamp{0.0});
    car->standAt(race->getVehicleStartPose(0).getTrans());
    race->frameMove();
    EXPECT_EQ(race->getLapsDone(0u), -1);
    for (unsigned k = 0; k <= 12; ++k) {
        const matrix_t gate = race->getGateMatrix(k % 12);
        car->standAt(gate.getTrans() + gate.getForward() * 1.0f);
        now += 3.0;
        race->frameMove();
        EXPECT_TRUE(race->isDrivingInRightDirection(0u)) << k;
    }
    EXPECT_EQ(race->getLapsDone(0u), 1);
    EXPECT_TRUE(race->getRaceCounters()[0].finished_);
}

// The yard's road runs 12 wide along the AI track's loop, straight from point to point. A car driven round it
// along the middle, or close to either edge, is on the track and going the right way all the way, through a gate
// at every point, bends included, and does its lap.
TEST_F(RaceFileTest, ACarRoundTheYardsRoadStaysOnTheTrackThroughEveryGate) {
    ref_ptr<Path3DManager> paths(new Path3DManager());
    ASSERT_TRUE(paths->loadPath3DFile(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/levels/yard/track.pth"));
    const ref_ptr<Path> loop = paths->getPath("loop");
    ASSERT_TRUE(loop);
    const int n = loop->getNumControlPoints();
    ASSERT_EQ(n, 12);
    auto point = [&](int i) {
        const Point3D& p = loop->getControlPoint(((i % n) + n) % n);
        return Point3D(p.x, 0.0f, p.z);
    };
    auto direction = [&](int i) {
        Point3D d = point(i + 1) - point(i);
        d.normalize();
        return d;
    };
    // Towards the yard's middle from the road's middle, on the straight from point i.
    auto inward = [&](int i) { return Point3D(-direction(i).z, 0.0f, direction(i).x); };
    struct Line {
        const char* name;
        float inside;  // how far towards the yard's middle from the road's middle
    };
    for (const Line& line :
         {Line{"the middle", 0.0f}, Line{"the inside edge", 5.5f}, Line{"the outside edge", -5.5f}}) {
        SCOPED_TRACE(line.name);
        ref_ptr<TarviskRaceTrackManager> race = yardRace();
        ASSERT_TRUE(race);
        double now = 0.0;
        race->setClock([&now] { return TimeStamp{now}; });
        race->setNumLaps(1);
        ref_ptr<race_test::Driver> car(new race_test::Driver(race->getNumGates()));
        race->observeVehicleGameplayer(car, false, false);
        race->startRace(TimeStamp{0.0});
        // The line's corners, where the offset sides of two straights meet: point i's corner joins straight i - 1
        // and straight i.
        auto corner = [&](int i) {
            Point3D mitre = inward(i - 1) + inward(i);
            mitre.normalize();
            return point(i) + mitre * (line.inside / mitre.dot(inward(i)));
        };
        // From half way down the grid's straight round the loop, over the start line a second time and half way
        // down the straight after it.
        int off = 0, wrong = 0;
        for (int i = 0; i <= n + 1; ++i) {
            const Point3D from = corner(i), to = corner(i + 1);
            const int steps = static_cast<int>((to - from).mag() / 0.25f);
            for (int s = i == 0 ? steps / 2 : 0; s < (i == n + 1 ? steps / 2 : steps); ++s) {
                car->standAt(from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps)), direction(i));
                now += 0.02;
                race->frameMove();
                off += car->isTrackLeft() ? 1 : 0;
                wrong += car->isWrongWay() ? 1 : 0;
            }
        }
        EXPECT_EQ(off, 0);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(race->getLapsDone(0u), 1);
        EXPECT_TRUE(race->getRaceCounters()[0].finished_);
    }
}

// The yard's grid lies in the segment before the start line, on the track and facing the road, so a car
// standing on it is flagged neither off the track nor the wrong way.
TEST_F(RaceFileTest, EveryGridPlaceOfTheYardIsOnTheTrackFacingTheRoad) {
    ref_ptr<TarviskRaceTrackManager> race = yardRace();
    ASSERT_TRUE(race);
    ref_ptr<race_test::Driver> car(new race_test::Driver(race->getNumGates()));
    race->observeVehicleGameplayer(car, false, false);
    race->startRace(TimeStamp{0.0});
    ASSERT_EQ(race->getNumStartPositions(), 8u);
    for (unsigned n = 0; n < race->getNumStartPositions(); ++n) {
        RaceTrackCounter& c = race->getRaceCounters()[0];
        c.next_gate_ = 0;
        c.laps_done_ = -1;
        car->standAt(race->getVehicleStartPose(n).getTrans());
        race->frameMove();
        EXPECT_EQ(race->getSegmentOfVehicleGameplayer(car.get()), 0) << "place " << n;
        EXPECT_FALSE(car->isTrackLeft()) << "place " << n;
        EXPECT_FALSE(car->isWrongWay()) << "place " << n;
        EXPECT_GT(race->getVehicleStartPose(n).getForward().dot(race->getGateMatrix(0).getForward()), 0.9f);
    }
}

TEST_F(RaceFileTest, TheFinishMessageCarriesTheDescriptionAndTime) {
    GamePlayerDescription d = race_test::Driver::describe(0x1122334455667788ull, 3, GamePlayerDescription::CT_AI);
    d.player_name = "finisher";
    ByteWriter w;
    PlayerCrossedFinishLine(d, 61.25).write(w);
    ASSERT_EQ(w.getBufferSize(), 8 + 328 + 8);
    uint32_t words[2];
    std::memcpy(words, w.getBuffer(), 8);
    EXPECT_EQ(words[0], 20u);
    EXPECT_EQ(words[1], 328u);
    double time = 0;
    std::memcpy(&time, w.getBuffer() + 336, 8);
    EXPECT_EQ(time, 61.25);
    PlayerCrossedFinishLine back;
    ByteReader reader(w.getBuffer(), uint32_t(w.getBufferSize()), false);
    ASSERT_TRUE(back.read(reader));
    EXPECT_EQ(back.getTime(), 61.25);
    EXPECT_EQ(back.getDescription().player_id, d.player_id);
    EXPECT_EQ(back.getDescription().player_name, "finisher");
    // Another tag, another size, or a cut payload is refused and changes nothing.
    std::string bytes(reinterpret_cast<const char*>(w.getBuffer()), size_t(w.getBufferSize()));
    for (const std::string& bad : {std::string(bytes).replace(0, 1, "\x15"), std::string(bytes).replace(4, 1, "\x49"),
                                   bytes.substr(0, bytes.size() - 1)}) {
        PlayerCrossedFinishLine m;
        ByteReader r(bad.data(), uint32_t(bad.size()), false);
        EXPECT_FALSE(m.read(r));
        EXPECT_EQ(m.getTime(), 0.0);
    }
}

}  // namespace

// The ridge's committed race: a car put back on the road from anywhere on its lap is put at the last gate it
// passed, facing the way the road runs there, and goes on from there the right way on the same lap. The pose
// stands on that gate's line (or on the grid, behind the start line), where the gates' test may find the car
// short of the gate: that is not going back through it, which would show the wrong way, count that gate again
// and at the start line take the lap back.
TEST_F(RaceFileTest, OnTheRidgeAPutBackCarFacesTheRoadsWayOnItsLap) {
    const std::string path = std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/levels/ridge/ridge.race";
    TarviskRaceTrackReaderWriter file;
    std::string body;
    ASSERT_TRUE(file.getRaceFromFile(path, "ridge", body));
    ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
    ByteReader reader(body.data(), uint32_t(body.size()), false);
    ASSERT_TRUE(race->deserialize(reader));
    const unsigned n = race->getNumGates();
    ASSERT_GT(n, 10u);
    double now = 0.0;
    race->setClock([&now] { return TimeStamp{now}; });
    race->setNumLaps(3);
    ref_ptr<race_test::Driver> car(new race_test::Driver(n));
    race->observeVehicleGameplayer(car, false, false);
    race->startRace(TimeStamp{0.0});
    car->standAt(race->getVehicleStartPose(0).getTrans(), race->getVehicleStartPose(0).getForward());
    race->frameMove();
    int wrong = 0, lapsLost = 0;
    for (unsigned k = 0; k < 2 * n; ++k) {
        const matrix_t gate = race->getGateMatrix(k % n);
        const matrix_t next = race->getGateMatrix((k + 1) % n);
        // Half way to the next gate, then put back.
        Point3D forward = next.getTrans() - gate.getTrans();
        forward.y = 0.0f;
        forward.normalize();
        // Driven there from where it stands in steps of a metre.
        const Point3D to = (gate.getTrans() + next.getTrans()) * 0.5f;
        const Point3D from = car->getRaceChassisPose().getTrans();
        const int steps = std::max(1, static_cast<int>((to - from).mag()));
        for (int s = 1; s <= steps; ++s) {
            car->standAt(from + (to - from) * (static_cast<float>(s) / static_cast<float>(steps)), forward);
            now += 0.1;
            race->frameMove();
        }
        const int laps = race->getLapsDone(0u);
        const matrix_t pose = race->getResetPose(0);
        Point3D facing = pose.getForward();
        facing.y = 0.0f;
        facing.normalize();
        EXPECT_GT(facing.dot(forward), 0.7f) << "gate " << k % n;
        car->standAt(pose.getTrans(), pose.getForward());
        race->markPutBack(0);
        now += 1.0;
        race->frameMove();
        wrong += car->isWrongWay() ? 1 : 0;
        lapsLost += race->getLapsDone(0u) < laps ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lapsLost, 0);
    // Put back 160 times, the last time on the grid, and short of the line a second time: one lap done.
    EXPECT_EQ(race->getLapsDone(0u), 1);
    EXPECT_EQ(race->getRaceCounters()[0].lap_times_.size(), 1u);
}
