// Writes the ridge circuit's event scene, which the first race plays: one
// node container (merged by the event intro, the level file names it) whose
// sub-scene holds a sphere past the start line with particles, a message and
// a lap counter; the counter, once only the last car is still racing, opens a
// gate on its run to the line whose next car sets off a camera flight
// round it; a box over the northern crest setting the spawn pose; a spline
// tube through the east bend with a message; a polygon over the S to the
// north; a timer and a random trigger stepping a drone round a loop above
// the start straight; and two map markers with their red and blue rings
// beside it, which a gate before them turns blue as it takes their
// challenge. Its sounds: a chime at a gate on the start line, which also
// records each car's first lap; a cave's reverb over the western drop with
// a chime struck in it; the surf along the last bend, muffled by a lowpass
// over its second half; and the gameplay playlist, started as the race is
// prepared for its countdown and raised near the line. Everything is placed
// from the circuit's own shape, so the scene follows the road. Beside the
// scene goes the event file of that challenge.
//
// usage: RidgeEventSceneGenerator <media folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "EngineCore/events/CamEvent.h"
#include "EventSceneBuilding.h"
#include "Korvane/gameplay/ParticleEvent.h"
#include "RidgeCircuitShape.h"
#include "SoundSceneBuilding.h"
#include "Scene/ActuatorEvent.h"
#include "Scene/EventGameplayMessage.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/TriggerAABB.h"
#include "Scene/TriggerCounter.h"
#include "Scene/TriggerPoly.h"
#include "Scene/TriggerRand.h"
#include "Scene/TriggerSphere.h"
#include "Scene/TriggerSpline.h"
#include "Scene/TriggerTimer.h"
#include "Tarvisk/events/ChallengeRingSwitch.h"
#include "Tarvisk/events/Challenge.h"
#include "Tarvisk/events/GameplayEvent.h"
#include "Tarvisk/events/GameplayEventData.h"
#include "Tarvisk/events/GameplayRecord.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "YardSoundScene.h"

