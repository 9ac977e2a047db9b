/*
 * Checks the collision, actor and dominance groups: how they get their ids, how a file or direct
 * calls fill the pair tables, and what the filter shader makes of them. Collision groups decide
 * whether a pair meets at all, and the flags of the actor groups decide how it is handled and
 * reported. A shape carries its collision group in word0 and its actor group in word1 of the
 * filter data. Part of the tests call the shader or the tables directly, others drop bodies and
 * look at where they end up.
 */
#include <string>

#include "PhysicTestSupport.h"
#include "TestSupport/LogCapture.h"

using namespace physx;

using PhysicGroupsTest = PhysicEngineFixture;

namespace {
// Calls the shader as PhysX would, with no constant block. The flags start as 0xABCD, a value the
// tables do not produce, so a test can tell when the shader left them alone.
PxPairFlags runShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                      PxFilterFlags& result) {
    PxPairFlags flags = 0xABCD;
    result = PhysicEngine::filterShader(a0, d0, a1, d1, flags, nullptr, 0);
    return flags;
}

// Good entries are mixed with broken ones: an opponent nobody defined, a DISABLE without an
// opponent, a group without a name, a PAIR lacking its second actor, a PAIR with an unknown first
// one, and a DominanceFactor without factor2. Loading must pass over these and still take in
// everything after them.
const char* kFile = R"(<Collision>
  <CollisionGroups>
    <CollisionGroup name="CollisionGroup_Vehicle"><DISABLE opponent="CollisionGroup_Bullet"/></CollisionGroup>
    <CollisionGroup name="CollisionGroup_Bullet"><DISABLE opponent="NoSuchGroup"/><DISABLE/></CollisionGroup>
    <CollisionGroup/>
    <CollisionGroup name="CollisionGroup_Terrain"/>
  </CollisionGroups>
  <DominanceGroups>
    <Group name="DominanceGroup_Terrain"/>
    <Group name="DominanceGroup_Vehicle_Chassis_Local"/>
    <DominanceFactor group1="DominanceGroup_Terrain" group2="DominanceGroup_Vehicle_Chassis_Local" factor1="0"/>
  </DominanceGroups>
  <ActorGroups>
    <ActorGroup name="ActorGroup_Vehicle"/>
    <ActorGroup name="ActorGroup_Bullet"/>
    <ActorGroup name="ActorGroup_Terrain"/>
    <Events>
      <NX_IGNORE_PAIR><PAIR actor1="ActorGroup_Bullet" actor2="ActorGroup_Terrain"/></NX_IGNORE_PAIR>
      <NX_NOTIFY_ON_START_TOUCH><PAIR actor1="ActorGroup_Vehicle" actor2="ActorGroup_Terrain"/>
        <PAIR actor1="ActorGroup_Vehicle"/><PAIR actor1="Unknown" actor2="ActorGroup_Vehicle"/></NX_NOTIFY_ON_START_TOUCH>
      <NX_CCD><PAIR actor1="ActorGroup_Bullet" actor2="ActorGroup_Vehicle"/></NX_CCD>
    </Events>
  </ActorGroups>
</Collision>)";
}  // namespace

TEST_F(PhysicGroupsTest, TheFileFillsTheTablesAndSkipsWhatItCannotResolve) {
    folder_.write("media/collision_groups.xml", kFile);
    createScene("", "collision_groups.xml");
    // The nameless group is dropped and uses up no id, so Terrain, the fourth element, gets id 2.
    EXPECT_EQ(engine_->getCollisionGroups().size(), 3u);
    const uint32_t vehicle = engine_->getCollisionGroupID("CollisionGroup_Vehicle");
    const uint32_t bullet = engine_->getCollisionGroupID("CollisionGroup_Bullet");
    const uint32_t terrain = engine_->getCollisionGroupID("CollisionGroup_Terrain");
    EXPECT_EQ(vehicle, 0u);
    EXPECT_EQ(bullet, 1u);
    EXPECT_EQ(terrain, 2u);
    // The file disables this pair once, under Vehicle, and it holds in both orders.
    EXPECT_FALSE(engine_->getCollisionGroupPairEnabled(vehicle, bullet));
    EXPECT_FALSE(engine_->getCollisionGroupPairEnabled(bullet, vehicle));
    // The unknown opponent was skipped, not taken for group 0.
    EXPECT_TRUE(engine_->getCollisionGroupPairEnabled(bullet, bullet));
    EXPECT_TRUE(engine_->getCollisionGroupPairEnabled(bullet, terrain));

    const uint32_t av = engine_->getActorGroupID("ActorGroup_Vehicle");
    const uint32_t ab = engine_->getActorGroupID("ActorGroup_Bullet");
    const uint32_t at = engine_->getActorGroupID("ActorGroup_Terrain");
    // Actor groups count from 1, unlike collision groups, which count from 0; actor group 0 is
    // left for bodies without a group.
    EXPECT_EQ(av, 1u);
    EXPECT_EQ(ab, 2u);
    EXPECT_EQ(at, 3u);
    // Ignoring a pair clears the contact default only in the listed direction.
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlag(ab, at), 0u);
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlag(at, ab), 1025u);
    // Combining joins the flags of both directions: 0 | 1025 = 1025, so a pair ignored in one
    // direction still collides.
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlagCombined(ab, at), 1025u);
    // An event is added to the contact default and does not replace it.
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlag(av, at), 1025u | 4u);
    // NX_CCD is listed only from Bullet to Vehicle, but the combined value has it in either order:
    // 1025 | 2048 = 3073.
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlagCombined(av, ab), 3073u);
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlag(0, av), 1025u);

    EXPECT_EQ(engine_->getDominanceGroupID("DominanceGroup_Vehicle_Chassis_Local"), 1u);
    const PxDominanceGroupPair d = PhysicEngine::getScene()->getDominanceGroupPair(0, 1);
    EXPECT_EQ(d.dominance0, 0);
    EXPECT_EQ(d.dominance1, 0);  // factor2 missing reads as 0
}

