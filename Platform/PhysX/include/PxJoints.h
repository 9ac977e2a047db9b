// Joints of the stand-in, each over one Bullet constraint: the revolute joint
// over a hinge, the spherical joint over a cone-twist constraint and the D6
// joint over a six-degree spring constraint. A joint's frames are given in
// its actors' local axes; the joint's x axis is the revolute axis and the
// twist axis. A null actor stands for the world. A joint enters the
// simulation at the first step that finds its actors in one scene and leaves
// it when one of them leaves the scene; the bodies joined do not collide.
#pragma once

#include <limits>

#include "PxPhysics.h"

class btTypedConstraint;

namespace physx {

struct PxJointActorIndex {
    enum Enum { eACTOR0 = 0, eACTOR1 = 1 };
};

struct PxConstraintFlag {
    enum Enum {
        eBROKEN = 1,
        ePROJECT_TO_ACTOR0 = 2,
        ePROJECT_TO_ACTOR1 = 4,
        ePROJECTION = 6,
        eCOLLISION_ENABLED = 8,
        eVISUALIZATION = 16
    };
};
typedef PxU16 PxConstraintFlags;

// Angles in radians; a pair is valid when lower < upper, both within a full turn either way.
struct PxJointAngularLimitPair {
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contactDist = -1.0f)
        : upper(upperLimit), lower(lowerLimit), contactDistance(contactDist) {}
    bool isValid() const;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
    float upper;
    float lower;
    float contactDistance;
};

// The swing about the y axis and about the z axis, each in (0, pi).
struct PxJointLimitCone {
    PxJointLimitCone(float yLimitAngle, float zLimitAngle, float contactDist = -1.0f)
        : yAngle(yLimitAngle), zAngle(zLimitAngle), contactDistance(contactDist) {}
    bool isValid() const;
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
    float yAngle;
    float zAngle;
    float contactDistance;
};

// A linear axis of a D6 joint may move within [-value, value].
struct PxJointLinearLimit {
    explicit PxJointLinearLimit(float extent, float contactDist = -1.0f)
        : value(extent), contactDistance(contactDist) {}
    bool isValid() const { return value >= 0.0f && std::isfinite(value); }
    float restitution = 0.0f;
    float spring = 0.0f;
    float damping = 0.0f;
    float value;
    float contactDistance;
};

class PxJoint {
public:
    virtual ~PxJoint();
    // Takes the joint out of its scene; the joint is freed.
    void release();
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const {
        actor0 = actor0_;
        actor1 = actor1_;
    }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return frames_[actor]; }
    // The pose of actor1's frame in actor0's frame.
    PxTransform getRelativeTransform() const;
    // The joint breaks in the first step whose constraint impulse exceeds the
    // smaller of the two times the step's length; the largest float never breaks.
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const {
        force = break_force_;
        torque = break_torque_;
    }
    void setConstraintFlags(PxConstraintFlags flags);
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    PxConstraintFlags getConstraintFlags() const { return flags_; }
    PxScene* getScene() const { return scene_; }
    void setName(const char* name) { name_ = name; }
    const char* getName() const { return name_; }

    void* userData = nullptr;

    // Stand-in internals.
    PxJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1);
    // The Bullet constraint for the current actors and frames; made again after a change.
    virtual btTypedConstraint* makeConstraint() = 0;
    // Copies the joint's limits and drives into the constraint.
    virtual void applySettings() = 0;
    void rebuild();
    PxTransform worldFrame(int index) const;
    // A frame in the frame of its actor's Bullet body, which sits at the actor's centre of mass.
    PxTransform bodyFrame(int index) const;
    // True when an actor's centre of mass moved since the constraint was made, so its frames are stale.
    bool massFramesChanged() const;
    PxRigidActor* actor0_;
    PxRigidActor* actor1_;
    PxTransform frames_[2];
    float break_force_ = std::numeric_limits<float>::max();
    float break_torque_ = std::numeric_limits<float>::max();
    PxConstraintFlags flags_ = 0;
    const char* name_ = nullptr;
    btTypedConstraint* constraint_ = nullptr;
    PxTransform built_mass_frames_[2];
    // The scene whose world holds the constraint, or null.
    PxScene* scene_ = nullptr;
};

struct PxRevoluteJointFlag {
    enum Enum { eLIMIT_ENABLED = 1, eDRIVE_ENABLED = 2, eDRIVE_FREESPIN = 4 };
};
typedef PxU16 PxRevoluteJointFlags;

