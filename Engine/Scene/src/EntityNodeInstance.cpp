/*
 * Carries pose changes through a tree of instances. A setter writes one pose, derives the other
 * through the parent's global pose, calls onPoseChanged and then walks down the children, which
 * keep their local pose and recompute their global one. Children are held by reference count,
 * while the parent is a plain pointer that has to stay valid as long as it is set. Construction
 * and reparenting derive the local pose but run no callback.
 */
#include "Scene/EntityNodeInstance.h"

#include <cstring>

#include "Kernel/Quaternion.h"

EntityNodeInstance::EntityNodeInstance(EntityNodeBase* base, EntityNodeInstance* parent, const matrix_t& pose)
    : base_(base), parent_(parent), global_pose_(pose) {
    calculateMyLocalPose();
}

EntityNodeInstance::~EntityNodeInstance() = default;

AABB EntityNodeInstance::getAABB() const { return AABB(global_pose_.getTrans(), 1.0f, 1.0f, 1.0f); }

void EntityNodeInstance::addChildInstance(const ref_ptr<EntityNodeInstance>& child) { children_.push_back(child); }

void EntityNodeInstance::removeChildInstance(const ref_ptr<EntityNodeInstance>& child) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->get() == child.get()) {
            children_.erase(it);
            return;
        }
    }
}

void EntityNodeInstance::setParent(EntityNodeInstance* parent) {
    parent_ = parent;
    calculateMyLocalPose();
}

void EntityNodeInstance::swapParent(ref_ptr<EntityNodeInstance> child, ref_ptr<EntityNodeInstance> oldParent,
                                    ref_ptr<EntityNodeInstance> newParent) {
    if (!child) return;
    child->setParent(newParent.get());
    // The new parent gains the child before the old one drops it. If both are the same node, its
    // list grows from [c] to [c, c] and loses the first entry, so the child stays listed once.
    if (newParent) newParent->addChildInstance(child);
    if (oldParent) oldParent->removeChildInstance(child);
}

void EntityNodeInstance::calculateMyGlobalPose() {
    if (parent_)
        MatrixMultiply(global_pose_, parent_->global_pose_, local_pose_);
    else
        global_pose_ = local_pose_;
}

void EntityNodeInstance::calculateMyLocalPose() {
    if (parent_) {
        matrix_t inverse = parent_->global_pose_;
        inverse.invert();
        MatrixMultiply(local_pose_, inverse, global_pose_);
    } else {
        local_pose_ = global_pose_;
    }
}

void EntityNodeInstance::parentPoseChanged() {
    calculateMyGlobalPose();
    onPoseChanged();
    notifyChildsThatParentPoseChanged();
}

void EntityNodeInstance::notifyChildsThatParentPoseChanged() {
    // A copy: a pose callback may change the hierarchy.
    const std::vector<ref_ptr<EntityNodeInstance>> children = children_;
    // The copied entries hold references too, so a child detached by a sibling's callback stays
    // alive and is still told.
    for (const auto& child : children) {
        if (child) child->parentPoseChanged();
    }
}

void EntityNodeInstance::setGlobalPose(const matrix_t& pose) {
    // Bytes are compared, not values: 0.0 against -0.0 counts as a change and runs the whole
    // update.
    if (std::memcmp(pose.m, global_pose_.m, sizeof pose.m) == 0) return;
    global_pose_ = pose;
    // Both poses have to agree before the callback runs, and the children multiply by this global
    // pose afterwards.
    calculateMyLocalPose();
    onPoseChanged();
    notifyChildsThatParentPoseChanged();
}

void EntityNodeInstance::setLocalPose(const matrix_t& pose, bool updateGlobal) {
    local_pose_ = pose;
    // With the flag false the global pose stays as it was, and the children recompute from that
    // one.
    if (updateGlobal) calculateMyGlobalPose();
    onPoseChanged();
    notifyChildsThatParentPoseChanged();
}

void EntityNodeInstance::setLocalNodeOrientation(const NodeOrientation& o) {
    matrix_t t;
    // The shift by minus the pivot comes first, then the rotation, then the way back plus the
    // position, so the node turns about its pivot.
    t.setTrans(-o.pivot.x, -o.pivot.y, -o.pivot.z);
    float q1[4], q2[4], q[4];
    EulerToQuat(0.0, 0.0, o.pitch, q1);
    AxisAngleToQuat(q2, o.yaw, 0.0, 1.0, 0.0);
    QuatMult(q1, q2, q);
    matrix_t r;
    QuatToMatrix(q, r);
    MatrixMultiply(r, t);
    r.setTrans(r.getTrans() + o.pivot + o.position);
    setLocalPose(r, true);
}

void EntityNodeInstance::setGlobalPosePreserveOrientation(const matrix_t& pose, const NodeOrientation& o) {
    matrix_t parentPose = parent_ ? parent_->global_pose_ : matrix_t();
    matrix_t inverse = parentPose;
    inverse.invert();
    matrix_t local;
    // The pose is made relative to the parent, then the orientation goes between the two: result =
    // parent * orientation * local.
    MatrixMultiply(local, inverse, pose);

    matrix_t t;
    t.setTrans(-o.pivot.x, -o.pivot.y, -o.pivot.z);
    matrix_t e;
    EulerToMatrix(e, o.roll, o.yaw, o.pitch);
    MatrixMultiply(e, t);
    e.setTrans(e.getTrans() + o.pivot + o.position);

    matrix_t g;
    MatrixMultiply(g, parentPose, e);
    matrix_t result;
    MatrixMultiply(result, g, local);
    setGlobalPose(result);
}