namespace {

constexpr const char* kSceneFile = "levels/ridge/ridge_events.tscene";
// The catalogue of the ridge's challenges, which its markers link.
constexpr const char* kEventFile = "levels/ridge/ridge_events.evt";
constexpr const char* kFinishParticles = "BoostCameraFx.pfx";
// The ridge race's id in the event catalogue and the challenge its markers stand for.
constexpr int32_t kRidgeRaceId = 1;
// The race has four cars over two laps, all starting behind the line: the line sees four entries at the start,
// four more as the first laps end and then the finishes. The counter counts the signals of one frame once, and two
// cars of the grid's front row cross together: its tenth count is the third finish, after which the one car still
// on its last lap (the first race's player) is the only one out on the road ahead of the finished cars.
constexpr int32_t kLastCarAloneEntry = 10;
// Where on the lap the gate of the last car's flight stands, in thousandths: on the run to the line, far enough
// from it that the flight is over before the car finishes, and far enough round that a finished car, driving on,
// reaches it only after the race.
constexpr size_t kFlightGateThousandths = 865;

// The sound nodes' places, in thousandths of the lap from the start line, and their reach.
constexpr size_t kReverbThousandths = 700;
constexpr size_t kReverbHalfStations = 30;
constexpr size_t kKnockHalfStations = 6;
constexpr const char* kReverbPreset = "CAVE";
constexpr float kReverbMinDistance = 24.0f;
constexpr float kReverbMaxDistance = 36.0f;
constexpr size_t kSurfFromThousandths = 800;
constexpr size_t kLowpassFromThousandths = 830;
constexpr size_t kSurfToThousandths = 860;
constexpr float kLowpassCutoff = 1000.0f;
constexpr float kLowpassFadeSeconds = 0.2f;
constexpr float kMusicBaseVolume = 0.3f;
constexpr float kMusicRaiseRadius = 40.0f;
// The recording node the start gate toggles: each car's first lap, from its start to its second pass.
constexpr const char* kLapRecordingNode = "FirstLap";
// The gate stands where the finish line's sphere does.
constexpr size_t kGateStation = 8;

using ridge_circuit::RoadPoint;

Point3D at(const RoadPoint& p, float up) { return Point3D(p.x, p.y + up, p.z); }

using event_scene::activeFromBegin;
using event_scene::add;
using event_scene::link;

// The box over the road about a station: the floor's width each side, from below the road to well above a car.
AABB roadBox(const RoadPoint& p, float halfLength) {
    const float half = std::max(halfLength, ridge_circuit::kFloorHalf);
    return AABB(Point3D(p.x - half, p.y - 1.0f, p.z - half), Point3D(p.x + half, p.y + 6.0f, p.z + half));
}

// The box holding the floor of the road over stations [from, to].
AABB stretchBox(const std::vector<RoadPoint>& road, size_t from, size_t to) {
    AABB box = roadBox(road[from % road.size()], 0.0f);
    for (size_t i = from; i <= to; ++i) {
        const AABB more = roadBox(road[i % road.size()], 0.0f);
        box = AABB(Point3D(std::min(box.GetMin().x, more.GetMin().x), std::min(box.GetMin().y, more.GetMin().y),
                           std::min(box.GetMin().z, more.GetMin().z)),
                   Point3D(std::max(box.GetMax().x, more.GetMax().x), std::max(box.GetMax().y, more.GetMax().y),
                           std::max(box.GetMax().z, more.GetMax().z)));
    }
    return box;
}

// The level's sounds, after its other nodes (whose ids the firings' record keeps).
void buildSounds(EventNodeScene& s, const std::vector<RoadPoint>& road) {
    const size_t n = road.size();
    const auto station = [&](size_t i) -> const RoadPoint& { return road[i % n]; };
    const auto area = [&](const std::string& name, size_t from, size_t to) {
        return activeFromBegin(add(s, new TriggerAABB(stretchBox(road, from, to)), name),
                               AbstractTrigger::kFlagOnEnter);
    };
    const auto chime = [&](const std::string& name, const Point3D& where) {
        return sound_scene::sound(s, name, where, yard_sound::kGateGroup, yard_sound::kChimeEvent, 1.0f);
    };
    // The start gate past the line, clear of the grid, where each car's race and each of its laps begins.
    auto* gate = activeFromBegin(add(s, new TriggerSphere(at(station(kGateStation), 1.0f), 8.0f), "start_gate"),
                                 AbstractTrigger::kFlagOnEnter);
    link(s, gate, chime("start_gate_chime", at(station(kGateStation), 1.5f)));
    link(s, gate, sound_scene::recording(s, kLapRecordingNode, at(station(kGateStation), 0.0f)));

    // The western drop between its rock walls: a cave's reverb while a car is on it, and a chime struck there.
    const size_t cave = n * kReverbThousandths / 1000;
    link(s, area("cave_area", cave - kReverbHalfStations, cave + kReverbHalfStations),
         sound_scene::reverbZone(s, "cave_reverb", at(station(cave), 1.0f), kReverbPreset, kReverbMinDistance,
                                 kReverbMaxDistance));
    link(s, area("cave_knock_area", cave - kKnockHalfStations, cave + kKnockHalfStations),
         chime("cave_chime", at(station(cave), 1.5f)));

    // The last bend: the surf while a car drives through it, muffled over its second half.
    const size_t surfFrom = n * kSurfFromThousandths / 1000;
    const size_t lowpassFrom = n * kLowpassFromThousandths / 1000;
    const size_t surfTo = n * kSurfToThousandths / 1000;
    link(s, area("surf_area", surfFrom, surfTo),
         sound_scene::sound(s, "bend_surf", at(station((surfFrom + surfTo) / 2), 1.0f), yard_sound::kShoreGroup,
                            yard_sound::kSurfEvent, 0.0f));
    link(s, area("surf_lowpass_area", lowpassFrom, surfTo),
         sound_scene::lowpass(s, "surf_lowpass", at(station((lowpassFrom + surfTo) / 2), 1.0f), kLowpassCutoff,
                              kLowpassFadeSeconds, {"master/sfx"}));

    // The music: the gameplay playlist, quiet, and louder the nearer a car is to the line.
    sound_scene::music(s, "ridge_music", at(station(0), 6.0f), {{"race_b", 1}, {"race_c", 2}}, kMusicBaseVolume,
                       "line_music_raise", at(station(0), 0.0f), kMusicRaiseRadius);
}

void buildScene(EventNodeScene& s, const std::vector<RoadPoint>& road) {
    const size_t n = road.size();
    const auto station = [&](size_t i) -> const RoadPoint& { return road[i % n]; };

    // Past the start line on the south straight, clear of the grid behind it: particles, a message, a lap count.
    auto* finish = activeFromBegin(add(s, new TriggerSphere(at(station(8), 1.0f), 8.0f), "finish_line"),
                                   AbstractTrigger::kFlagOnEnter);
    auto* sparks = add(s, new ParticleEvent(), "finish_sparks");
    sparks->setParticleFile(kFinishParticles);
    sparks->setPosition(at(station(8), 0.5f));
    sparks->setLifetimeMax(1500.0f);
    auto* crossed = add(s, new EventGameplayMessage("finish line"), "finish_message");
    crossed->setPosition(at(station(8), 1.0f));
    auto* laps = add(s, new TriggerCounter(), "lap_counter");
    laps->setPosition(at(station(8), 2.0f));
    laps->setConnectionTriggerCounts({kLastCarAloneEntry});
    // The counter's signal names no car: it opens a gate on the run to the line, and the car that enters it next
    // (the last one still racing) is the one the flight looks at. An open gate stays open, so it stands where no
    // other car comes while the race lasts.
    const size_t gateStation = n * kFlightGateThousandths / 1000;
    auto* gate = add(s, new TriggerSphere(at(station(gateStation), 1.0f), 8.0f), "last_lap_gate");
    gate->setAllTriggerFlag(AbstractTrigger::kFlagOnEnter);
    gate->setInitialActive(false);
    // Ahead of the car over the inside shoulder, above the walls' height, sweeping on towards the line with it:
    // inside the cutting, so no wall stands between the camera and the car.
    const auto shoulder = [&](size_t i, float up) {
        const RoadPoint& a = station(i);
        const RoadPoint& b = station(i + 1);
        Point3D inward(a.z - b.z, 0.0f, b.x - a.x);
        inward.normalize();
        return at(a, ridge_circuit::kWall + up) + inward * (ridge_circuit::kRoadHalfWidth + 1.0f);
    };
    auto* flight = add(s, new CamEvent(), "last_lap_flight");
    flight->setPosition(shoulder(gateStation + 25, 2.5f));
    flight->setLifetimeMax(4000.0f);
    flight->getCamPath().addPoint(shoulder(gateStation + 25, 2.5f), 0.0f);
    flight->getCamPath().addPoint(shoulder(gateStation + 55, 3.0f), 0.5f);
    flight->getCamPath().addPoint(shoulder(gateStation + 85, 2.0f), 1.0f);
    link(s, finish, sparks);
    link(s, finish, crossed);
    link(s, finish, laps);
    link(s, laps, gate);
    link(s, gate, flight);

    // The northern crest: crossing it makes its pose the car's spawn pose.
    size_t crest = 0;
    for (size_t i = 0; i < n; ++i)
        if (road[i].y > road[crest].y) crest = i;
    auto* top = activeFromBegin(add(s, new TriggerAABB(roadBox(station(crest), 5.0f)), "crest_box"),
                                AbstractTrigger::kFlagOnEnter);
    auto* spawn = add(s, new ActuatorEvent(), "crest_spawn_pose");
    matrix_t pose;
    pose.setTrans(at(station(crest), 0.5f));
    spawn->setMatrix(pose);
    spawn->setActuatorSpawnPosition(true);
    link(s, top, spawn);

    // The east bend, from the end of the straight's sweep to its apex: a tube along it announces the bend. No
    // alignment corridor goes with it here: a corridor steers every car it holds, and the race's cars keep the
    // lines their drivers choose. (One over these stations at a third of the default strength cost the computer's
    // drivers up to eight seconds a lap, and the scripted player did not finish.)
    std::vector<size_t> bendStations;
    for (size_t i = 0; i < n; ++i) {
        if (road[i].x > 120.0f && road[i].z > -60.0f && road[i].z < 10.0f && bendStations.size() < 64 &&
            (bendStations.empty() || i - bendStations.back() >= 12))
            bendStations.push_back(i);
    }
    auto* bend = activeFromBegin(add(s, new TriggerSpline(), "bend_tube"), AbstractTrigger::kFlagOnEnter);
    std::vector<TriggerSpline::TriggerSplinePoint> tube(bendStations.size());
    for (size_t k = 0; k < bendStations.size(); ++k) {
        tube[k].position_ = at(station(bendStations[k]), 0.0f);
        tube[k].radius_ = ridge_circuit::kFloorHalf;
    }
    bend->setPoints(tube);
    auto* bendMessage = add(s, new EventGameplayMessage("east bend"), "bend_message");
    bendMessage->setPosition(tube.empty() ? Point3D(0, 0, 0) : tube.front().position_ + Point3D(0, 2, 0));
    link(s, bend, bendMessage);

    // The S to the north: entering and leaving it are announced.
    auto* esses = activeFromBegin(
        add(s, new TriggerPoly({Point3D(20, 0, 40), Point3D(60, 0, 40), Point3D(60, 0, 100), Point3D(20, 0, 100)}),
            "north_esses"),
        AbstractTrigger::kFlagOnEnter | AbstractTrigger::kFlagOnLeave);
    esses->setUseHeight(false);
    auto* essesMessage = add(s, new EventGameplayMessage("north esses"), "north_esses_message");
    essesMessage->setPosition(Point3D(40, 6, 70));
    link(s, esses, essesMessage);

    // The drone: a timer ticks a random chooser, which steps the drone one waypoint round its loop at a time.
    const Point3D droneCentre = at(station(30), 14.0f) + Point3D(0, 0, 18);
    auto* tick = activeFromBegin(add(s, new TriggerTimer(droneCentre + Point3D(0, -4, 0), 1000.0f), "drone_timer"), 0);
    tick->setTimerDuration(0.0f);
    auto* chance = add(s, new TriggerRand(), "drone_chance");
    chance->setPosition(droneCentre + Point3D(0, -2, 0));
    chance->setRandTrigger(true);
    // Without a start-over the chooser would be spent after its first firing.
    chance->setResetCounters(true);
    auto* drone = event_scene::addDrone(s, droneCentre, 22.0f, 12.0f);
    link(s, tick, chance);
    link(s, chance, drone);

    // Two markers of the ridge race's first challenge on the inside of the straight. The first shows the
    // challenge's red ring and, once the challenge is taken, its blue one in the same place; the second shows a
    // blue ring of its own. A gate on the road before them takes the challenge for the first car that enters it,
    // so the rings turn blue ahead of the cars.
    const RoadPoint& ringStation = station(55);
    const Point3D ringAt = at(ringStation, 0.0f) + Point3D(0, 0, ridge_circuit::kRoadHalfWidth - 1.5f);
    const struct {
        const char* name;
        MapMarkerTypes type;
        const char* ring;
    } markers[] = {{"marker_red", MAP_MARKER_1, TarviskEventManager::kRedRingAsset},
                   {"marker_blue", MAP_MARKER_2, TarviskEventManager::kBlueRingAsset}};
    std::vector<event_scene::MarkedRing> marked;
    for (const auto& m : markers)
        marked.push_back(event_scene::addMarkerWithRing(s, m.name, m.type, kRidgeRaceId, 0, ringAt, m.ring));
    auto* taken = new EventNodeConnection();
    taken->setSourceID(marked[0].marker->getID());
    taken->setTargetID(marked[1].ring->getID());
    s.addConnection(taken, true);
    auto* challengeGate = activeFromBegin(add(s, new TriggerSphere(at(station(30), 1.0f), 6.0f), "challenge_gate"),
                                          AbstractTrigger::kFlagOnEnter);
    auto* takenMessage =
        add(s, new EventGameplayMessage(ChallengeRingSwitch::kChallengeTakenMessage), "challenge_taken_message");
    takenMessage->setPosition(at(station(30), 2.0f));
    link(s, challengeGate, takenMessage);
    link(s, challengeGate, marked[0].marker);
    buildSounds(s, road);
}

// One event of the ridge race's id with one challenge: what the markers link. Its name is not the race's, so the
// race's own set-up passes it by.
std::string eventFile() {
    ref_ptr<GameplayEvent> event(
        new GameplayEvent(0, "ridge rings", {ref_ptr<Challenge>(new TimeChallenge(70, 80, 90))}, {}));
    event->setID(kRidgeRaceId);
    event->setEventData(ref_ptr<GameplayEventData>(new RaceEventData()));
    ByteWriter writer;
    gameplay_record::begin(writer, TarviskEventManager::kEventFileId, TarviskEventManager::kEventFileVersion);
    writer.writeInt(uint32_t{1});
    event->serialize(writer);
    return std::string(reinterpret_cast<const char*>(writer.getBuffer()), writer.getBufferSize());
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<std::filesystem::path> folder = event_scene::mediaFolderArgument(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& media = *folder;
    const std::string scene = event_scene::containerScene(
        "ridge_events", "RidgeEvents", [](EventNodeScene& s) { buildScene(s, ridge_circuit::stations()); });
    const bool ok = event_scene::writeFile(media / kSceneFile, scene);
    return event_scene::writeFile(media / kEventFile, eventFile()) && ok ? 0 : 1;
}
