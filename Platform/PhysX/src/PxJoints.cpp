/*
 * Wraps Bullet's hinge, cone-twist and six-axis spring constraints as joints between two actors,
 * or between an actor and the world. Each joint keeps its own settings, so its Bullet constraint
 * can be thrown away and rebuilt from them through makeConstraint and applySettings. Creating a
 * joint puts it in a shared registry but not in a world: jointsBeforeStep adds the constraint once
 * the actors are in the scene, and jointsAfterStep takes out those that broke. The registry's
 * mutex covers the list and the joints' moves into and out of worlds. A constraint has to leave
 * its world before it is deleted, which is why leaveWorld comes first wherever one is dropped.
 */
#include "PxJoints.h"

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Joints.h"
#include "PxScene.h"
#include "SceneData.h"

namespace physx {
namespace {
constexpr float kJointsPi = 3.14159265358979f;
constexpr float kFullTurn = 2.0f * kJointsPi;
// Bullet's spans at this size mean "no limit".
constexpr float kNoSpan = 1e30f;

struct JointRegistry {
    // Not recursive: code that holds it must call the helpers that expect it held, leaveWorld and
    // rebuild, and not the public functions that lock it themselves.
    std::mutex mutex;
    // In the order the joints were made: a step adds their constraints to the world, and so to the solver, in
    // this order, which must not follow the addresses the allocator happened to give them.
    std::vector<PxJoint*> joints;
};
// Built on first use, and C++ makes that first use thread-safe.
JointRegistry& joints() {
    static JointRegistry r;
    return r;
}

btTransform jointsBt(const PxTransform& t) {
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), btVector3(t.p.x, t.p.y, t.p.z));
}
// A missing actor stands for the world, for which Bullet has one shared fixed body.
btRigidBody& bodyOf(PxRigidActor* actor) { return actor ? *actor->body_ : btTypedConstraint::getFixedBody(); }

// The hinge turns about its frames' z axis; the joint's axis is x. A quarter
// turn about -y takes z to -x and x to z, so the hinge angle grows as the
// joint's does.
btTransform hingeFrame(const PxTransform& frame) {
    // The turn is multiplied on the right, so it acts in the joint frame's own axes and leaves the
    // frame's position alone.
    return jointsBt(frame) * btTransform(btQuaternion(btVector3(0, 1, 0), -0.5f * kJointsPi));
}

// The angle of a rotation about x, in (-pi, pi].
float twistOf(const PxQuat& q) {
    // q and -q are the same rotation, but the doubled angle can differ by a full turn, which the
    // two tests fold back. For x = w = -0.7071 it is 2 * -135 = -270 degrees, which becomes 90,
    // the same as for x = w = 0.7071. y and z are ignored, so any swing is left out.
    float angle = 2.0f * std::atan2(q.x, q.w);
    if (angle > kJointsPi) angle -= kFullTurn;
    if (angle <= -kJointsPi) angle += kFullTurn;
    return angle;
}

bool finite(const PxTransform& t) {
    return t.p.isFinite() && std::isfinite(t.q.x) && std::isfinite(t.q.y) && std::isfinite(t.q.z) &&
           std::isfinite(t.q.w);
}

// At least one side must be a dynamic body, since a joint between two fixed things has nothing to
// move. The other may be static or null, but not the same actor.
bool validActors(PxRigidActor* a0, PxRigidActor* a1, const PxTransform& f0, const PxTransform& f1, const char* who) {
    auto isBody = [](PxRigidActor* a) { return a && a->getType() == PxActorType::eRIGID_DYNAMIC; };
    if ((!isBody(a0) && !isBody(a1)) || a0 == a1 || !finite(f0) || !finite(f1)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, who);
        return false;
    }
    return true;
}

