/*
 * Builds small trees of a recording node class and checks how global poses, local poses and change
 * notifications stay consistent when nodes are moved, reparented or rotated. Poses handed to
 * constructors are global, and the local pose is derived from the parent. Notifications go into
 * one shared list, so a test clears it before the step whose notifications it wants to compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kernel/Quaternion.h"
#include "Scene/EntityNodeInstance.h"

namespace {
// Names of notified nodes in call order. It is shared by the whole file, and building a Tree
// empties it.
std::vector<std::string> g_changes;

class Node : public EntityNodeInstance {
public:
    Node(const std::string& name, EntityNodeInstance* parent, const matrix_t& pose)
        : EntityNodeInstance(nullptr, parent, pose), name_(name) {}
    void init() override {}
    using EntityNodeInstance::setLocalPose;

protected:
    void onPoseChanged() override { g_changes.push_back(name_); }

private:
    std::string name_;
};

matrix_t pose(float yaw, float x, float y, float z) {
    matrix_t m = MatrixRotateY(yaw);
    m.setTrans(x, y, z);
    return m;
}

void expectNear(const matrix_t& a, const matrix_t& b) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], 1e-4f) << "element " << i;
}

// The rule checked after moves: global equals parent global times local, in that multiplication
// order, and a node without a parent has equal global and local poses.
void expectInvariant(const Node& n) {
    if (!n.getParent()) {
        expectNear(n.getGlobalPose(), n.getLocalPose());
        return;
    }
    matrix_t expected;
    MatrixMultiply(expected, n.getParent()->getGlobalPose(), n.getLocalPose());
    expectNear(n.getGlobalPose(), expected);
}

// root -> a -> (a1, a2), root -> b
struct Tree {
    ref_ptr<Node> root = new Node("root", nullptr, pose(0.3f, 1, 2, 3));
    ref_ptr<Node> a = new Node("a", root.get(), pose(1.1f, 5, 0, -2));
    ref_ptr<Node> a1 = new Node("a1", a.get(), pose(-0.4f, 7, 1, 1));
    ref_ptr<Node> a2 = new Node("a2", a.get(), pose(2.0f, -3, 4, 0));
    ref_ptr<Node> b = new Node("b", root.get(), pose(0.0f, 0, 0, 9));
    // A constructor sets the child's parent pointer but does not enter the child in the parent's
    // list, so the links downward are made here. Without them a pose change would not reach the
    // children.
    Tree() {
        root->addChildInstance(a);
        root->addChildInstance(b);
        a->addChildInstance(a1);
        a->addChildInstance(a2);
        g_changes.clear();
    }
    // Depth-first order with parents first, the same order in which notifications are expected.
    // Index 0 is the root.
    std::vector<Node*> all() { return {root.get(), a.get(), a1.get(), a2.get(), b.get()}; }
};
}  // namespace

TEST(EntityNodeInstance, ConstructionKeepsTheGivenGlobalPose) {
    Tree t;
    expectNear(t.a1->getGlobalPose(), pose(-0.4f, 7, 1, 1));
    for (Node* n : t.all()) expectInvariant(*n);
    EXPECT_TRUE(g_changes.empty());
}

TEST(EntityNodeInstance, GlobalPoseReachesEveryDescendantParentsFirst) {
    Tree t;
    std::vector<matrix_t> locals;
    for (Node* n : t.all()) locals.push_back(n->getLocalPose());
    t.root->setGlobalPose(pose(-1.0f, 10, 0, 10));
    EXPECT_EQ(g_changes, (std::vector<std::string>{"root", "a", "a1", "a2", "b"}));
    // Starts at 1 because the root has no parent: its local pose follows its global pose and has
    // changed, while the others must keep theirs.
    for (size_t k = 1; k < locals.size(); ++k) expectNear(t.all()[k]->getLocalPose(), locals[k]);
    for (Node* n : t.all()) expectInvariant(*n);

    // A child moved in the world keeps its children's local poses.
    g_changes.clear();
    t.a->setGlobalPose(pose(0.5f, 0, 0, 0));
    EXPECT_EQ(g_changes, (std::vector<std::string>{"a", "a1", "a2"}));
    for (Node* n : t.all()) expectInvariant(*n);
}

TEST(EntityNodeInstance, BitEqualPoseChangesNothingButNegativeZeroDiffers) {
    Tree t;
    matrix_t same = t.a->getGlobalPose();
    t.a->setGlobalPose(same);
    EXPECT_TRUE(g_changes.empty());
    matrix_t zeroes;
    zeroes.setTrans(0, 0, 0);
    ref_ptr<Node> lone = new Node("lone", nullptr, zeroes);
    g_changes.clear();
    // Compared as floats, -0.0 equals 0.0, so a value comparison would see no change here. The
    // expected notification shows that the bits are compared.
    zeroes.m[13] = -0.0f;
    lone->setGlobalPose(zeroes);
    EXPECT_EQ(g_changes, (std::vector<std::string>{"lone"}));
}

TEST(EntityNodeInstance, ReparentingKeepsTheGlobalPoseWithoutNotification) {
    Tree t;
    const matrix_t before = t.a1->getGlobalPose();
    Node::swapParent(t.a1, t.a, t.b);
    expectNear(t.a1->getGlobalPose(), before);
    EXPECT_EQ(t.a1->getParent(), t.b.get());
    EXPECT_EQ(t.a->getChildInstances().size(), 1u);
    ASSERT_EQ(t.b->getChildInstances().size(), 1u);
    expectInvariant(*t.a1);
    // With no parent left, expectInvariant takes its other branch and requires the local pose to
    // have become the global one.
    t.a2->setParent(nullptr);
    expectInvariant(*t.a2);
    EXPECT_TRUE(g_changes.empty());
    // Moving the new parent now moves the child.
    t.b->setGlobalPose(pose(0.0f, 0, 0, 20));
    expectInvariant(*t.a1);
    // b has no rotation before or after and moves from z 9 to z 20, so its new child moves by 20 -
    // 9 = 11 along z.
    EXPECT_NEAR(t.a1->getGlobalPose().getTrans().z, before.getTrans().z + 11, 1e-4f);
}

TEST(EntityNodeInstance, RemoveChildTakesTheFirstEntryOnly) {
    Tree t;
    // a1 is now listed twice: a1, a2, a1. Removing it drops the front entry and leaves a2, a1,
    // which the two index checks tell apart from removing the last one.
    t.a->addChildInstance(t.a1);
    ASSERT_EQ(t.a->getChildInstances().size(), 3u);
    t.a->removeChildInstance(t.a1);
    ASSERT_EQ(t.a->getChildInstances().size(), 2u);
    EXPECT_EQ(t.a->getChildInstances()[0].get(), t.a2.get());
    EXPECT_EQ(t.a->getChildInstances()[1].get(), t.a1.get());
    // b is not a child of a, so the call must leave the list as it is.
    t.a->removeChildInstance(t.b);
    EXPECT_EQ(t.a->getChildInstances().size(), 2u);
}

TEST(EntityNodeInstance, BoxAroundTheGlobalPosition) {
    matrix_t m;
    m.setTrans(1, 2, 3);
    ref_ptr<Node> n = new Node("n", nullptr, m);
    // The box reaches half a unit to either side of the position: x = 1 gives 0.5 to 1.5.
    const AABB box = n->getAABB();
    EXPECT_FLOAT_EQ(box.GetMin().x, 0.5f);
    EXPECT_FLOAT_EQ(box.GetMin().y, 1.5f);
    EXPECT_FLOAT_EQ(box.GetMin().z, 2.5f);
    EXPECT_FLOAT_EQ(box.GetMax().x, 1.5f);
    EXPECT_FLOAT_EQ(box.GetMax().y, 2.5f);
    EXPECT_FLOAT_EQ(box.GetMax().z, 3.5f);
}

TEST(EntityNodeInstance, LocalOrientationRotatesAboutThePivot) {
    Tree t;
    NodeOrientation o;
    o.position = Point3D(10, 0, 0);
    o.pivot = Point3D(1, 2, 3);
    o.yaw = static_cast<float>(M_PI / 2);
    o.pitch = 0.25f;
    o.roll = 1.0f;  // not used by the local form
    t.a->setLocalNodeOrientation(o);
    EXPECT_EQ(g_changes, (std::vector<std::string>{"a", "a1", "a2"}));
    // The pivot itself only moves by the position.
    const Point3D p = t.a->getLocalPose() * o.pivot;
    EXPECT_NEAR(p.x, 11, 1e-4f);
    EXPECT_NEAR(p.y, 2, 1e-4f);
    EXPECT_NEAR(p.z, 3, 1e-4f);
    // The rotation part is the documented product of quaternions.
    float q1[4], q2[4], q[4];
    EulerToQuat(0.0, 0.0, o.pitch, q1);
    AxisAngleToQuat(q2, o.yaw, 0.0, 1.0, 0.0);
    QuatMult(q1, q2, q);
    matrix_t r;
    QuatToMatrix(q, r);
    // Stops at 12 because the last four elements hold the translation, which also contains the
    // pivot's correction and so differs from the pure rotation matrix.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.a->getLocalPose().m[i], r.m[i], 1e-5f) << i;
    for (Node* n : t.all()) expectInvariant(*n);

    // The preserving form with an empty orientation keeps the pose given.
    g_changes.clear();
    t.a1->setGlobalPosePreserveOrientation(pose(0.7f, 3, 3, 3), NodeOrientation());
    expectNear(t.a1->getGlobalPose(), pose(0.7f, 3, 3, 3));
    expectInvariant(*t.a1);
    EXPECT_EQ(g_changes, (std::vector<std::string>{"a1"}));
}
