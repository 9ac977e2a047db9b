// Where each player's view last saw a vehicle bounce off the level's fence,
// one entry per viewport, written by the players and read by the fence's
// technique at the index of the render job it draws.
#pragma once

#include <vector>

#include "Kernel/Point3D.h"

struct OutOfBoundsBounce {
    static constexpr int kViewports = 4;

    static inline std::vector<Point3D> positions_;

    // Four origins, one per viewport.
    static void reset() { positions_.assign(kViewports, Point3D(0.0f, 0.0f, 0.0f)); }
    // The origin for a job without an entry.
    static Point3D positionForJob(int job) {
        if (job < 0 || static_cast<size_t>(job) >= positions_.size()) return Point3D(0.0f, 0.0f, 0.0f);
        return positions_[static_cast<size_t>(job)];
    }
};