template <class Joint>
Joint* registerJoint(Joint* joint) {
    // This cannot be done in PxJoint's constructor, because rebuild calls the virtual
    // makeConstraint and applySettings of the finished class. No lock is needed yet, as no step
    // can find the joint before it is listed.
    joint->rebuild();
    std::lock_guard<std::mutex> lock(joints().mutex);
    joints().joints.push_back(joint);
    return joint;
}

// Called with the registry locked.
void leaveWorld(PxJoint& joint) {
    // A null scene_ means the constraint is in no world, so a second call does nothing.
    if (!joint.scene_) return;
    standin::worldOf(*joint.scene_).removeConstraint(joint.constraint_);
    joint.scene_ = nullptr;
}
}  // namespace

// The bounds must differ and each lie less than a full turn from zero. NaN and infinity fail.
bool PxJointAngularLimitPair::isValid() const {
    return std::isfinite(lower) && std::isfinite(upper) && lower < upper && lower > -kFullTurn && upper < kFullTurn;
}
bool PxJointLimitCone::isValid() const {
    return std::isfinite(yAngle) && std::isfinite(zAngle) && yAngle > 0.0f && zAngle > 0.0f && yAngle < kJointsPi &&
           zAngle < kJointsPi;
}
// The force limit may be infinite, unlike stiffness and damping, but not NaN.
bool PxD6JointDrive::isValid() const {
    return std::isfinite(stiffness) && stiffness >= 0.0f && std::isfinite(damping) && damping >= 0.0f &&
           forceLimit >= 0.0f && !std::isnan(forceLimit);
}

// Stores the ends and makes no constraint; registerJoint follows with rebuild.
PxJoint::PxJoint(PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
    : actor0_(actor0), actor1_(actor1), frames_{frame0, frame1} {}

// The joint must be out of its world by now, as Bullet's world holds a plain pointer to the
// constraint. release and releaseAllJoints see to that.
PxJoint::~PxJoint() { delete constraint_; }

void PxJoint::release() {
    {
        std::lock_guard<std::mutex> lock(joints().mutex);
        leaveWorld(*this);
        std::vector<PxJoint*>& all = joints().joints;
        const auto at = std::find(all.begin(), all.end(), this);
        // Erasing keeps the rest in their order of creation. The lock ends with this block, before
        // the object is deleted.
        if (at != all.end()) all.erase(at);
    }
    delete this;
}

void PxJoint::rebuild() {
    // Called with the registry locked, or before the joint is registered.
    leaveWorld(*this);
    // The new constraint is left outside any world; the next jointsBeforeStep adds it.
    delete constraint_;
    constraint_ = nullptr;
    // A broken joint stays without a constraint, and later setters then just store their values.
    if (flags_ & PxConstraintFlag::eBROKEN) return;
    for (int i = 0; i < 2; ++i) {
        PxRigidActor* actor = i == 0 ? actor0_ : actor1_;
        // Remembers the mass frames that the constraint's frames are about to be built from, for
        // massFramesChanged to compare with.
        built_mass_frames_[i] = actor ? actor->mass_frame_ : PxTransform(PxIdentity);
    }
    constraint_ = makeConstraint();
    applySettings();
}

// Joint frames are given in the actor's frame, while Bullet's body sits at the centre of mass.
// With the joint at x = 3 and the mass frame at x = 1, both unrotated, Bullet gets x = 2.
PxTransform PxJoint::bodyFrame(int index) const {
    PxRigidActor* actor = index == 0 ? actor0_ : actor1_;
    return actor ? actor->mass_frame_.getInverse() * frames_[index] : frames_[index];
}

bool PxJoint::massFramesChanged() const {
    for (int i = 0; i < 2; ++i) {
        PxRigidActor* actor = i == 0 ? actor0_ : actor1_;
        const PxTransform now = actor ? actor->mass_frame_ : PxTransform(PxIdentity);
        const PxTransform& built = built_mass_frames_[i];
        // An exact comparison is right here: the built frame is a plain copy, so an untouched mass
        // frame matches it bit for bit.
        if (!(now.p == built.p) || now.q.x != built.q.x || now.q.y != built.q.y || now.q.z != built.q.z ||
            now.q.w != built.q.w) {
            return true;
        }
    }
    return false;
}

void PxJoint::setActors(PxRigidActor* actor0, PxRigidActor* actor1) {
    if (!validActors(actor0, actor1, frames_[0], frames_[1], "PxJoint::setActors: invalid actors")) return;
    // The old actors' constraint is taken out and the new one made under one lock, so a step
    // cannot see a mixture. A joint that broke stays broken with its new actors.
    std::lock_guard<std::mutex> lock(joints().mutex);
    actor0_ = actor0;
    actor1_ = actor1;
    rebuild();
}

void PxJoint::setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& localPose) {
    if (!finite(localPose)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setLocalPose: pose not finite");
        return;
    }
    std::lock_guard<std::mutex> lock(joints().mutex);
    // The constraint was built with the old frame, so it is made anew instead of being adjusted.
    frames_[actor] = localPose;
    rebuild();
}