TEST_F(PhysicGroupsTest, TheShaderCases) {
    createScene();
    ASSERT_TRUE(engine_->createCollisionGroup("a"));
    ASSERT_TRUE(engine_->createCollisionGroup("b"));
    ASSERT_TRUE(engine_->createActorGroup("x"));
    ASSERT_TRUE(engine_->createActorGroup("y"));
    engine_->disableCollision("a", "b");
    // The groups just made are x = 1 and y = 2. The stored flags become 1025 | 2049 = 3073, in the
    // direction from 1 to 2 only.
    engine_->addActorGroupPairFlags(1, 2, 2049);
    // Collision groups 0 and 1 are disabled with each other. The trigger case uses just those two
    // and still passes, with 4 | 16 = 20, because triggers are handled before the group check. The
    // second case is suppressed and leaves 0xABCD in place. The fourth asks for actor groups 2 and
    // 1, the reverse of how the flags were stored, and still gets 3073.
    struct Case {
        PxFilterObjectAttributes a0, a1;
        PxFilterData d0, d1;
        PxFilterFlags result;
        PxPairFlags flags;
    } cases[] = {
        {PxFilterObjectFlag::eTRIGGER, 0, PxFilterData(0, 1, 0, 0), PxFilterData(1, 2, 0, 0), 0, 20},
        {0, 0, PxFilterData(0, 0, 0, 0), PxFilterData(1, 0, 0, 0), PxFilterFlag::eSUPPRESS, 0xABCD},
        {0, 0, PxFilterData(0, 0, 0, 0), PxFilterData(0, 0, 0, 0), 0, 1025},
        {0, 0, PxFilterData(0, 2, 0, 0), PxFilterData(0, 1, 0, 0), 0, 3073},
        // Ids outside the tables take the defaults instead of reading past them.
        {0, 0, PxFilterData(40, 0xFFFFFFFFu, 0, 0), PxFilterData(0x10000000u, 99, 0, 0), 0, 1025},
    };
    for (const Case& c : cases) {
        PxFilterFlags result;
        // This line has to come before the check of result, since the call inside it is what fills
        // result.
        EXPECT_EQ(runShader(c.a0, c.d0, c.a1, c.d1, result), c.flags);
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(PhysicGroupsTest, GroupTablesKeepIdsAndRefuseWhatDoesNotFit) {
    for (int i = 0; i < 32; ++i) {
        std::string name = "c";
        name += std::to_string(i);
        ASSERT_TRUE(engine_->createCollisionGroup(name));
    }
    // The table holds 32 collision groups, c0 to c31, so one more is refused; a name already
    // present is refused too and keeps its id.
    EXPECT_FALSE(engine_->createCollisionGroup("c32"));
    EXPECT_FALSE(engine_->createCollisionGroup("c5"));
    EXPECT_EQ(engine_->getCollisionGroupID("c5"), 5u);
    EXPECT_EQ(engine_->getCollisionGroupName(31), "c31");
    EXPECT_EQ(engine_->getCollisionGroupName(77), "Invalid Collision Group Name");

    EXPECT_TRUE(engine_->createActorGroup("a"));
    EXPECT_TRUE(engine_->createActorGroup("b"));
    EXPECT_TRUE(engine_->createActorGroup("c"));
    EXPECT_FALSE(engine_->createActorGroup("a"));
    EXPECT_EQ(engine_->getActorGroupID("a"), 1u);
    EXPECT_EQ(engine_->getActorGroupID("c"), 3u);
    EXPECT_EQ(engine_->getActorGroupID("zz"), kInvalidActorGroupID);
    // The groups a, b and c hold ids 1 to 3, and the 28 added here take 4 to 31. With 0 reserved
    // the 32 ids are then used up, so the next name is refused.
    for (int i = 3; i < 31; ++i) ASSERT_TRUE(engine_->createActorGroup("g" + std::to_string(i)));
    EXPECT_FALSE(engine_->createActorGroup("one too many"));
    engine_->setActorGroupPairFlags(kInvalidActorGroupID, 1, 7);  // refused, nothing written
    // Reading with an invalid id answers the contact default and does not index the table.
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlag(kInvalidActorGroupID, 1), 1025u);

    EXPECT_TRUE(engine_->addNextDominanceGroupLevel("d0"));
    EXPECT_TRUE(engine_->addNextDominanceGroupLevel("d1"));
    EXPECT_TRUE(engine_->addNextDominanceGroupLevel("d2"));
    // Dominance groups count from 0 in the order they were added, and a repeated name adds no
    // level.
    EXPECT_FALSE(engine_->addNextDominanceGroupLevel("d0"));
    EXPECT_EQ(engine_->getDominanceGroupID("d0"), 0u);
    EXPECT_EQ(engine_->getDominanceGroupID("d2"), 2u);
    EXPECT_EQ(engine_->getDominanceGroupName(2), "d2");
    EXPECT_EQ(engine_->getDominanceGroupName(9), "");
}

TEST_F(PhysicGroupsTest, MasksSetAndClearBitsAndSkipUnknownNames) {
    engine_->createCollisionGroup("a");
    engine_->createCollisionGroup("b");
    uint32_t mask = 0;
    engine_->addCollisionGroupToMask(mask, "b");
    // Group b has id 1, so its bit is 1 << 1 = 2.
    EXPECT_EQ(mask, 2u);
    // Removing has to clear the bit and not flip it: flipping bit 0 here would turn 2 into 3.
    engine_->removeCollisionGroupFromMask(mask, "a");
    EXPECT_EQ(mask, 2u);  // not in the mask: stays out
    engine_->removeCollisionGroupFromMask(mask, "b");
    EXPECT_EQ(mask, 0u);
    engine_->addCollisionGroupToMask(mask, "unknown");
    // Id 40 has no bit in a 32-bit mask, and shifting by it would be undefined, so it must be
    // turned away before the shift.
    engine_->addCollisionGroupToMask(mask, 40u);
    EXPECT_EQ(mask, 0u);
}

TEST_F(PhysicGroupsTest, WithoutAFileEveryPairCollidesWithTheContactDefault) {
    createScene("", "missing.xml");
    // A missing file does not stop the scene from being created; the tables simply stay at their
    // defaults, also for ids that no group has.
    EXPECT_TRUE(engine_->getCollisionGroups().empty());
    EXPECT_EQ(PhysicEngine::getActorGroupPairFlagCombined(0, 5), 1025u);
    EXPECT_TRUE(PhysicEngine::getCollisionEnabled(3, 7));
}

TEST_F(PhysicGroupsTest, TheDebugStringListsGroupsAndTheMatrix) {
    engine_->createCollisionGroup("b");
    engine_->createCollisionGroup("a");
    engine_->disableCollision(0u, 1u);
    const std::string text = engine_->getCollisionGroupDebugString();
    // Searching backwards from position 0 can only match at the start, so this is a "begins with"
    // check. Groups come in the order of their ids, not of their names. Row 0 reads 1 0 1: enabled
    // with itself, disabled with group 1, enabled with group 2.
    EXPECT_EQ(text.rfind("Collision Groups: \n0: b\n1: a\nCollision Matrix: \n1 0 1 ", 0), 0u) << text;
    // Row 1 mirrors the disabled pair, 0 1 1.
    EXPECT_NE(text.find("\n0 1 1 "), std::string::npos);
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    // Two headings, two groups and one row for each of the 32 possible collision groups: 36 lines
    // in all.
    EXPECT_EQ(lines, 2u + 2u + 32u);
}

TEST_F(PhysicGroupsTest, DisabledGroupsDoNotCollideThoughTriggersStillSeeThem) {
    createScene();
    engine_->createCollisionGroup("ground");
    engine_->createCollisionGroup("ghost");
    engine_->disableCollision("ground", "ghost");
    ref_ptr<ProbeModel> m(new ProbeModel());
    PxRigidStatic* ground = addStaticBox(PxVec3(0, -1, 0), PxVec3(10, 1, 10));
    setActorShapesCollisionGroup(ground, 0);
    PxRigidStatic* trigger = addStaticBox(PxVec3(0, -3, 0), PxVec3(1, 1, 1), true);
    // The trigger is in the ground's group, which is disabled with the ball's, so a report from it
    // shows that triggers pass the group check.
    setActorShapesCollisionGroup(trigger, 0);
    m->AddActor(trigger, 0, "trigger");
    PxRigidDynamic* ball = m->createSphere(PxVec3(0, 1, 0), 0.25f, 0, 1.0f, 0.0f, nullptr);
    setActorShapesCollisionGroup(ball, 1);
    for (int i = 0; i < 60; ++i) frame();
    fetch();
    // The ground reaches from 0 down to -2, so a ball below -2 has fallen all the way through it.
    EXPECT_LT(ball->getGlobalPose().p.y, -2.0f);
    EXPECT_FALSE(m->triggeredStatus.empty());
    // The ground was given to no model, so the test releases it; the trigger was handed to m.
    ground->release();
}

// A crate falls onto a floor whose pair the file ignores once or both ways: it rests unless both directions lack the
// contact default.
TEST_F(PhysicGroupsTest, AnIgnoredPairStillCollidesUntilBothDirectionsAreIgnored) {
    struct Case {
        const char* pairs;
        bool restsOnTheFloor;
    } cases[] = {
        {"", true},
        {R"(<PAIR actor1="Crate" actor2="Floor"/>)", true},
        {R"(<PAIR actor1="Floor" actor2="Crate"/>)", true},
        {R"(<PAIR actor1="Crate" actor2="Floor"/><PAIR actor1="Floor" actor2="Crate"/>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs);
        // A new engine for each case starts with fresh tables; otherwise the pairs ignored by one
        // file would still count in the next case. The checks for ids 1 and 2 below would also
        // notice groups left over.
        delete engine_;
        engine_ = new PhysicEngine();
        folder_.write("media/ignore_pairs.xml",
                      std::string(R"(<Collision><ActorGroups><ActorGroup name="Crate"/><ActorGroup name="Floor"/>)") +
                          "<Events><NX_IGNORE_PAIR>" + c.pairs +
                          "</NX_IGNORE_PAIR></Events></ActorGroups></Collision>");
        createScene("", "ignore_pairs.xml");
        const uint32_t crateGroup = engine_->getActorGroupID("Crate");
        const uint32_t floorGroup = engine_->getActorGroupID("Floor");
        ASSERT_EQ(crateGroup, 1u);
        ASSERT_EQ(floorGroup, 2u);
        PxRigidStatic* floor = addStaticBox(PxVec3(0, -1, 0), PxVec3(10, 1, 10));
        setActorShapesActorGroup(floor, floorGroup);
        ref_ptr<ProbeModel> m(new ProbeModel());
        PxRigidDynamic* crate = m->createBox(PxVec3(0, 1, 0), PxVec3(0.25f, 0.25f, 0.25f), crateGroup, 1.0f, nullptr);
        ASSERT_NE(crate, nullptr);
        for (int i = 0; i < 90; ++i) frame();
        fetch();
        if (c.restsOnTheFloor) {
            // The crate has a half height of 0.25 and the floor's top is at 0, so a resting centre
            // is at 0.25. A crate that is let through ends below the floor's underside at -2.
            EXPECT_NEAR(crate->getGlobalPose().p.y, 0.25f, 0.05f);
        } else {
            EXPECT_LT(crate->getGlobalPose().p.y, -2.0f);
        }
        // The model, and then the floor, go here, before the next round deletes the engine they
        // were made with.
        m = nullptr;
        floor->release();
    }
}

TEST_F(PhysicGroupsTest, DeeplyNestedFileIsRefusedBeforeParsing) {
    std::string text = "<Collision><CollisionGroups>";
    // The tags are never closed, so each one lies inside the one before. A parser that calls
    // itself for every level would go 60000 calls deep and could run out of stack.
    for (int i = 0; i < 60000; ++i) text += "<CollisionGroup>";
    folder_.write("media/deep_groups.xml", text);
    LogCapture log;
    EXPECT_FALSE(engine_->loadPhysicCollisionParameters(IO_MEDIA_PREFIX + "deep_groups.xml"));
    // A false result alone could also mean a file that was not found; the word "nest" in the log
    // shows that the depth was the reason.
    EXPECT_TRUE(log.has({"deep_groups.xml", "nest"}));
    EXPECT_TRUE(engine_->getCollisionGroups().empty());
}
