// Building camera flights and writing them as a flight file, for the
// generators of the tracks' flights.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Kernel/ByteWriter.h"
#include "Kernel/Point3D.h"
#include "Tarvisk/cameras/CamSplineDataRW.h"
#include "Tarvisk/cameras/CamSplineFollowData.h"

namespace camera_flight {

// One node of the flight: where the eye is and what it looks at, its speed in units per 30 ms frame, roll and
// field of view, and whether both paths curve through it.
inline void addNode(CamSplineFollowData& f, const Point3D& eye, const Point3D& target, float speed, float roll,
                    float fov, bool curved) {
    f.positions_.push_back(eye);
    f.targets_.push_back(target);
    f.velocities_.push_back(speed);
    f.rolls_.push_back(roll);
    f.fovs_.push_back(fov);
    f.position_curve_flags_.push_back(curved);
    f.target_curve_flags_.push_back(curved);
}

// The flights, each under its name, as one file.
inline bool writeAll(const std::string& path, const std::vector<CamSplineFollowData>& flights) {
    std::vector<std::pair<std::string, ByteWriter>> blocks;
    for (const CamSplineFollowData& f : flights) {
        ByteWriter w;
        f.serialize(w);
        blocks.emplace_back(f.name_, w);
    }
    return CamSplineDataRW::writeAllCamDataToFile(path, blocks);
}

}  // namespace camera_flight