// Works from the actor's pose, so the mass frame that bodyFrame removes plays no part here.
// Without an actor the frame is already in world space.
PxTransform PxJoint::worldFrame(int index) const {
    PxRigidActor* actor = index == 0 ? actor0_ : actor1_;
    return actor ? actor->getGlobalPose() * frames_[index] : frames_[index];
}

// The second frame as seen from the first; the joint angle and twist are read from it.
PxTransform PxJoint::getRelativeTransform() const { return worldFrame(0).getInverse() * worldFrame(1); }

void PxJoint::setBreakForce(float force, float torque) {
    // Written as negated comparisons so that NaN is refused too, while infinity passes. The values
    // reach Bullet at the next jointsBeforeStep.
    if (!(force >= 0.0f) || !(torque >= 0.0f)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxJoint::setBreakForce: negative value");
        return;
    }
    break_force_ = force;
    break_torque_ = torque;
}

void PxJoint::setConstraintFlags(PxConstraintFlags flags) {
    // Broken is the simulation's to set.
    std::lock_guard<std::mutex> lock(joints().mutex);
    // Has to be worked out before flags_ is overwritten. If the switch changed, the constraint
    // leaves the world, and the next step adds it again with the new setting.
    const bool collisionChanged = ((flags ^ flags_) & PxConstraintFlag::eCOLLISION_ENABLED) != 0;
    flags_ =
        static_cast<PxConstraintFlags>((flags & ~PxConstraintFlag::eBROKEN) | (flags_ & PxConstraintFlag::eBROKEN));
    // The world reads the collision switch when the constraint enters it.
    if (collisionChanged) leaveWorld(*this);
}

void PxJoint::setConstraintFlag(PxConstraintFlag::Enum flag, bool value) {
    setConstraintFlags(
        static_cast<PxConstraintFlags>(value ? (flags_ | flag) : (flags_ & ~static_cast<PxConstraintFlags>(flag))));
}

// Revolute.
btTypedConstraint* PxRevoluteJoint::makeConstraint() {
    // The body frames are turned after the mass frame is taken off, so the quarter turn is about
    // the joint's own axes.
    return new btHingeConstraint(bodyOf(actor0_), bodyOf(actor1_), hingeFrame(bodyFrame(0)), hingeFrame(bodyFrame(1)),
                                 false);
}

void PxRevoluteJoint::applySettings() {
    // The cast relies on makeConstraint above, which makes nothing but hinges. The pointer is null
    // once the joint has lost its constraint.
    auto* hinge = static_cast<btHingeConstraint*>(constraint_);
    if (!hinge) return;
    if (joint_flags_ & PxRevoluteJointFlag::eLIMIT_ENABLED) {
        hinge->setLimit(limit_.lower, limit_.upper);
    } else {
        // A lower bound above the upper one tells Bullet's hinge that it is free.
        hinge->setLimit(1.0f, -1.0f);
    }
    // The motor gets the drive velocity times the gear ratio: 2 with a ratio of 3 asks for 6. The
    // present impulse bound is passed back in so that this call does not disturb it.
    if (joint_flags_ & PxRevoluteJointFlag::eDRIVE_ENABLED) {
        // The impulse bound is set per step from the force limit.
        hinge->enableAngularMotor(true, drive_velocity_ * gear_ratio_, hinge->getMaxMotorImpulse());
    } else {
        hinge->enableMotor(false);
    }
}

