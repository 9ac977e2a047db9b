// What triggers react to and actuator events act on: an object with a place,
// a bounding box, a pose and a velocity that can be moved and pushed. An
// actuator registers itself with the event module while it lives; the module
// keeps one holder per slot with copies of its data of the frame, handed to
// every node update.
#pragma once

#include <cstdint>

#include "Kernel/AABB.h"
#include "Kernel/Point3D.h"
#include "Kernel/Referenced.h"
#include "Kernel/matrix_t.h"

class ByteReader;
class ByteWriter;
class Settings;

// The groups of actuators; a trigger reacts to the channels of its mask.
enum ActuatorChannelFlags : int32_t {
    ACTUATOR_CHANNEL_PLAYER = 1,
    ACTUATOR_CHANNEL_2 = 2,
    ACTUATOR_CHANNEL_4 = 4,
    // The stand-in of free slots.
    ACTUATOR_CHANNEL_DUMMY = 8,
};

class TriggerActuator {
public:
    // Registers with the event module when one exists.
    explicit TriggerActuator(ActuatorChannelFlags channel = ACTUATOR_CHANNEL_PLAYER);
    TriggerActuator(const TriggerActuator&) = delete;
    TriggerActuator& operator=(const TriggerActuator&) = delete;
    // Gives the slot back to the dummy.
    virtual ~TriggerActuator();
    virtual AABB getActuatorBounds() = 0;
    virtual Point3D getActuatorPosition() = 0;
    virtual void setActuatorMatrix(const matrix_t& matrix) = 0;
    virtual void setActuatorForce(Point3D force) = 0;
    virtual Point3D getActuatorLinVel() = 0;
    virtual void setActuatorLinVel(const Point3D& velocity) = 0;
    virtual const matrix_t& getActuatorMatrix() = 0;
    virtual void applyForceToActuator(const Point3D& force) = 0;
    virtual void applyTorqueToActuator(const Point3D& torque) = 0;
    virtual bool isActuatorOnGround() = 0;
    // Recording samples: no actuator of the game records, so both answer false.
    virtual bool grabActuatorSample(ByteWriter& writer, const float& time, Settings& settings);
    virtual bool pushActuatorSample(ByteReader* reader, const int& index, const float& time, const float& blend,
                                    Settings& settings);

    void registerActuator();
    void unregisterActuator();
    const ActuatorChannelFlags& getActuatorChannel() const { return channel_; }
    void setActuatorChannel(const ActuatorChannelFlags& channel) { channel_ = channel; }
    const int32_t& getActuatorId() const { return id_; }
    void setActuatorId(const int32_t& id) { id_ = id; }
    const matrix_t& getFixedSpawnPose() const { return spawn_pose_; }
    // A missing pose gives all zeros.
    void setFixedSpawnPose(const matrix_t* pose);

private:
    int32_t id_ = -1;
    ActuatorChannelFlags channel_;
    matrix_t spawn_pose_;
};

class TriggerActuatorHolder : public Referenced {
public:
    // The default holder stands for the event module's dummy (none without a module).
    TriggerActuatorHolder();
    explicit TriggerActuatorHolder(TriggerActuator* actuator) : actuator_(actuator) {}

    TriggerActuator* getActuator() const { return actuator_; }
    void setActuator(TriggerActuator* actuator) { actuator_ = actuator; }
    // Copies the actuator's data of this frame.
    void refresh();
    // The copies of the actuator's data, refreshed once a frame.
    AABB bounds_;
    matrix_t matrix_;
    Point3D position_;
    Point3D linear_velocity_;

private:
    TriggerActuator* actuator_;
};

// Fills the slots of unregistered actuators: as far away as a float goes, inert.
class DummyActuator : public TriggerActuator {
public:
    explicit DummyActuator(ActuatorChannelFlags channel = ACTUATOR_CHANNEL_DUMMY) : TriggerActuator(channel) {}
    static constexpr float kFar = 3.4028235e38f;

    AABB getActuatorBounds() override;
    Point3D getActuatorPosition() override { return Point3D(kFar, kFar, kFar); }
    void setActuatorMatrix(const matrix_t&) override {}
    void setActuatorForce(Point3D) override {}
    Point3D getActuatorLinVel() override { return Point3D(0.0f, 0.0f, 0.0f); }
    void setActuatorLinVel(const Point3D&) override {}
    const matrix_t& getActuatorMatrix() override;
    void applyForceToActuator(const Point3D&) override {}
    void applyTorqueToActuator(const Point3D&) override {}
    bool isActuatorOnGround() override { return false; }

private:
    // Per dummy, returned by reference: callers holding one never see another dummy's writes.
    matrix_t matrix_;
};
