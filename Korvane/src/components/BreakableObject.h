// One breakable asset instance: the instance's collision listener, which
// hides the instance and puts a set of its type's pieces in its place when a
// moving body hits it faster than the type's break velocity.
#pragma once

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "Physic/PhysicContact.h"

class AssetInstance;
class SplitterBase;

class BreakableObject : public CollisionListener, public Referenced {
public:
    // Finds its type's splitter through the live listener and adds a set of pieces to its pool.
    explicit BreakableObject(ref_ptr<AssetInstance> instance);
    BreakableObject(const BreakableObject&) = delete;
    BreakableObject& operator=(const BreakableObject&) = delete;

    void notifyCollide(PhysicContact& contact) override;
    void notifyTrigger(PhysicTrigger& trigger) override { (void)trigger; }
    // Places a set at the first collision mesh's pose with the intact body's velocity, else at the instance pose.
    void breakApart();

    const ref_ptr<AssetInstance>& getAssetInstance() const { return instance_; }
    const ref_ptr<SplitterBase>& getSplitter() const { return splitter_; }

protected:
    // Stops being the instance's collision listener.
    ~BreakableObject() override;

private:
    ref_ptr<SplitterBase> splitter_;
    ref_ptr<AssetInstance> instance_;
};