// Wraps at half a turn even if the limits reach further: a joint turned by 270 degrees reads as
// -90.
float PxRevoluteJoint::getAngle() const { return twistOf(getRelativeTransform().q); }

// Spin of the second actor relative to the first, along the first frame's x axis. A side that is
// null or not a PxRigidBody counts as still, so 3 against 1 about the axis gives 2.
float PxRevoluteJoint::getVelocity() const {
    const PxVec3 axis = worldFrame(0).rotate(PxVec3(1.0f, 0.0f, 0.0f));
    auto spin = [](PxRigidActor* a) {
        auto* body = a ? a->is<PxRigidBody>() : nullptr;
        return body ? body->getAngularVelocity() : PxVec3(0.0f);
    };
    return (spin(actor1_) - spin(actor0_)).dot(axis);
}

void PxRevoluteJoint::setLimit(const PxJointAngularLimitPair& limit) {
    if (!limit.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setLimit: invalid limit");
        return;
    }
    // Stored even while the limit flag is off, and used once the flag is set.
    limit_ = limit;
    applySettings();
}

void PxRevoluteJoint::setDriveVelocity(float velocity) {
    if (!std::isfinite(velocity)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setDriveVelocity: not finite");
        return;
    }
    drive_velocity_ = velocity;
    applySettings();
}

void PxRevoluteJoint::setDriveForceLimit(float limit) {
    if (!(limit >= 0.0f)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxRevoluteJoint::setDriveForceLimit: negative");
        return;
    }
    // Nothing is applied here, because jointsBeforeStep reads the limit on each step and turns it
    // into an impulse.
    drive_force_limit_ = limit;
}

void PxRevoluteJoint::setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value) {
    setRevoluteJointFlags(
        static_cast<PxRevoluteJointFlags>(value ? (joint_flags_ | flag) : (joint_flags_ & ~static_cast<PxU16>(flag))));
}

void PxRevoluteJoint::setRevoluteJointFlags(PxRevoluteJointFlags flags) {
    // Applying the settings again also undoes what a cleared flag had switched on, since each has
    // an off branch.
    joint_flags_ = flags;
    applySettings();
}

// Spherical.
btTypedConstraint* PxSphericalJoint::makeConstraint() {
    // Bullet's cone-twist constraint twists about x as the joint does, so its frames need no
    // quarter turn like the hinge's.
    return new btConeTwistConstraint(bodyOf(actor0_), bodyOf(actor1_), jointsBt(bodyFrame(0)), jointsBt(bodyFrame(1)));
}

void PxSphericalJoint::applySettings() {
    auto* cone = static_cast<btConeTwistConstraint*>(constraint_);
    if (!cone) return;
    // The first span is the swing about z, the second about y; the twist stays free.
    if (joint_flags_ & PxSphericalJointFlag::eLIMIT_ENABLED) {
        cone->setLimit(limit_.zAngle, limit_.yAngle, kNoSpan);
    } else {
        // With the limit off both swings are opened as well, replacing whatever spans were set
        // earlier.
        cone->setLimit(kNoSpan, kNoSpan, kNoSpan);
    }
}

void PxSphericalJoint::setLimitCone(const PxJointLimitCone& limit) {
    if (!limit.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxSphericalJoint::setLimitCone: invalid limit");
        return;
    }
    limit_ = limit;
    applySettings();
}

