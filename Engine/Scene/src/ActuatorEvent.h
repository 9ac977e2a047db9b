// Event nodes that act on actuators: a one-shot push towards the node with an
// upward part, which can also place the actuator at the node's pose or make
// that pose its spawn pose; and an alignment corridor along a path that turns
// the actuators inside it towards the path's direction every frame.
#pragma once

#include <vector>

#include "Scene/AbstractEvent.h"

class ActuatorEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "ActuatorEvent";
    static constexpr const char* kActuatorRecordName = "EVT_ACTUATOR_ID";
    static constexpr int32_t kActuatorRecordVersion = 4;
    static constexpr uint32_t kMaxNameBytes = 1024;

    ActuatorEvent() : AbstractEvent(kTypeName) {}

    AbstractEventNode* createInstance() override { return new ActuatorEvent(); }
    void onReset() override {}
    // The push, once, for the holder that set the event off; none without a holder.
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 1 to 4; another identifier, byte order or version, a cut record or values that are not numbers
    // are refused and leave the event as it was.
    bool onDeserializeEvent(ByteReader& reader) override;

    float getForceDirectional() const { return force_directional_; }
    void setForceDirectional(float force) { force_directional_ = force; }
    float getForceUp() const { return force_up_; }
    void setForceUp(float force) { force_up_ = force; }
    bool getMoveActuatorToThisPose() const { return move_to_pose_; }
    void setMoveActuatorToThisPose(bool move) { move_to_pose_ = move; }
    bool getActuatorSpawnPosition() const { return spawn_position_; }
    void setActuatorSpawnPosition(bool spawn) { spawn_position_ = spawn; }

    // The force that the push gives an actuator at that position.
    Point3D forceFor(const Point3D& actuatorPosition);

private:
    float force_directional_ = 0.0f;
    float force_up_ = 0.0f;
    bool move_to_pose_ = false;
    bool spawn_position_ = false;
};

class ActuatorAlignmentEvent : public AbstractEvent {
public:
    static constexpr const char* kTypeName = "ActuatorAlignmentEvent";
    static constexpr const char* kAlignmentRecordName = "EVT_ACTUATOR_ID";
    static constexpr int32_t kAlignmentRecordVersion = 4;
    static constexpr uint32_t kMaxPoints = 4096;
    // Miles per hour in one metre per second.
    static constexpr float kMph = 2.2368f;
    // A height at or below this is no band: the airborne correction, which divides by it, is skipped.
    static constexpr float kHeightEpsilon = 1e-4f;

    struct AlignmentPoint {
        float negative_angle_limit_ = 35.0f;
        float positive_angle_limit_ = 35.0f;
        float strength_ = 0.03f;
        float half_width_ = 10.0f;
        float height_ = 0.0f;
        float width_falloff_ = 1.0f;
        float full_effect_speed_ = 50.0f;
        float minimum_speed_ = 0.0f;
        float target_speed_ = 0.0f;
        float push_ = 0.0f;
        Point3D position_{0.0f, 0.0f, 0.0f};
        bool air_alignment_ = false;
    };

    // What one alignment step found, for tests and the debug drawing.
    struct AlignResult {
        bool aligned = false;
        float theta = 0.0f;
        Point3D velocity;
    };

    ActuatorAlignmentEvent() : AbstractEvent(kTypeName) {}

    AbstractEventNode* createInstance() override { return new ActuatorAlignmentEvent(); }
    void onReset() override {}
    // Without inputs the corridor is active from scene preparation.
    void onScenePrep() override;
    void onStartFrameMove(SourceNodeInfo& info, const ActuatorList& actuators) override;
    void onFrameMove(SourceNodeInfo& info, float dt, const ActuatorList& actuators) override;
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    bool isRemovedOnZeroLifetime() override { return false; }
    // Identity at the bounds' centre.
    matrix_t getMatrix() override;
    // Moves every point by the shift of the centre.
    void setMatrix(const matrix_t& matrix) override;
    void onRenderDebug(AbstractPrimitives* primitives, const RGBA_float& colour,
                       const RGBA_float& activeColour) override;
    bool onSerializeEvent(ByteWriter& writer) override;
    // Versions 0 to 4; refused: another identifier, byte order or version, cut, lying or oversized counts, values
    // that are not numbers. The bounds are recomputed after every attempt.
    bool onDeserializeEvent(ByteReader& reader) override;

    // One step for the holder; the actuator's velocity is set when it is aligned.
    AlignResult alignActuator(TriggerActuatorHolder* holder, float dt);
    // The deviation of a from the direction perpendicular to b, in the horizontal plane.
    static float calculateSimpleVelocityRotation(const Point3D& a, const Point3D& b);

    const std::vector<AlignmentPoint>& getAlignmentPoints() const { return points_; }
    void setAlignmentPoints(const std::vector<AlignmentPoint>& points) {
        points_ = points;
        calculateAlignmentBounds();
    }
    const AABB& getAlignmentBounds() const { return bounds_; }
    bool getApplyAirAlignment() const { return apply_air_; }
    void setApplyAirAlignment(bool on) { apply_air_ = on; }
    bool getApplyGroundAlignment() const { return apply_ground_; }
    void setApplyGroundAlignment(bool on) { apply_ground_ = on; }
    void calculateAlignmentBounds();

private:
    Point3D segmentDirection(size_t i) const;
    void getMaxExtendsFromIndex(size_t i, Point3D& left, Point3D& right) const;
    Point3D curvePoint(size_t i, float t) const;
    Point3D getInterpFacingDir(size_t i, float t, Point3D& centre) const;
    size_t getclosestEdgeToPoint(const Point3D& q, float& t, float& distance) const;
    AlignmentPoint getInterpAlignmentPointInfo(size_t i, float t) const;

    AABB bounds_;
    std::vector<AlignmentPoint> points_;
    bool apply_air_ = true;
    bool apply_ground_ = true;
};
