// Writes the yard's race file, "levels/yard/yard.race": one looped race
// "yard" of twelve gates, one at each control point of the AI track's loop,
// bends included, in driving order from the south straight. Each gate faces
// the way the road runs there: the loop's tangent, from the point before it
// to the point after it (in the yard's even bends, the mean of the ways in
// and out). Gate 0 is the start line with a grid of eight poses behind it;
// every other gate has two reset poses side by side.
// With --list it also prints every gate as text, which the file check
// compares against its own decoding of the file.
// Usage: RaceFileGenerator <track.pth> <output.race> [--list]
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "RaceGrid.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Scene/Path3DManager.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/events/TarviskRaceTrackReaderWriter.h"

namespace {

constexpr const char* kRaceName = "yard";
constexpr const char* kLoopPath = "loop";
// The road is 12 units wide, its edges straight from point to point; each
// gate's posts stand where its line meets the farther of the two edges on
// either side, so that the gate spans the whole road round a bend.
constexpr float kRoadHalfWidth = 6.0f;
// A hairpin would push the posts out without end: at most this many road
// half widths out.
constexpr float kMostHalfWidths = 2.0f;
// Cars are placed this far above the slab and drop onto it.
constexpr float kPoseHeight = 0.5f;
constexpr float kResetSideOffset = 2.5f;

Point3D flatDirection(const Point3D& from, const Point3D& to) {
    Point3D d(to.x - from.x, 0.0f, to.z - from.z);
    d.normalize();
    return d;
}

matrix_t poseAt(const Point3D& position, const Point3D& forward) {
    return race_grid::uprightPose(Point3D(position.x, kPoseHeight, position.z), forward);
}

struct GatePlace {
    Point3D centre;
    Point3D forward;
    float half_width;
};

// How far from the point the gate's line, across the road, meets the road's
// edges: the edges of the straight in and of the straight out run half the
// road's width from the middle, and the farther meeting counts. In a bend
// of the yard (a turn of 62 degrees) that is 7 units rather than 6.
float halfWidthAcross(const Point3D& across, const Point3D& in, const Point3D& out) {
    const Point3D up(0.0f, 1.0f, 0.0f);
    const float nearest = std::fmin(std::fabs(across.dot(up.cross(in))), std::fabs(across.dot(up.cross(out))));
    return kRoadHalfWidth / std::fmax(nearest, 1.0f / kMostHalfWidths);
}

// Every control point of the loop, in its order, starting with the one at
// the end of the start straight (the second point of the loop).
std::vector<GatePlace> gatePlaces(const Path& loop) {
    const int n = loop.getNumControlPoints();
    std::vector<GatePlace> places;
    for (int k = 0; k < n; ++k) {
        const int i = (k + 1) % n;
        const Point3D& prev = loop.getControlPoint((i + n - 1) % n);
        const Point3D& at = loop.getControlPoint(i);
        const Point3D& next = loop.getControlPoint((i + 1) % n);
        const Point3D forward = flatDirection(prev, next);
        const Point3D across(-forward.z, 0.0f, forward.x);
        places.push_back({at, forward, halfWidthAcross(across, flatDirection(prev, at), flatDirection(at, next))});
    }
    return places;
}

bool buildRace(TarviskRaceTrackManager& race, const std::vector<GatePlace>& places) {
    if (places.size() < 2) return false;
    race.getRaceTrack().setTrackName(kRaceName);
    for (size_t g = 0; g < places.size(); ++g) {
        const GatePlace& p = places[g];
        // The posts run across the road so that the gate faces the way the road runs.
        const Point3D across(-p.forward.z, 0.0f, p.forward.x);
        race.setGate(static_cast<unsigned>(g), p.centre - across * p.half_width, p.centre + across * p.half_width);
        const Point3D side = Point3D(0.0f, 1.0f, 0.0f).cross(p.forward);
        if (g == 0) continue;
        race.setGateResetPoint(static_cast<unsigned>(g), 0, poseAt(p.centre - side * kResetSideOffset, p.forward));
        race.setGateResetPoint(static_cast<unsigned>(g), 1, poseAt(p.centre + side * kResetSideOffset, p.forward));
    }
    race.getRaceTrack().getAllRaceGates()[0].is_start_gate_ = true;
    // The grid stands on the straight between the last gate and the start line.
    const Point3D start = places[0].centre;
    const Point3D forward = flatDirection(places.back().centre, start);
    race_grid::place(race, start, forward, poseAt);
    return true;
}

void list(const TarviskRaceTrackManager& race) {
    const std::vector<RaceGate>& gates = race.getGates();
    std::printf("race %s looped %d gates %zu\n", race.getRaceTrack().getTrackName().c_str(),
                race.getRaceTrack().getTrackLooped() ? 1 : 0, gates.size());
    for (size_t g = 0; g < gates.size(); ++g) {
        const RaceGate& gate = gates[g];
        std::printf("gate %zu %.9g %.9g %.9g %.9g %.9g %.9g start %d poses %zu\n", g, gate.first_post_.x,
                    gate.first_post_.y, gate.first_post_.z, gate.second_post_.x, gate.second_post_.y,
                    gate.second_post_.z, gate.is_start_gate_ ? 1 : 0, gate.reset_poses_.size());
        for (const matrix_t& pose : gate.reset_poses_) {
            std::printf("pose");
            for (float v : pose.m) std::printf(" %.9g", v);
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool listing = argc == 4 && std::strcmp(argv[3], "--list") == 0;
    if (argc != 3 && !listing) {
        std::fprintf(stderr, "usage: %s <track.pth> <output.race> [--list]\n", argv[0]);
        return 2;
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE);
    createPlainIOEngine();
    bool ok = false;
    {
        Path3DManager paths;
        ref_ptr<TarviskRaceTrackManager> race(new TarviskRaceTrackManager());
        ByteWriter record;
        if (paths.loadPath3DFile(argv[1]) && paths.getPath(kLoopPath) &&
            buildRace(*race, gatePlaces(*paths.getPath(kLoopPath))) && race->serialize(record)) {
            TarviskRaceTrackReaderWriter file;
            file.addRaceForWrite(record, kRaceName);
            ok = file.writeFile(argv[2]);
            if (ok && listing) list(*race);
        }
    }
    IOEngine::deleteInstance();
    if (!ok) std::fprintf(stderr, "cannot make the race of %s into %s\n", argv[1], argv[2]);
    return ok ? 0 : 1;
}