void PxSphericalJoint::setSphericalJointFlag(PxSphericalJointFlag::Enum flag, bool value) {
    setSphericalJointFlags(
        static_cast<PxSphericalJointFlags>(value ? (joint_flags_ | flag) : (joint_flags_ & ~static_cast<PxU16>(flag))));
}

void PxSphericalJoint::setSphericalJointFlags(PxSphericalJointFlags flags) {
    joint_flags_ = flags;
    applySettings();
}

// The angle between the two x axes, from 0 to pi, so twist has no effect on it. Rounding can lift
// the dot product of equal axes a little above 1, where acos would give NaN, hence the clamp.
float PxSphericalJoint::getSwingAngle() const {
    const PxVec3 x0 = worldFrame(0).rotate(PxVec3(1.0f, 0.0f, 0.0f));
    const PxVec3 x1 = worldFrame(1).rotate(PxVec3(1.0f, 0.0f, 0.0f));
    return std::acos(std::clamp(x0.dot(x1), -1.0f, 1.0f));
}

// D6.
btTypedConstraint* PxD6Joint::makeConstraint() {
    return new btGeneric6DofSpring2Constraint(bodyOf(actor0_), bodyOf(actor1_), jointsBt(bodyFrame(0)),
                                              jointsBt(bodyFrame(1)), RO_XYZ);
}

void PxD6Joint::applySettings() {
    auto* six = static_cast<btGeneric6DofSpring2Constraint*>(constraint_);
    if (!six) return;
    // Bullet reads a lower bound above the upper one as a free axis.
    auto range = [&](int axis, float lo, float hi) {
        // All three cases set the limit, so changing an axis from one motion to another leaves
        // nothing of the old range behind.
        switch (motion_[axis]) {
        case PxD6Motion::eLOCKED: six->setLimit(axis, 0.0f, 0.0f); break;
        case PxD6Motion::eLIMITED: six->setLimit(axis, lo, hi); break;
        case PxD6Motion::eFREE: six->setLimit(axis, 1.0f, -1.0f); break;
        }
    };
    // The axis numbers go to Bullet unchanged, so the enum must keep its order: the three linear
    // axes first, then twist and the two swings.
    for (int axis = PxD6Axis::eX; axis <= PxD6Axis::eZ; ++axis) range(axis, -linear_limit_.value, linear_limit_.value);
    range(PxD6Axis::eTWIST, twist_limit_.lower, twist_limit_.upper);
    range(PxD6Axis::eSWING1, -swing_limit_.yAngle, swing_limit_.yAngle);
    range(PxD6Axis::eSWING2, -swing_limit_.zAngle, swing_limit_.zAngle);

    // Indexed by the same axis numbers. Twice the arcsine of y or z is the full angle for a turn
    // about that axis alone: 60 degrees about y has y = 0.5, whose arcsine is 30 degrees.
    const float target[PxD6Axis::eCOUNT] = {drive_position_.p.x,
                                            drive_position_.p.y,
                                            drive_position_.p.z,
                                            twistOf(drive_position_.q),
                                            2.0f * std::asin(std::clamp(drive_position_.q.y, -1.0f, 1.0f)),
                                            2.0f * std::asin(std::clamp(drive_position_.q.z, -1.0f, 1.0f))};
    auto driveOf = [&](int axis) -> const PxD6JointDrive& {
        switch (axis) {
        case PxD6Axis::eX: return drives_[PxD6Drive::eX];
        case PxD6Axis::eY: return drives_[PxD6Drive::eY];
        case PxD6Axis::eZ: return drives_[PxD6Drive::eZ];
        case PxD6Axis::eTWIST:
            // The twist's own drive wins if it has any stiffness or damping; otherwise the slerp
            // drive takes over. With a twist drive of 0 and 0 and a slerp stiffness of 50, the
            // twist spring gets 50.
            return drives_[PxD6Drive::eTWIST].stiffness + drives_[PxD6Drive::eTWIST].damping > 0.0f
                       ? drives_[PxD6Drive::eTWIST]
                       : drives_[PxD6Drive::eSLERP];
        default:
            // Both swing axes arrive here and share one drive, with the same fallback.
            return drives_[PxD6Drive::eSWING].stiffness + drives_[PxD6Drive::eSWING].damping > 0.0f
                       ? drives_[PxD6Drive::eSWING]
                       : drives_[PxD6Drive::eSLERP];
        }
    };
    for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis) {
        const PxD6JointDrive& drive = driveOf(axis);
        const bool on = drive.stiffness > 0.0f || drive.damping > 0.0f;
        // Called for idle axes too, so a drive set back to zero switches off the spring it had
        // turned on.
        six->enableSpring(axis, on);
        if (!on) continue;
        // The false stops Bullet from limiting the value itself, so the spring gets the stiffness
        // and damping as they were set.
        six->setStiffness(axis, drive.stiffness, false);
        six->setDamping(axis, drive.damping, false);
        six->setEquilibriumPoint(axis, target[axis]);
    }
}

