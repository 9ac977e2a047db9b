// A race track: its gates in driving order, each a line between two posts
// with the poses a car is put back at, and the gate order rules the race
// track manager counts laps by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Point3D.h"
#include "Kernel/matrix_t.h"

class RaceGate {
public:
    // The midpoint of the posts.
    Point3D getCenter() const;
    // The way the track runs through the gate: the post line turned a quarter
    // about the upward axis, flat.
    Point3D getDirection() const;
    // Sideways along the posts (negated), forward through the gate, upward y,
    // placed at the centre.
    matrix_t getMatrix() const;

    Point3D first_post_;
    Point3D second_post_;
    // On gate 0 these are the start grid.
    std::vector<matrix_t> reset_poses_;
    uint32_t time_gate_index_ = 0;
    bool is_time_gate_ = false;
    // Stored and written back only.
    float gate_time_ = 0.0f;
    // Distance along the lap from the lap's start gate, worked out at load.
    float lap_distance_ = 0.0f;
    bool is_start_gate_ = false;
    // Only gate 0's is used.
    float start_speed_ = 0.0f;
};

class RaceTrack {
public:
    const std::string& getTrackName() const { return name_; }
    void setTrackName(const std::string& name) { name_ = name; }
    bool getTrackLooped() const { return looped_; }
    void setTrackLooped(bool looped) { looped_ = looped; }
    bool getHasOffsetStart() const { return has_offset_start_; }
    void setHasOffsetStart(bool offset) { has_offset_start_ = offset; }
    uint32_t getNumTimeGates() const { return num_time_gates_; }
    void setNumTimeGates(uint32_t count) { num_time_gates_ = count; }

    std::vector<RaceGate>& getAllRaceGates() { return gates_; }
    const std::vector<RaceGate>& getAllRaceGates() const { return gates_; }
    uint32_t getNumGates() const { return static_cast<uint32_t>(gates_.size()); }

    // The gates a lap runs through: one fewer on an offset-start track once
    // the start line is behind (skipOffsetGate).
    uint32_t getNumRaceGates(bool skipOffsetGate) const;
    // The gate after g, wrapping to 1 past the end of an offset-start track
    // when skipOffsetGate is set; an index of all bits set gives gate 0.
    uint32_t getNextGate(uint32_t g, bool skipOffsetGate) const;
    // The gate before g; gate 0 of an offset-start track is stepped over when
    // skipOffsetGate is set.
    uint32_t getPrevGate(uint32_t g, bool skipOffsetGate) const;
    // The gate itself, or a cleared gate for an index outside the list.
    const RaceGate& getRaceGate(uint32_t g) const;
    RaceGate& getRaceGate(uint32_t g);
    // The gate laps start and end at: 1 on an offset-start track, else 0.
    uint32_t getLapStartGate() const { return getNextGate(getNumGates(), true); }

private:
    std::string name_;
    bool looped_ = true;
    bool has_offset_start_ = false;
    uint32_t num_time_gates_ = 0;
    std::vector<RaceGate> gates_;
};
