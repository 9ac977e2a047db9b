// The starting grid of the race files our generators write: two rows five
// units apart behind the start line, the first 2.5 units back, four cars
// across, three units apart.
#pragma once

#include "Kernel/Point3D.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"

namespace race_grid {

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
