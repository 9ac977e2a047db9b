/*
 * Subclasses the two abstract scene types just far enough to create them, then checks that a base
 * keeps its own copy of added definitions and that an instance made with a parent knows that
 * parent without being listed by it.
 */
#include <gtest/gtest.h>

#include "Scene/EntityNodeBase.h"

namespace {
class Placed : public EntityNodeInstance {
public:
    Placed(EntityNodeBase* base, EntityNodeInstance* parent, const matrix_t& pose)
        : EntityNodeInstance(base, parent, pose) {}
    void init() override {}

protected:
    void onPoseChanged() override {}
};

class SceneNodeType : public EntityNodeBase {
public:
    SceneNodeType() : EntityNodeBase("scene", "SceneBaseName") {}
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList*,
                                               EntityNodeInstance* parent) override {
        return new Placed(this, parent, pose);
    }
};
}  // namespace

TEST(EntityNodeBase, DefinitionsAndInstances) {
    ref_ptr<SceneNodeType> base = new SceneNodeType();
    EXPECT_EQ(base->getTypeName(), "scene");
    EXPECT_EQ(base->getBaseName(), "SceneBaseName");
    EXPECT_EQ(base->getByteSize(), 0u);
    EntityNodeBase::ParameterList params = {{"position", "1 2 3"}, {"yaw", "0.5"}};
    base->addInstanceDefinition(params);
    // Changing the caller's list after the add shows that the base holds a copy; a stored
    // reference would read "changed" below.
    params[0].second = "changed";
    ASSERT_EQ(base->getInstanceDefinitions().size(), 1u);
    EXPECT_EQ(base->getInstanceDefinitions()[0][0].second, "1 2 3");

    matrix_t pose;
    pose.setTrans(4, 5, 6);
    ref_ptr<EntityNodeInstance> root = base->createInstance(pose, nullptr, nullptr);
    ref_ptr<EntityNodeInstance> child = base->createInstance(pose, nullptr, root.get());
    EXPECT_EQ(child->getBase(), base.get());
    EXPECT_EQ(child->getParent(), root.get());
    // Creation does not join the parent's list.
    EXPECT_TRUE(root->getChildInstances().empty());
    // Parent and child were given the same global pose (4, 5, 6), so the child's offset from its
    // parent is 0, not 4.
    EXPECT_FLOAT_EQ(child->getLocalPose().getTrans().x, 0.0f);
}
