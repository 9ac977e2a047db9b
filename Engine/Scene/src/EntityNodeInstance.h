// A placed instance of a scene node type: it sits in a parent/child
// hierarchy with a pose relative to its parent and a pose in the world, and
// keeps the two consistent (global = local, then the parent's global pose).
#pragma once

#include <vector>

#include "Kernel/AABB.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"

class EntityNodeBase;

struct NodeOrientation {
    Point3D position;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    Point3D pivot;

    void clear() { *this = NodeOrientation(); }
};
static_assert(sizeof(NodeOrientation) == 9 * sizeof(float));

class EntityNodeInstance : public Referenced {
public:
    // Neither joins the parent's child list nor notifies.
    EntityNodeInstance(EntityNodeBase* base, EntityNodeInstance* parent, const matrix_t& pose);

    virtual void init() = 0;
    // A box of size 1 around the global position.
    virtual AABB getAABB() const;

    const matrix_t& getGlobalPose() const { return global_pose_; }
    const matrix_t& getLocalPose() const { return local_pose_; }
    const std::vector<ref_ptr<EntityNodeInstance>>& getChildInstances() const { return children_; }
    EntityNodeInstance* getParent() const { return parent_; }
    EntityNodeBase* getBase() const { return base_; }

    void addChildInstance(const ref_ptr<EntityNodeInstance>& child);
    // Removes the first entry that points to the child.
    void removeChildInstance(const ref_ptr<EntityNodeInstance>& child);
    // Keeps the global pose; no notification.
    void setParent(EntityNodeInstance* parent);
    static void swapParent(ref_ptr<EntityNodeInstance> child, ref_ptr<EntityNodeInstance> oldParent,
                           ref_ptr<EntityNodeInstance> newParent);

    // A pose equal bit for bit to the current one changes nothing.
    void setGlobalPose(const matrix_t& pose);
    void setLocalNodeOrientation(const NodeOrientation& orientation);
    void setGlobalPosePreserveOrientation(const matrix_t& pose, const NodeOrientation& orientation);

protected:
    ~EntityNodeInstance() override;
    virtual void onPoseChanged() = 0;
    void setLocalPose(const matrix_t& pose, bool updateGlobal);
    void calculateMyGlobalPose();
    void calculateMyLocalPose();
    void parentPoseChanged();
    void notifyChildsThatParentPoseChanged();

private:
    EntityNodeBase* base_;
    std::vector<ref_ptr<EntityNodeInstance>> children_;
    EntityNodeInstance* parent_;
    matrix_t local_pose_;
    matrix_t global_pose_;
};
