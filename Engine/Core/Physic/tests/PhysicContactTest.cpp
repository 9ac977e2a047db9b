/*
 * Checks how contacts, triggers and contact modification found by PhysX reach the two models and
 * the global listeners. dropBox() lets a box fall onto the ground, steps ten frames and fetches
 * the results; the tests then read the counters kept by the probe models and by the listener. The
 * report modes have to be set before the drop, since the touch is reported once, when it begins.
 * The fixture owns both models and the listener, and the engine is given a plain pointer to the
 * listener.
 */
#include "PhysicTestSupport.h"

using namespace physx;

namespace {
// Keeps the last contact's actors, its events and the number of its points, not the contact
// itself. The actor pointers are only good while the actors exist, so they are read before the box
// is released.
class RecordingListener : public CollisionListener {
public:
    void notifyCollide(PhysicContact& c) override {
        ++calls;
        own = c.own_actor;
        other = c.other_actor;
        events = c.events;
        points = c.points.size();
    }
    void notifyTrigger(PhysicTrigger&) override {}
    int calls = 0;
    PhysicActor* own = nullptr;
    PhysicActor* other = nullptr;
    uint32_t events = 0;
    size_t points = 0;
};

// A box resting on a ground box, each of its own model, with contact events and points asked for.
class PhysicContactTest : public PhysicEngineFixture {
protected:
    void SetUp() override {
        PhysicEngineFixture::SetUp();
        createScene();
        ASSERT_TRUE(engine_->createActorGroup("ground"));
        ASSERT_TRUE(engine_->createActorGroup("box"));
        // The flags are set by group name, so both groups must exist by now.
        engine_->addActorGroupPairFlags("ground", "box",
                                        PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_CONTACT_POINTS);
        groundModel_ = new ProbeModel("ground", PHYT_Terrain);
        boxModel_ = new ProbeModel("box", PHYT_Dynamic);
        groundActor_ = addStaticBox(PxVec3(0, -1, 0), PxVec3(20, 1, 20));
        groundModel_->AddActor(groundActor_, engine_->getActorGroupID("ground"), "ground");
    }
    void TearDown() override {
        // The engine holds a pointer to a member of this fixture, so it is taken out before the
        // fixture goes. This also runs for tests that never added it or have already removed it.
        engine_->removeGlobalCollisionListener(&listener_);
        // Both models are dropped while the engine still stands, ahead of the base teardown.
        groundModel_ = nullptr;
        boxModel_ = nullptr;
        PhysicEngineFixture::TearDown();
    }
    void dropBox() {
        // The box's lower face starts at 0.55 - 0.5 = 0.05 above the ground, so it lands within
        // the ten frames.
        box_ = boxModel_->createBox(PxVec3(0, 0.55f, 0), PxVec3(0.5f, 0.5f, 0.5f), engine_->getActorGroupID("box"),
                                    1.0f, nullptr);
        // A failed ASSERT only leaves this helper; the calling test goes on.
        ASSERT_NE(box_, nullptr);
        for (int i = 0; i < 10; ++i) frame();
        fetch();
    }

    ref_ptr<ProbeModel> groundModel_;
    ref_ptr<ProbeModel> boxModel_;
    PxRigidStatic* groundActor_ = nullptr;
    PxRigidDynamic* box_ = nullptr;
    RecordingListener listener_;
};
}  // namespace

// NONE silences a model without affecting the other one. Points are extracted for both sides as
// soon as one model asks for them, even when the other is silent, as in the POINTS/NONE case. With
// no model asking, points stays false although the pair flags request them from PhysX.
TEST_F(PhysicContactTest, ReportModesDecideWhoIsToldAndWhetherPointsAreExtracted) {
    struct Case {
        PhysicModel::ContactReportMode ground, box;
        int groundCalls, boxCalls;
        bool points;
    } cases[] = {
        {PhysicModel::CONTACT_REPORT_DEFAULT, PhysicModel::CONTACT_REPORT_DEFAULT, 1, 1, false},
        {PhysicModel::CONTACT_REPORT_NONE, PhysicModel::CONTACT_REPORT_DEFAULT, 0, 1, false},
        {PhysicModel::CONTACT_REPORT_DEFAULT, PhysicModel::CONTACT_REPORT_POINTS, 1, 1, true},
        {PhysicModel::CONTACT_REPORT_POINTS, PhysicModel::CONTACT_REPORT_NONE, 1, 0, true},
        {PhysicModel::CONTACT_REPORT_NONE, PhysicModel::CONTACT_REPORT_NONE, 0, 0, false},
    };
    engine_->addGlobalCollisionListener(&listener_);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ground) + "/" + std::to_string(c.box));
        groundModel_->setContactReportMode(c.ground);
        boxModel_->setContactReportMode(c.box);
        // The models and the listener are shared by all the cases, so the counts start again from
        // zero.
        groundModel_->contacts = boxModel_->contacts = listener_.calls = 0;
        dropBox();
        EXPECT_EQ(groundModel_->contacts, c.groundCalls);
        EXPECT_EQ(boxModel_->contacts, c.boxCalls);
        // Listeners always get a filled contact, even when no model was told.
        EXPECT_EQ(listener_.calls, 1);
        // The events are compared as a whole: the request for contact points must not show up
        // among them.
        EXPECT_EQ(listener_.events, PxPairFlag::eNOTIFY_TOUCH_FOUND);
        EXPECT_EQ(listener_.points > 0, c.points);
        ASSERT_NE(listener_.own, nullptr);
        ASSERT_NE(listener_.other, nullptr);
        if (c.boxCalls == 1) {
            // Each model is told from its own side, so for the box model the own actor is the box
            // and the other one the ground.
            EXPECT_EQ(boxModel_->lastOwn->getModel(), boxModel_.get());
            EXPECT_EQ(boxModel_->lastOther->getModel(), groundModel_.get());
            EXPECT_EQ(boxModel_->lastPoints > 0, c.points);
        }
        // The box has to go before the next case, so that the next drop makes a new touch and not
        // a lasting one.
        boxModel_->ReleaseActor(box_, true);
        fetch();
    }
}

