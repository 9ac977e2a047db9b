// The starting grid of the race files our generators write: two rows five
// units apart behind the start line, the first 2.5 units back, four cars
// across, three units apart; and the upright pose of a car on it.
#pragma once

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"

namespace race_grid {

// A car standing upright at `at`, facing `forward` on the ground plane: the pose of a start position or a gate's
// reset point.
inline matrix_t uprightPose(const Point3D& at, const Point3D& forward) {
    const Point3D up(0.0f, 1.0f, 0.0f);
    matrix_t pose;
    pose.setSideways(up.cross(forward));
    pose.setUpward(up);
    pose.setForward(forward);
    pose.setTrans(at);
    return pose;
}

constexpr float kRowGap = 5.0f;
constexpr float kFirstRow = 2.5f;
constexpr float kColumnGap = 3.0f;
constexpr int kColumns = 4;
constexpr int kRows = 2;

// Sets the race's start positions behind `start` on the way `forward`, row by row; `poseAt(point, forward)` gives
// the pose of a car standing at a point.
template <class PoseAt>
void place(TarviskRaceTrackManager& race, const Point3D& start, const Point3D& forward, PoseAt poseAt) {
    const Point3D side = Point3D(0.0f, 1.0f, 0.0f).cross(forward);
    unsigned slot = 0;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const float back = kFirstRow + kRowGap * static_cast<float>(row);
            const float across = kColumnGap * (static_cast<float>(column) - 0.5f * (kColumns - 1));
            race.setStartPosition(slot++, poseAt(start - forward * back + side * across, forward));
        }
    }
}

}  // namespace race_grid
