// Writes the yard's camera flights: "levels/yard/level_flights.cam", the
// flights shown before a race (a curved circle round the yard that rolls and
// zooms, then a straight pass along the start, and a spare flight left out by
// its negative order), and "levels/yard/countdown_flights.cam", the straight
// drop onto the start line under the countdown.
// Usage: CameraFlightGenerator <level file> <countdown file>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CameraFlightFile.h"
#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Log.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The start line lies on the south straight of the yard's track.
const Point3D kStartLine(0.0f, 0.0f, -15.0f);

// Speeds are units per 30 ms frame: 0.4 is about 13 units a second.
using camera_flight::addNode;

CamSplineFollowData circle() {
    CamSplineFollowData f;
    f.name_ = "yard_circle";
    f.order_ = 0;
    f.hud_movie_ = "movies/level_intro.swf";
    f.hud_call_ = "showLevelName";
    const int nodes = 8;
    for (int i = 0; i <= nodes; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / nodes;
        // Banked into the turn, and zooming in from 70 to 45 degrees on the way round.
        const float roll = 0.15f * std::sin(a);
        const float fov = 70.0f - 25.0f * static_cast<float>(i) / nodes;
        addNode(f, Point3D(30.0f * std::cos(a), 12.0f, 30.0f * std::sin(a)), Point3D(0.0f, 0.0f, 0.0f), 0.4f, roll, fov,
                true);
    }
    return f;
}

CamSplineFollowData startPass() {
    CamSplineFollowData f;
    f.name_ = "start_pass";
    f.order_ = 1;
    f.speed_factor_ = 1.25f;
    addNode(f, Point3D(-18.0f, 3.0f, -19.0f), Point3D(-10.0f, 0.5f, -15.0f), 0.25f, 0.0f, 60.0f, false);
    addNode(f, Point3D(0.0f, 3.0f, -19.0f), kStartLine, 0.25f, 0.0f, 60.0f, false);
    addNode(f, Point3D(18.0f, 3.0f, -19.0f), Point3D(10.0f, 0.5f, -15.0f), 0.25f, 0.0f, 60.0f, false);
    return f;
}

CamSplineFollowData spare() {
    CamSplineFollowData f;
    f.name_ = "spare_high";
    f.order_ = -1;
    addNode(f, Point3D(0.0f, 60.0f, 0.0f), Point3D(0.0f, 0.0f, 0.0f), 0.2f, 0.0f, 70.0f, false);
    addNode(f, Point3D(0.0f, 40.0f, -1.0f), Point3D(0.0f, 0.0f, 0.0f), 0.2f, 0.0f, 70.0f, false);
    return f;
}

CamSplineFollowData countdown() {
    CamSplineFollowData f;
    f.name_ = "countdown_drop";
    f.hud_movie_ = "movies/countdown.swf";
    f.hud_call_ = "startCountdown";
    addNode(f, Point3D(0.0f, 20.0f, -35.0f), kStartLine, 0.2f, 0.0f, 55.0f, false);
    addNode(f, Point3D(0.0f, 4.0f, -24.0f), kStartLine, 0.2f, 0.0f, 55.0f, false);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <level flight file> <countdown flight file>\n", argv[0]);
        return 2;
    }
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE);
    createPlainIOEngine();
    const bool ok = camera_flight::writeAll(argv[1], {circle(), startPass(), spare()}) &&
                    camera_flight::writeAll(argv[2], {countdown()});
    IOEngine::deleteInstance();
    if (!ok) std::fprintf(stderr, "cannot write %s or %s\n", argv[1], argv[2]);
    return ok ? 0 : 1;
}