void PxD6Joint::setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum type) {
    // An axis out of range is ignored without an error report, and the arrays are not touched.
    if (axis < 0 || axis >= PxD6Axis::eCOUNT) return;
    motion_[axis] = type;
    applySettings();
}

float PxD6Joint::getTwist() const { return twistOf(getRelativeTransform().q); }

void PxD6Joint::setLinearLimit(const PxJointLinearLimit& limit) {
    if (!limit.isValid()) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setLinearLimit: invalid limit");
        return;
    }
    linear_limit_ = limit;
    applySettings();
}

void PxD6Joint::setTwistLimit(const PxJointAngularLimitPair& limit) {
    // The spring constraint keeps its angles within half a turn either way.
    if (!limit.isValid() || limit.lower < -kJointsPi || limit.upper > kJointsPi) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setTwistLimit: invalid limit");
        return;
    }
    // The accepted range is narrower than the shared isValid allows: -4 to 4 radians passes there,
    // being within a full turn, but is refused above.
    twist_limit_ = limit;
    applySettings();
}

void PxD6Joint::setSwingLimit(const PxJointLimitCone& limit) {
    // The y swing is the middle angle of the constraint's XYZ order, which spans a quarter turn
    // either way. So 1.6 radians is refused for y but accepted for z.
    if (!limit.isValid() || limit.yAngle >= 0.5f * kJointsPi) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setSwingLimit: invalid limit");
        return;
    }
    swing_limit_ = limit;
    applySettings();
}

void PxD6Joint::setDrive(PxD6Drive::Enum index, const PxD6JointDrive& drive) {
    // The index is checked before it is used. A drive of zeros is valid, and is the way to clear
    // one.
    if (index < 0 || index >= PxD6Drive::eCOUNT || !drive.isValid() ||
        (drive.flags & PxD6JointDriveFlag::eACCELERATION)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrive: invalid or acceleration drive");
        return;
    }
    drives_[index] = drive;
    applySettings();
}

void PxD6Joint::setDrivePosition(const PxTransform& pose) {
    if (!finite(pose)) {
        standin::reportError(PxErrorCode::eINVALID_PARAMETER, "PxD6Joint::setDrivePosition: not finite");
        return;
    }
    // Becomes the springs' rest position, so it has an effect on the axes that have a drive.
    drive_position_ = pose;
    applySettings();
}

PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1,
                                       const PxTransform& f1) {
    // Refused input is reported and gives null, and no joint is made.
    if (!validActors(a0, a1, f0, f1, "PxRevoluteJointCreate: invalid actors or frames")) return nullptr;
    return registerJoint(new PxRevoluteJoint(a0, f0, a1, f1));
}
PxSphericalJoint* PxSphericalJointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1,
                                         const PxTransform& f1) {
    if (!validActors(a0, a1, f0, f1, "PxSphericalJointCreate: invalid actors or frames")) return nullptr;
    return registerJoint(new PxSphericalJoint(a0, f0, a1, f1));
}
PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor* a0, const PxTransform& f0, PxRigidActor* a1,
                           const PxTransform& f1) {
    if (!validActors(a0, a1, f0, f1, "PxD6JointCreate: invalid actors or frames")) return nullptr;
    return registerJoint(new PxD6Joint(a0, f0, a1, f1));
}

