// One observed driver's progress along the race track.
#pragma once

#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/events/RaceTrackDriver.h"

struct RaceTrackCounter {
    // 1 while the driver is not tracked this frame (disconnected or remote).
    int32_t inactive_ = 0;
    bool guide_ = false;
    bool skip_gates_allowed_ = false;
    bool counting_started_ = false;
    bool finished_ = false;
    // The largest double for a driver who did not finish.
    double finish_time_ = 0.0;
    uint32_t next_gate_ = 0;
    float lap_fraction_ = 0.0f;
    int32_t gates_passed_ = 0;
    int32_t gate_offset_ = 0;
    bool driving_right_direction_ = true;
    int32_t race_position_ = 0;
    // -1 until the car first crosses the start line.
    int32_t laps_done_ = -1;
    int32_t most_laps_done_ = -1;
    // Laps already written to the game's log.
    int32_t laps_logged_ = 0;
    // The place its finish was last logged with; 0 before.
    int32_t finish_place_logged_ = 0;
    float best_lap_time_ = 0.0f;
    std::vector<float> lap_times_;
    int32_t time_gate_index_ = 0;
    // Entry k: the index of the gate numbered k among the time gates, and 0.
    std::vector<std::pair<uint32_t, int32_t>> time_gates_;
    bool skipping_gate_ = false;
    // Put back on the road at the gate it last passed, and not yet seen clear past that gate's line again (a
    // car settling on the line crosses it back and forth): short of the line (on it, or on the grid behind the
    // start line) it has not gone back through the gate.
    bool put_back_ = false;
    matrix_t reset_pose_;
    ref_ptr<RaceTrackDriver> driver_;
};
