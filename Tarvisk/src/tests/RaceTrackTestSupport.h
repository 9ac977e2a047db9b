// A ring track and drivers to run the race track manager on: gates on rays
// from the centre, the road between radius 10 and 20, driven clockwise seen
// from above; a car's place is given in gate units (u = 2.5 lies half way
// between gates 2 and 3, in segment 3).
#pragma once

#include <cmath>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "Vehicle/VehicleBase.h"
#include "Scene/MessageEngine.h"
#include "Tarvisk/events/RaceMessages.h"
#include "Tarvisk/events/RaceTrackDriver.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"

namespace race_test {

constexpr float kInner = 10.0f;
constexpr float kOuter = 20.0f;
constexpr float kRoad = 15.0f;

// The minus sign makes a growing u run clockwise from above: with 8 gates, u = 2 gives minus a
// quarter turn, the point (0, 0, -r). The gate count is a divisor and must not be 0.
inline float angleOf(float u, unsigned gates) { return -2.0f * 3.14159265358979f * u / static_cast<float>(gates); }

inline void buildRing(TarviskRaceTrackManager& race, unsigned gates, unsigned posesPerGate = 2) {
    for (unsigned k = 0; k < gates; ++k) {
        const float a = angleOf(static_cast<float>(k), gates);
        race.setGate(k, Point3D(kInner * std::cos(a), 0, kInner * std::sin(a)),
                     Point3D(kOuter * std::cos(a), 0, kOuter * std::sin(a)));
        for (unsigned p = 0; p < posesPerGate; ++p) {
            matrix_t pose;
            // Spreads the reset points evenly inside the road, never on its edges: two per gate
            // lie at radius 13.33 and 16.67.
            const float r = kInner + (kOuter - kInner) * (static_cast<float>(p) + 1.0f) / (posesPerGate + 1.0f);
            pose.setTrans(Point3D(r * std::cos(a), 0, r * std::sin(a)));
            race.setGateResetPoint(k, p, pose);
        }
    }
    // Entry 0 is taken without a check, so the ring needs at least one gate. The length is worked
    // out last, once the gates and the start mark are in place.
    race.getRaceTrack().getAllRaceGates()[0].is_start_gate_ = true;
    race.calculateAproxRaceLength();
}

// A driver moved by hand: update does nothing, so the car stays where at or standAt last put it.
// Its gate count must equal the one given to buildRing, or u names other places than the track's
// gates.
class Driver : public RaceTrackDriver {
public:
    explicit Driver(unsigned gates, uint64_t guid = 0, uint32_t index = 0,
                    GamePlayerDescription::ControllerType type = GamePlayerDescription::CT_HUMAN)
        : RaceTrackDriver(describe(guid, index, type)), gates_(gates), car_(new VehicleBase()) {}

    static GamePlayerDescription describe(uint64_t guid, uint32_t index, GamePlayerDescription::ControllerType type) {
        GamePlayerDescription d;
        d.player_id.guid_ = guid;
        d.player_id.index_ = index;
        d.controller_type = type;
        d.player_class = GamePlayerDescription::PC_DRIVER;
        return d;
    }

    void update(float) override {}
    VehicleBase* getRaceVehicle() const override { return has_car_ ? car_.get() : nullptr; }
    matrix_t getRaceChassisPose() const override { return pose_; }
    AABB getActuatorBounds() const override { return bounds_; }

    // On the road at u, facing the way the track runs (or against it).
    void at(float u, bool backwards = false, float radius = kRoad) {
        const float a = angleOf(u, gates_);
        // The tangent of the circle toward growing u: at u = 0 the car stands at (15, 0, 0) and
        // faces (0, 0, -1).
        const Point3D forward =
            backwards ? Point3D(-std::sin(a), 0, std::cos(a)) : Point3D(std::sin(a), 0, -std::cos(a));
        pose_ = matrix_t();
        pose_.setForward(forward);
        pose_.setSideways(Point3D(0, 1, 0).cross(forward));
        pose_.setTrans(Point3D(radius * std::cos(a), 0, radius * std::sin(a)));
        bounds_ = AABB(pose_.getTrans(), 2.0f, 2.0f, 2.0f);
    }
    // Moves the car and its bounds together but keeps the heading of the call before.
    void standAt(const Point3D& p) {
        pose_.setTrans(p);
        bounds_ = AABB(p, 2.0f, 2.0f, 2.0f);
    }
    // At p, facing along a flat forward.
    void standAt(const Point3D& p, const Point3D& forward) {
        // Starts from a fresh matrix so that nothing of the last heading stays; the place and
        // bounds come from the other overload.
        pose_ = matrix_t();
        pose_.setForward(forward);
        pose_.setSideways(Point3D(0, 1, 0).cross(forward));
        standAt(p);
    }
    void dropCar() { has_car_ = false; }

    int finishes_ = 0;

protected:
    void onRaceFinished() override { ++finishes_; }

private:
    unsigned gates_;
    ref_ptr<VehicleBase> car_;
    bool has_car_ = true;
    matrix_t pose_;
    AABB bounds_;
};

// Counts the race messages delivered while it is subscribed.
class RaceMessageLog : public MessageSubscriber {
public:
    // Subscribed from construction to destruction, so the engine must outlive the log.
    explicit RaceMessageLog(MessageEngine& engine) : engine_(engine) { engine_.addSubscriber(this); }
    ~RaceMessageLog() { engine_.removeSubscriber(this); }
    void onMessage(GSMessage* message) override {
        if (auto* f = dynamic_cast<MsgRaceFinished*>(message)) {
            finished_.push_back({f->getDriver(), f->getDidNotFinish()});
            // Runs after the finish is recorded, so the callback already finds it in finished_. It
            // may be left empty.
            if (on_finished_) on_finished_(f->getDriver());
        } else if (dynamic_cast<MsgRaceComplete*>(message)) {
            ++complete_;
        }
    }
    struct Finish {
        // Not owned: valid only as long as the test keeps the driver.
        RaceTrackDriver* driver;
        int didNotFinish;
    };
    std::vector<Finish> finished_;
    int complete_ = 0;
    std::function<void(RaceTrackDriver*)> on_finished_;

private:
    MessageEngine& engine_;
};

}  // namespace race_test