PxBounds3 PxActor::getWorldBounds(float inflation) const {
    const auto* rigid = is<PxRigidActor>();
    // An actor that is not rigid, or has no collision shape, gets default-constructed bounds.
    if (!rigid || !rigid->body_->getCollisionShape()) return PxBounds3();
    btVector3 lo, hi;
    // Equal counts mean that Bullet's own shape covers all the actor's shapes, so its box can be
    // used directly.
    if (rigid->bullet_shapes_.size() == rigid->shapes_.size()) {
        rigid->body_->getCollisionShape()->getAabb(rigid->body_->getWorldTransform(), lo, hi);
    } else {
        // Some shapes are not in Bullet's body: the box of all of them, made
        // as Bullet makes a compound's.
        btVector3 localLo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), localHi = -localLo;
        // The box starts inside out, so the first shape sets both corners and the others widen it.
        // The poses are taken relative to the body, because the body's transform is applied to the
        // whole box afterwards.
        for (const PxShape* s : rigid->shapes_) {
            btVector3 childLo, childHi;
            const PxTransform p = rigid->shapePoseInBody(s->local_pose_);
            s->collision_->getAabb(
                btTransform(btQuaternion(p.q.x, p.q.y, p.q.z, p.q.w), btVector3(p.p.x, p.p.y, p.p.z)), childLo,
                childHi);
            localLo.setMin(childLo);
            localHi.setMax(childHi);
        }
        const btTransform& t = rigid->body_->getWorldTransform();
        const btVector3 half = 0.5f * (localHi - localLo);
        const btVector3 centre = t(0.5f * (localHi + localLo));
        // The absolute rotation matrix gives the half size of the upright box around the turned
        // one. Half sizes of 1 turned 45 degrees about y need about 1.414 along x and z.
        const btMatrix3x3 turn = t.getBasis().absolute();
        const btVector3 extent(turn[0].dot(half), turn[1].dot(half), turn[2].dot(half));
        lo = centre - extent;
        hi = centre + extent;
    }
    const btVector3 centre = (lo + hi) * 0.5f;
    // Inflation is a factor on the size about the centre, not a margin, and 1 leaves the box as it
    // is. A side from 0 to 4 with 1.5 has centre 2 and half size 3, so it becomes -1 to 5.
    const btVector3 half = (hi - lo) * (0.5f * inflation);
    return PxBounds3(PxVec3(centre.x() - half.x(), centre.y() - half.y(), centre.z() - half.z()),
                     PxVec3(centre.x() + half.x(), centre.y() + half.y(), centre.z() + half.z()));
}

