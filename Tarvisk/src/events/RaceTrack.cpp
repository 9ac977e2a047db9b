/*
 * Works out a gate's pose from its two posts and steps through the gate list as a ring, with gate
 * 0 left out of later laps on an offset-start track.
 */
#include "Tarvisk/events/RaceTrack.h"

Point3D RaceGate::getCenter() const { return (first_post_ + second_post_) * 0.5f; }

// The order of the posts sets the direction: from (0,0,0) to (10,0,0) it is (0,0,-1), and swapping
// them reverses it.
Point3D RaceGate::getDirection() const {
    const Point3D d = (second_post_ - first_post_).getNormalized();
    return Point3D(d.z, 0.0f, -d.x);
}

matrix_t RaceGate::getMatrix() const {
    const Point3D d = (second_post_ - first_post_).getNormalized();
    matrix_t m;
    m.setSideways(Point3D(-d.x, -d.y, -d.z));
    m.setForward(Point3D(d.z, 0.0f, -d.x));
    m.setUpward(Point3D(0.0f, 1.0f, 0.0f));
    m.setTrans(getCenter());
    return m;
}

uint32_t RaceTrack::getNumRaceGates(bool skipOffsetGate) const {
    const uint32_t n = getNumGates();
    return (skipOffsetGate && has_offset_start_ && n > 0) ? n - 1 : n;
}

uint32_t RaceTrack::getNextGate(uint32_t g, bool skipOffsetGate) const {
    const uint32_t n = getNumGates();
    if (n == 0) return 0;
    // Unsigned: all bits set wraps to 0 here, so it names gate 0.
    const uint32_t next = g + 1;
    if (next < n) return next;
    return (skipOffsetGate && has_offset_start_) ? 1 : 0;
}

uint32_t RaceTrack::getPrevGate(uint32_t g, bool skipOffsetGate) const {
    const uint32_t n = getNumGates();
    if (n == 0) return 0;
    uint32_t prev = g > 0 ? g - 1 : n - 1;
    // With five gates, stepping back from gate 1 reaches 0 and moves on to 4.
    if (skipOffsetGate && has_offset_start_ && prev == 0) prev = n - 1;
    return prev;
}

namespace {
// One shared gate, reset on every call, so anything written to it is lost at the next lookup
// outside the list.
RaceGate& clearedGate() {
    static RaceGate gate;
    gate = RaceGate();
    return gate;
}
}  // namespace

const RaceGate& RaceTrack::getRaceGate(uint32_t g) const { return g < gates_.size() ? gates_[g] : clearedGate(); }

RaceGate& RaceTrack::getRaceGate(uint32_t g) { return g < gates_.size() ? gates_[g] : clearedGate(); }