class PxRevoluteJoint : public PxJoint {
public:
    // The angle of actor1's frame about the x axis of actor0's frame, in (-pi, pi].
    float getAngle() const;
    // The angular speed of that angle.
    float getVelocity() const;
    // Ignored, with an error reported, when invalid.
    void setLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getLimit() const { return limit_; }
    // With the drive enabled the angle's speed is driven towards this value.
    void setDriveVelocity(float velocity);
    float getDriveVelocity() const { return drive_velocity_; }
    void setDriveForceLimit(float limit);
    float getDriveForceLimit() const { return drive_force_limit_; }
    void setDriveGearRatio(float ratio) { gear_ratio_ = ratio; }
    float getDriveGearRatio() const { return gear_ratio_; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    void setRevoluteJointFlags(PxRevoluteJointFlags flags);
    PxRevoluteJointFlags getRevoluteJointFlags() const { return joint_flags_; }
    // Kept for the caller; Bullet's solver keeps its own error correction.
    void setProjectionLinearTolerance(float tolerance) { projection_linear_ = tolerance; }
    float getProjectionLinearTolerance() const { return projection_linear_; }
    void setProjectionAngularTolerance(float tolerance) { projection_angular_ = tolerance; }
    float getProjectionAngularTolerance() const { return projection_angular_; }

    PxRevoluteJoint(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
        : PxJoint(a0, f0, a1, f1) {}
    btTypedConstraint* makeConstraint() override;
    void applySettings() override;

private:
    PxJointAngularLimitPair limit_{-1.5707963f, 1.5707963f};
    float drive_velocity_ = 0.0f;
    float drive_force_limit_ = std::numeric_limits<float>::max();
    float gear_ratio_ = 1.0f;
    PxRevoluteJointFlags joint_flags_ = 0;
    float projection_linear_ = 1e10f;
    float projection_angular_ = 3.14159265f;
};

struct PxSphericalJointFlag {
    enum Enum { eLIMIT_ENABLED = 2 };
};
typedef PxU16 PxSphericalJointFlags;

class PxSphericalJoint : public PxJoint {
public:
    // Ignored, with an error reported, when invalid.
    void setLimitCone(const PxJointLimitCone& limit);
    PxJointLimitCone getLimitCone() const { return limit_; }
    void setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value);
    void setSphericalJointFlags(PxSphericalJointFlags flags);
    PxSphericalJointFlags getSphericalJointFlags() const { return joint_flags_; }
    void setProjectionLinearTolerance(float tolerance) { projection_linear_ = tolerance; }
    float getProjectionLinearTolerance() const { return projection_linear_; }
    // The angle between the two frames' x axes.
    float getSwingAngle() const;

    PxSphericalJoint(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
        : PxJoint(a0, f0, a1, f1) {}
    btTypedConstraint* makeConstraint() override;
    void applySettings() override;

private:
    PxJointLimitCone limit_{1.5707963f, 1.5707963f};
    PxSphericalJointFlags joint_flags_ = 0;
    float projection_linear_ = 1e10f;
};

struct PxD6Axis {
    enum Enum { eX = 0, eY = 1, eZ = 2, eTWIST = 3, eSWING1 = 4, eSWING2 = 5, eCOUNT = 6 };
};
struct PxD6Motion {
    enum Enum { eLOCKED = 0, eLIMITED = 1, eFREE = 2 };
};
struct PxD6Drive {
    enum Enum { eX = 0, eY = 1, eZ = 2, eSWING = 3, eTWIST = 4, eSLERP = 5, eCOUNT = 6 };
};
struct PxD6JointDriveFlag {
    enum Enum { eACCELERATION = 1 };
};
typedef PxU32 PxD6JointDriveFlags;

// A spring towards the drive position: force = stiffness * error - damping * speed, up to forceLimit.
struct PxD6JointDrive {
    PxD6JointDrive() = default;
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, bool isAcceleration = false)
        : stiffness(driveStiffness),
          damping(driveDamping),
          forceLimit(driveForceLimit),
          flags(isAcceleration ? PxD6JointDriveFlag::eACCELERATION : 0) {}
    bool isValid() const;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = std::numeric_limits<float>::max();
    PxD6JointDriveFlags flags = 0;
};

// Every axis starts locked. The swing limit applies to both swing axes; the
// spring constraint under it keeps each swing within a quarter turn.
class PxD6Joint : public PxJoint {
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type);
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return motion_[axis]; }
    // The twist angle, about the x axis.
    float getTwist() const;
    void setLinearLimit(const PxJointLinearLimit& limit);
    PxJointLinearLimit getLinearLimit() const { return linear_limit_; }
    void setTwistLimit(const PxJointAngularLimitPair& limit);
    PxJointAngularLimitPair getTwistLimit() const { return twist_limit_; }
    void setSwingLimit(const PxJointLimitCone& limit);
    PxJointLimitCone getSwingLimit() const { return swing_limit_; }
    // Only force drives (no acceleration flag) are simulated; the others are refused with an error.
    void setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive);
    PxD6JointDrive getDrive(PxD6Drive::Enum index) const { return drives_[index]; }
    void setDrivePosition(const PxTransform& pose);
    PxTransform getDrivePosition() const { return drive_position_; }
    void setProjectionLinearTolerance(float tolerance) { projection_linear_ = tolerance; }
    float getProjectionLinearTolerance() const { return projection_linear_; }
    void setProjectionAngularTolerance(float tolerance) { projection_angular_ = tolerance; }
    float getProjectionAngularTolerance() const { return projection_angular_; }

    PxD6Joint(PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1, const PxTransform& f1)
        : PxJoint(a0, f0, a1, f1) {}
    btTypedConstraint* makeConstraint() override;
    void applySettings() override;

private:
    PxD6Motion::Enum motion_[PxD6Axis::eCOUNT] = {};
    PxJointLinearLimit linear_limit_{std::numeric_limits<float>::max()};
    PxJointAngularLimitPair twist_limit_{-1.5707963f, 1.5707963f};
    PxJointLimitCone swing_limit_{1.5707963f, 1.5707963f};
    PxD6JointDrive drives_[PxD6Drive::eCOUNT];
    PxTransform drive_position_;
    float projection_linear_ = 1e10f;
    float projection_angular_ = 3.14159265f;
};

// Null, with an error reported, when neither actor is a body, when both are
// the same actor or when a frame is not finite.
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                       PxRigidActor* actor1, const PxTransform& localFrame1);
PxSphericalJoint* PxSphericalJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                         PxRigidActor* actor1, const PxTransform& localFrame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                           PxRigidActor* actor1, const PxTransform& localFrame1);

}  // namespace physx