namespace standin {

// Must run before the world steps: it puts waiting constraints in and converts force limits to
// impulses for this dt. The world's constraints thus follow the registry's order.
void jointsBeforeStep(PxScene& scene, float dt) {
    std::lock_guard<std::mutex> lock(joints().mutex);
    for (PxJoint* joint : joints().joints) {
        if (!joint->constraint_ || (joint->flags_ & PxConstraintFlag::eBROKEN)) continue;
        // A null actor is the world and fits any scene; a real one must be in this scene. A joint
        // whose other actor has not been added yet simply waits.
        const bool inScene = (!joint->actor0_ || joint->actor0_->scene_ == &scene) &&
                             (!joint->actor1_ || joint->actor1_->scene_ == &scene);
        if (!inScene) continue;
        // A body whose centre of mass moved needs its constraint's frames made again.
        if (joint->massFramesChanged()) joint->rebuild();
        if (!joint->constraint_) continue;
        // Also reached after the rebuild above, which took the old constraint out of the world.
        if (!joint->scene_) {
            // Bullet's second argument asks whether to turn collisions between the two bodies off,
            // so the flag is inverted.
            worldOf(scene).addConstraint(joint->constraint_,
                                         (joint->flags_ & PxConstraintFlag::eCOLLISION_ENABLED) == 0);
            joint->scene_ = &scene;
        }
        if (joint->scene_ != &scene) continue;
        // Bullet breaks on the impulse of one step.
        const float limit = std::min(joint->break_force_, joint->break_torque_);
        // Bullet has one threshold for the whole constraint, so the smaller of force and torque is
        // used. A limit of 600 with a step of 1/60 gives an impulse of 10.
        const double impulse = static_cast<double>(limit) * dt;
        // The largest float means unbreakable, and becomes infinity instead of being scaled by dt.
        joint->constraint_->setBreakingImpulseThreshold(limit == std::numeric_limits<float>::max() || impulse > 1e30
                                                            ? SIMD_INFINITY
                                                            : static_cast<btScalar>(impulse));
        if (auto* revolute = dynamic_cast<PxRevoluteJoint*>(joint)) {
            auto* hinge = static_cast<btHingeConstraint*>(joint->constraint_);
            // Set on every step because the impulse depends on dt: a force limit of 300 allows 5
            // in a step of 1/60.
            const double motor = static_cast<double>(revolute->getDriveForceLimit()) * dt;
            hinge->setMaxMotorImpulse(motor > 1e30 ? SIMD_INFINITY : static_cast<btScalar>(motor));
        }
    }
}

void jointsAfterStep(PxScene& scene) {
    std::lock_guard<std::mutex> lock(joints().mutex);
    for (PxJoint* joint : joints().joints) {
        // Bullet disables a constraint whose impulse passed the threshold, and that is how a break
        // is noticed. A joint with scene_ set has a constraint, so the pointer can be followed.
        if (joint->scene_ != &scene || joint->constraint_->isEnabled()) continue;
        joint->flags_ |= PxConstraintFlag::eBROKEN;
        // The constraint object is kept until the joint is rebuilt or deleted; the flag stops
        // jointsBeforeStep from adding it again.
        leaveWorld(*joint);
    }
}

void jointsActorRemoved(PxScene& scene, PxRigidActor& actor) {
    std::lock_guard<std::mutex> lock(joints().mutex);
    for (PxJoint* joint : joints().joints) {
        // The joint keeps its constraint and settings, and goes back in by itself once both actors
        // share a scene again.
        if (joint->scene_ == &scene && (joint->actor0_ == &actor || joint->actor1_ == &actor)) leaveWorld(*joint);
    }
}

// The constraint refers to the actor's Bullet body, so it cannot be kept. The joint object itself
// lives on until it is released.
void jointsActorDestroyed(PxRigidActor* actor) {
    std::lock_guard<std::mutex> lock(joints().mutex);
    for (PxJoint* joint : joints().joints) {
        if (joint->actor0_ != actor && joint->actor1_ != actor) continue;
        leaveWorld(*joint);
        delete joint->constraint_;
        joint->constraint_ = nullptr;
        if (joint->actor0_ == actor) joint->actor0_ = nullptr;
        if (joint->actor1_ == actor) joint->actor1_ = nullptr;
        // Without this flag the cleared pointer would read as the world, and a rebuild would pin
        // the other actor to it.
        joint->flags_ |= PxConstraintFlag::eBROKEN;
    }
}

void releaseAllJoints() {
    std::vector<PxJoint*> left;
    {
        std::lock_guard<std::mutex> lock(joints().mutex);
        // Emptying the registry under the lock leaves no joint for a step to find. The constraints
        // leave their worlds here too, before the joints are deleted outside the lock.
        left.swap(joints().joints);
        for (PxJoint* joint : left) leaveWorld(*joint);
    }
    for (PxJoint* joint : left) delete joint;
}

}  // namespace standin
}  // namespace physx
