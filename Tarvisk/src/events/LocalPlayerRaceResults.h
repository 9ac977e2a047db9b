// What one local player gained in a race, for the result screen.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"

class LocalPlayerRaceResults : public Referenced {
public:
    static constexpr int32_t kUnchanged = -1;

    int32_t xp_gained_ = 0;
    int32_t points_gained_ = 0;
    // The new skill level and class, each + 1; kUnchanged when they did not move.
    int32_t new_level_ = 0;
    int32_t new_class_ = 0;
};