TEST_F(PhysicContactTest, ListenersSeeThePairFromTheLastToldModel) {
    engine_->addGlobalCollisionListener(&listener_);
    groundModel_->setContactReportMode(PhysicModel::CONTACT_REPORT_NONE);
    dropBox();
    // Only the box model was told: it owns the contact the listener sees.
    EXPECT_EQ(listener_.own->getModel(), boxModel_.get());
    EXPECT_EQ(listener_.other->getModel(), groundModel_.get());
}

TEST_F(PhysicContactTest, AGlobalListenerIsHeldOnce) {
    engine_->addGlobalCollisionListener(&listener_);
    // The second add is ignored: one drop gives one call, and a single removal is enough to end
    // the calls.
    engine_->addGlobalCollisionListener(&listener_);
    dropBox();
    EXPECT_EQ(listener_.calls, 1);
    engine_->removeGlobalCollisionListener(&listener_);
    // Without this the first box would still lie where the next one is dropped.
    boxModel_->ReleaseActor(box_, true);
    dropBox();
    EXPECT_EQ(listener_.calls, 1);
}

TEST_F(PhysicContactTest, TriggersReachTheTriggerModelAndTheOtherUnlessItAsksForNone) {
    ref_ptr<ProbeModel> triggerModel(new ProbeModel("trigger", PHYT_Trigger));
    PxRigidStatic* trigger = addStaticBox(PxVec3(0, 3, 0), PxVec3(1, 1, 1), true);
    triggerModel->AddActor(trigger, 0, "trigger");
    box_ = boxModel_->createBox(PxVec3(0, 6, 0), PxVec3(0.25f, 0.25f, 0.25f), 0, 1.0f, nullptr);
    // The box falls from y = 6 right through the trigger, which spans 2 to 4. Both models see 4 as
    // it enters and then 16 as it leaves.
    for (int i = 0; i < 90; ++i) frame();
    fetch();
    EXPECT_EQ(triggerModel->triggeredStatus, (std::vector<uint32_t>{4, 16}));
    EXPECT_EQ(boxModel_->triggerStatus, (std::vector<uint32_t>{4, 16}));

    boxModel_->setTriggerReportMode(PhysicModel::TRIGGER_REPORT_NONE);
    // The box is put straight into the middle of the trigger, so one frame is enough for an entry.
    // The trigger's model gets its third report, while the box model, now set to NONE, stays at
    // two.
    box_->setGlobalPose(PxTransform(PxVec3(0, 3, 0)));
    frame();
    fetch();
    EXPECT_EQ(triggerModel->triggeredStatus.size(), 3u);
    EXPECT_EQ(boxModel_->triggerStatus.size(), 2u);

    // The trigger goes while the box is inside: its lost report is skipped.
    triggerModel->ReleaseActor(trigger, true);
    frame();
    fetch();
    EXPECT_EQ(triggerModel->triggeredStatus.size(), 3u);
}

TEST_F(PhysicContactTest, ContactModificationReachesOnlyModelsThatAskForIt) {
    engine_->addActorGroupPairFlags("ground", "box", PxPairFlag::eMODIFY_CONTACTS);
    dropBox();
    // The pair flag alone changes nothing for the models; a model is called only after it has
    // switched modification on.
    EXPECT_EQ(boxModel_->modifies, 0);
    boxModel_->setContactModifyMode(PhysicModel::CONTACT_MODIFY_ON);
    for (int i = 0; i < 30; ++i) frame();
    fetch();
    EXPECT_GT(boxModel_->modifies, 0);
    EXPECT_EQ(groundModel_->modifies, 0);
    // The probe ignores every point, so the box sinks through the ground.
    EXPECT_LT(box_->getGlobalPose().p.y, 0.0f);
}

TEST_F(PhysicContactTest, AContactWithoutTheOtherActorCallsNothing) {
    PhysicContact c;
    c.other_actor = nullptr;
    // Contact() is called directly, without a simulation, to reach the branch for a null other
    // actor.
    boxModel_->Contact(c);
    EXPECT_EQ(boxModel_->contacts, 0);
}

TEST_F(PhysicContactTest, InSubstepModeContactsFoundOnTheWorkerReachModelsOnTheMainThread) {
    engine_->setTimeStepMethod(true);
    engine_->addGlobalCollisionListener(&listener_);
    dropBox();
    // The counts must be the same as in plain stepping: one call per model and one for the
    // listener, however many substeps the touch lasts.
    EXPECT_EQ(boxModel_->contacts, 1);
    EXPECT_EQ(groundModel_->contacts, 1);
    EXPECT_EQ(listener_.calls, 1);
    EXPECT_EQ(listener_.events, PxPairFlag::eNOTIFY_TOUCH_FOUND);
}
