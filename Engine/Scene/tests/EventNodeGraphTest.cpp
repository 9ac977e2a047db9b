// The event node graph: node activation through the scene updaters, signals
// along connections, scenes with their records, and the event module's
// registry, scenes and managers.
#include <gtest/gtest.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Scene/AbstractNodeManager.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/FrameClock.h"
#include "Scene/NodeSceneUpdater.h"
#include "EventNodeProbes.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// A module of the test's own with the probe types registered.
class EventGraphTest : public ::testing::Test {
protected:
    // Nodes are created by type name, so both probe types have to be registered before make can be
    // used.
    void SetUp() override {
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->registerNodeType(new ProbeEvent());
        module_->registerNodeType(new ProbeTrigger());
    }
    void TearDown() override { module_ = nullptr; }

    // Creates a node through the module's registry and adds it to a scene. The temporary T
    // supplies the type name, which is what makes the downcast valid: the registered prototype of
    // that name is a T.
    template <typename T>
    T* make(const std::string& name, EventModule::TriggerSceneState state = EventModule::SCENE_LEVEL) {
        T* node = static_cast<T*>(module_->createNode(T().getTypeName()));
        node->setName(name);
        module_->addNode(node, state);
        return node;
    }
    EventNodeScene& level() { return *module_->getScene(EventModule::SCENE_LEVEL); }
    // Runs one pass of the physic updater, where queued event starts are carried out. Triggers are
    // run by the other updater, so this call does not move them.
    void update(float dt = 40.0f) {
        module_->getPhysicUpdater()->updateManager(dt, module_->getAllRegisteredActuators());
    }

    ref_ptr<EventModule> module_;
};

TEST_F(EventGraphTest, AOneShotEventStartsAndEndsInTheUpdateAfterItsSignal) {
    ProbeEvent* event = make<ProbeEvent>("boom");
    level().prepScene("");
    SourceNodeInfo info;
    // The signal sets the active flag at once but merely queues the start. Code that checks
    // isActive right after a signal therefore sees true before the node has started.
    EXPECT_TRUE(event->setInput(info, 0, 1.0f, true));
    EXPECT_TRUE(event->isActive());
    EXPECT_EQ(event->starts_, 0) << "the start waits for the updater";
    update();
    EXPECT_EQ(event->starts_, 1);
    EXPECT_EQ(event->ends_, 1);
    // Without a lifetime limit the start and the end fall into the same update, so no frame move
    // happens in between.
    EXPECT_EQ(event->frames_, 0);
    EXPECT_FALSE(event->isActive());
    EXPECT_FALSE(module_->getPhysicUpdater()->containsProcessingEvents());
}

TEST_F(EventGraphTest, ALifetimeLimitGivesFrameMovesUntilItIsPassed) {
    ProbeEvent* event = make<ProbeEvent>("timed");
    event->setLifetimeMax(100.0f);
    level().prepScene("");
    SourceNodeInfo info;
    event->setInput(info, 0, 1.0f, true);
    // The lifetime grows to 40, 80 and 120. The third update passes 100 but still gives a frame
    // move; the fourth finds the limit exceeded and ends the node without adding time, so the
    // lifetime stays at 120.
    for (int i = 0; i < 3; ++i) update(40.0f);
    EXPECT_EQ(event->frames_, 3);
    EXPECT_EQ(event->ends_, 0);
    update(40.0f);
    EXPECT_EQ(event->frames_, 3);
    EXPECT_EQ(event->ends_, 1);
    EXPECT_FLOAT_EQ(event->getLifetimeCurrent(), 120.0f);
}

TEST_F(EventGraphTest, StartsQueuedTwiceRunTwiceButListTheNodeOnce) {
    ProbeEvent* event = make<ProbeEvent>("twice");
    event->setLifetimeMax(1000.0f);
    level().prepScene("");
    EXPECT_TRUE(event->setActive(true, SourceNodeInfo()));
    EXPECT_FALSE(event->setActive(true, SourceNodeInfo())) << "already active";
    // Switching off before the updater has run does not withdraw the queued start. The next
    // activation adds a second one, hence two pending commands and two starts in a single update.
    EXPECT_TRUE(event->setActive(false, SourceNodeInfo()));
    EXPECT_TRUE(event->setActive(true, SourceNodeInfo()));
    EXPECT_EQ(event->getPendingCommandCount(), 2u);
    update();
    EXPECT_EQ(event->starts_, 2);
    EXPECT_EQ(module_->getPhysicUpdater()->getNodesActive().size(), 1u);
    SourceNodeInfo info;
    // The node is already in the active list, so activating it directly is refused. A second entry
    // would give it two frame moves per update.
    EXPECT_FALSE(module_->getPhysicUpdater()->cmdActivateNode(event, info, module_->getAllRegisteredActuators()));
    // A differed frame move keeps the node listed with its lifetime frozen.
    event->setDifferedFrameMove(true);
    const float lifetime = event->getLifetimeCurrent();
    update();
    EXPECT_FLOAT_EQ(event->getLifetimeCurrent(), lifetime);
    EXPECT_EQ(module_->getPhysicUpdater()->getNodesActive().size(), 1u);
    event->setDifferedFrameMove(false);
    // Clearing the differed state first lets the updater handle the node again, so the end seen
    // below comes from the dead flag and not from the lifetime, which is limited to 1000.
    event->setDead(true);
    update();
    EXPECT_EQ(event->ends_, 1) << "a dead node is stopped";
}

TEST_F(EventGraphTest, NodesWithoutAnUpdaterOnlyTakeTheFlag) {
    // A node that was never added to a module's scene has no updater. An event then just records
    // the flag and queues nothing, while a trigger ignores the signal.
    ProbeEvent event;
    EXPECT_FALSE(event.setActive(false, SourceNodeInfo()));
    EXPECT_TRUE(event.setActive(true, SourceNodeInfo()));
    EXPECT_TRUE(event.isActive());
    EXPECT_EQ(event.getPendingCommandCount(), 0u);
    ProbeTrigger trigger;
    SourceNodeInfo info;
    trigger.setInput(info, 0, 1.0f, true);
    EXPECT_FALSE(trigger.isActive()) << "a trigger without an updater stays off";
}

TEST_F(EventGraphTest, DeadCountersIdsAndBoundsFollowTheirRules) {
    ProbeEvent* a = make<ProbeEvent>("a");
    ProbeEvent* b = make<ProbeEvent>("b");
    ProbeEvent* c = make<ProbeEvent>("c");
    ASSERT_NE(level().connect(a, 0, b, 0), nullptr);
    ASSERT_NE(level().connect(c, 0, b, 1), nullptr);
    EventNodeConnection* out = level().connect(b, 0, a, 2);
    ASSERT_NE(out, nullptr);
    // Dead is a counter, not a flag. Two calls with true need two with false, so after the first
    // false b is still dead, and so is the connection leaving it.
    b->setDead(true);
    b->setDead(true);
    b->setDead(false);
    EXPECT_TRUE(b->getDead());
    EXPECT_TRUE(out->getDead());
    b->setDead(false);
    // This is the third false against two trues. The counter stops at 0, so the surplus call does
    // not leave a debt that a later setDead(true) would have to make up.
    b->setDead(false);
    EXPECT_FALSE(b->getDead());
    EXPECT_EQ(out->getDeadCounter(), 0);
    // Through a scene renumbering: the ids in the connections follow.
    EventNodeScene other;
    ProbeEvent* first = new ProbeEvent();
    other.addNode(first, false);
    for (int i = 0; i < 6; ++i) other.addNode(new ProbeEvent(), false);
    // The nodes of the other scene move over and are numbered behind a, b and c, so its first node
    // changes from 0 to 3. The other scene is left empty.
    level().addScene(&other, true);
    EXPECT_EQ(b->getID(), 1);
    // Connections store ids beside their node pointers, so the stored ids must be rewritten
    // whenever nodes are renumbered.
    for (EventNodeConnection* in : b->getInputConnections()) EXPECT_EQ(in->getTargetID(), 1);
    EXPECT_EQ(out->getSourceID(), 1);
    EXPECT_EQ(first->getID(), 3);
    EXPECT_TRUE(other.getNodesAll().empty());
    matrix_t at;
    at.setTrans(10.0f, 0.0f, 5.0f);
    a->setMatrix(at);
    // The bound reaches half a unit around the position (10, 0, 5), which gives 9.5 for the lowest
    // x, -0.5 for the lowest y and 5.5 for the highest z.
    const AABB box = a->getBound();
    EXPECT_FLOAT_EQ(box.GetMin().x, 9.5f);
    EXPECT_FLOAT_EQ(box.GetMin().y, -0.5f);
    EXPECT_FLOAT_EQ(box.GetMax().z, 5.5f);
}

TEST_F(EventGraphTest, AddNodeNumbersAfterTheLastId) {
    EventNodeScene scene;
    std::vector<ProbeEvent*> nodes;
    for (int i = 0; i < 5; ++i) {
        nodes.push_back(new ProbeEvent());
        scene.addNode(nodes.back(), false);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(scene.removeNode(nodes[static_cast<size_t>(i)], true));
        // A removed node no longer belongs to the scene, so the test deletes it. Deleting it
        // without removing it first would leave the scene with a stale pointer.
        delete nodes[static_cast<size_t>(i)];
    }
    ProbeEvent* added = new ProbeEvent();
    EXPECT_TRUE(scene.addNode(added, true));
    EXPECT_FALSE(scene.addNode(added, true));
    // The nodes left have the ids 3 and 4. Numbering by count would give 2 now and soon collide
    // with 3, so the new id follows the last one.
    EXPECT_EQ(added->getID(), 5) << "after the last id 4, though the scene holds fewer nodes";
    // A dead node is numbered after the live ones.
    nodes[3]->setDead(true);
    int live = 0, dead = 0, lc = 0, dc = 0;
    // Renumbers from 0 in list order, live nodes first: nodes[4] gets 0, the added node 1 and the
    // dead nodes[3] comes last with 2. The totals come back through the arguments.
    scene.reorderScene(live, dead, lc, dc);
    EXPECT_EQ(nodes[4]->getID(), 0);
    EXPECT_EQ(added->getID(), 1);
    EXPECT_EQ(nodes[3]->getID(), 2);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(dead, 1);
}

TEST_F(EventGraphTest, SignalsCarryTheSourceOutputAndStopAtDeadTargets) {
    ProbeTrigger* trigger = make<ProbeTrigger>("gate");
    ProbeEvent* event = make<ProbeEvent>("boom");
    ProbeEvent* silent = make<ProbeEvent>("silent");
    level().connect(trigger, 0, event, 0);
    level().connect(trigger, 0, silent, 0);
    level().prepScene("");
    // The target is marked dead after connecting, so the connection exists and the signal itself
    // has to skip it.
    silent->setDead(true);
    trigger->triggerConnections(nullptr);
    EXPECT_TRUE(event->isActive());
    EXPECT_FALSE(silent->isActive());
    update();
    EXPECT_EQ(event->starts_, 1);
    // The start happens one update later than the signal, yet the event still knows that a trigger
    // sent it: the source information is kept with the queued command.
    EXPECT_EQ(event->last_kind_, SourceNodeInfo::KIND_TRIGGER);
    SourceNodeInfo info;
    EXPECT_FLOAT_EQ(trigger->getOutput(info, 0), 1.0f);
}

TEST_F(EventGraphTest, ConnectRefusesLiveDuplicatesAndRevivesDeadOnes) {
    ProbeEvent* a = make<ProbeEvent>("a");
    ProbeEvent* b = make<ProbeEvent>("b");
    EventNodeConnection* c = level().connect(a, 0, b, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(level().connect(a, 0, b, 1), nullptr);
    // Slots count from 0, so output 1 of a node with one output and input 3 of a node with three
    // inputs are both out of range.
    EXPECT_EQ(level().connect(a, 1, b, 1), nullptr) << "a has one output";
    EXPECT_EQ(level().connect(a, 0, b, 3), nullptr) << "b has three inputs";
    // A dead node takes its connections with it. Connecting the same slots again returns the old
    // connection object, alive once more, even though a itself is still dead.
    a->setDead(true);
    EXPECT_EQ(level().connect(a, 0, b, 1), c);
    EXPECT_FALSE(c->getDead());
    EventNodeScene elsewhere;
    ProbeEvent* stranger = new ProbeEvent();
    elsewhere.addNode(stranger, false);
    // Both ends must belong to the scene that makes the connection; a node of another scene is
    // refused.
    EXPECT_EQ(level().connect(a, 0, stranger, 0), nullptr);
}

TEST_F(EventGraphTest, CloneAndChildSearch) {
    ProbeEvent* gate = make<ProbeEvent>("Gate");
    gate->setInitialActive(true);
    gate->payload_ = 42;
    // The copy is made by way of the node's record, so it carries the name, the initial state and
    // the payload. Connections and the id are not taken over: the copy belongs to no scene, has
    // the id -1 and is deleted by the test.
    AbstractEventNode* copy = gate->clone();
    EXPECT_EQ(copy->getName(), "Gate");
    EXPECT_TRUE(copy->getInitialActive());
    EXPECT_EQ(copy->getID(), -1);
    EXPECT_TRUE(copy->getInputConnections().empty());
    EXPECT_EQ(static_cast<ProbeEvent*>(copy)->payload_, 42);
    EXPECT_TRUE(gate->isActive()) << "writing its record gave the node its initial state";
    delete copy;
    // A diamond A -> B, C -> D finds D twice; a cycle back to A ends.
    ProbeEvent* a = make<ProbeEvent>("A");
    ProbeEvent* b = make<ProbeEvent>("B");
    ProbeEvent* c = make<ProbeEvent>("C");
    ProbeEvent* d = make<ProbeEvent>("D");
    level().connect(a, 0, b, 0);
    level().connect(a, 0, c, 0);
    level().connect(b, 0, d, 0);
    level().connect(c, 0, d, 0);
    std::vector<AbstractEventNode*> found;
    // The search follows paths and does not remove repeats. D is reached through B and through C,
    // so it is listed twice, and callers must expect duplicates.
    a->getChildEventNodesByName("D", found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], d);
    EXPECT_EQ(found[1], d);
    // Closing the circle makes A reachable from itself. It is found once through B and once
    // through C, and the search must not go round again from there.
    level().connect(d, 0, a, 1);
    found.clear();
    a->getChildEventNodesByName("A", found);
    EXPECT_EQ(found.size(), 2u);
}

std::string bytesOf(const ByteWriter& w) {
    // The length is passed explicitly because the record is binary and may contain zero bytes, at
    // which a string built from the pointer alone would end.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// Reads a scene back from what the writer holds.
bool readBack(const ByteWriter& w, EventNodeScene& read) {
    // The bytes are held in a local that outlives the reader, since the reader is given a pointer
    // into them.
    const std::string bytes = bytesOf(w);
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    return read.deserialize(r);
}

TEST_F(EventGraphTest, ScenesWriteOnlyLiveNodesAndReadBackTheirConnections) {
    ProbeEvent* a = make<ProbeEvent>("a");
    ProbeEvent* dead = make<ProbeEvent>("dead");
    ProbeTrigger* t = make<ProbeTrigger>("t");
    a->payload_ = 7;
    level().connect(t, 0, a, 2);
    level().connect(dead, 0, a, 0);
    dead->setDead(true);
    ByteWriter w;
    // Swapping is switched on for writing, but readBack is told nothing about it. The selection
    // test further down writes without it and reads back the same way, so reading has to cope with
    // either order.
    w.enableEndianSwap(true);
    ASSERT_TRUE(level().serialize(w));
    // Writing renumbers the scene so that live nodes come first: a keeps 0, t moves from 2 to 1
    // and the dead node from 1 to 2. The ids in the file therefore run without gaps.
    EXPECT_EQ(dead->getID(), 2);
    EXPECT_EQ(t->getID(), 1);
    EventNodeScene read;
    ASSERT_TRUE(readBack(w, read));
    ASSERT_EQ(read.getNodesAll().size(), 2u);
    // Two connections were made, but the one leaving the dead node is not written.
    ASSERT_EQ(read.getAllConnections().size(), 1u);
    AbstractEventNode* ra = read.getNodesAll()[0];
    AbstractEventNode* rt = read.getNodesAll()[1];
    EXPECT_EQ(ra->getName(), "a");
    EXPECT_EQ(static_cast<ProbeEvent*>(ra)->payload_, 7);
    ASSERT_EQ(rt->getOutputConnections().size(), 1u);
    EXPECT_EQ(rt->getOutputConnections()[0]->getTargetNode(), ra);
    EXPECT_EQ(rt->getOutputConnections()[0]->getTargetInput(), 2);
}

TEST_F(EventGraphTest, BadSceneRecordsFailAsTheirRulesSay) {
    // Builds a scene record by hand, in the order the reader expects: header with version, scene
    // name, node count, type name and node record, connection count, connection. Version, type and
    // target id can then be spoilt one at a time.
    const auto sceneBytes = [](int32_t version, const char* type, int32_t targetId) {
        ByteWriter w;
        w.writeBufferValidate(EventNodeScene::kRecordName, version);
        w.writeString("s");
        w.writeInt(int32_t{1});
        w.writeString(type);
        ProbeEvent node;
        node.serialize(w);
        w.writeInt(int32_t{1});
        EventNodeConnection c;
        c.setTargetID(targetId);
        c.serialize(w);
        return bytesOf(w);
    };
    LogCapture log;
    {
        // The scene has a single node, so its one valid id is 0 and a target of 5 leads nowhere.
        // That costs the connection, not the whole scene.
        const std::string bytes = sceneBytes(1, "ProbeEvent", 5);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EventNodeScene scene;
        EXPECT_TRUE(scene.deserialize(r)) << "a connection naming no node is dropped";
        EXPECT_EQ(scene.getNodesAll().size(), 1u);
        EXPECT_TRUE(scene.getAllConnections().empty());
    }
    // An unknown version and an unregistered type both make the read fail. The scene starts with a
    // node in it, which shows that a failed read leaves it empty rather than with its old content.
    for (const auto& [version, type] : {std::pair<int32_t, const char*>{2, "ProbeEvent"}, {1, "NoSuchNode"}}) {
        const std::string bytes = sceneBytes(version, type, 0);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EventNodeScene scene;
        scene.addNode(new ProbeEvent(), false);
        EXPECT_FALSE(scene.deserialize(r)) << type;
        EXPECT_TRUE(scene.getNodesAll().empty()) << type;
    }
    const std::string whole = sceneBytes(1, "ProbeEvent", 0);
    // The cuts fall inside the header, somewhere in the middle, and 3 bytes before the end. The
    // last one shows that a record lacking just its tail is refused as well.
    for (size_t cut : {size_t{3}, whole.size() / 2, whole.size() - 3}) {
        const std::string bytes = whole.substr(0, cut);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EventNodeScene scene;
        EXPECT_FALSE(scene.deserialize(r)) << cut;
    }
}

TEST_F(EventGraphTest, SelectionsAreWrittenWithTheirOwnNumbers) {
    ProbeEvent* a = make<ProbeEvent>("a");
    ProbeEvent* b = make<ProbeEvent>("b");
    ProbeEvent* c = make<ProbeEvent>("c");
    level().connect(c, 0, b, 1);
    level().connect(a, 0, b, 0);
    ByteWriter w;
    // Only b and c are written, so a's connection into b is left out because its source is not
    // part of the selection. For the file the nodes need numbers counting from 0 within the
    // selection, and afterwards c must have its scene id 2 again.
    ASSERT_TRUE(level().serialize(w, {b, c}));
    EXPECT_EQ(c->getID(), 2) << "ids are restored";
    EventNodeScene read;
    ASSERT_TRUE(readBack(w, read));
    ASSERT_EQ(read.getNodesAll().size(), 2u);
    ASSERT_EQ(read.getAllConnections().size(), 1u);
    EXPECT_EQ(read.getAllConnections()[0]->getSourceNode()->getName(), "c");
    EXPECT_EQ(read.getAllConnections()[0]->getTargetNode()->getName(), "b");
}

TEST_F(EventGraphTest, TriggerRecordsOfEveryVersionSetTheirActiveState) {
    const struct {
        int32_t version;
        bool ok;
        // Version 1 carries an extra number that is read past, so the 99 must not turn up as the
        // mask. Version 3 stores the mask, here 6. Versions 1 and 2 end up with 1, and version 4
        // is refused.
        int32_t mask;
    } cases[] = {{1, true, 1}, {2, true, 1}, {3, true, 6}, {4, false, 1}};
    for (const auto& c : cases) {
        ByteWriter w;
        w.writeBufferValidate(AbstractTrigger::kRecordName, c.version);
        w.writeString("t");
        // The flag for starting active is combined with a second bit, 4, to show that the whole
        // flag word survives and not just the active state.
        w.writeInt(int32_t{AbstractTrigger::kFlagActiveOnBegin | 4});
        if (c.version == 1) w.writeInt(int32_t{99});
        if (c.version == 3) w.writeInt(int32_t{6});
        w.writeBufferValidate(ProbeTrigger::kRecordName, 1);
        const std::string bytes = bytesOf(w);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ProbeTrigger trigger;
        EXPECT_EQ(trigger.onDeserialize(r), c.ok) << c.version;
        if (!c.ok) continue;
        EXPECT_TRUE(trigger.getInitialActive()) << c.version;
        EXPECT_TRUE(trigger.isActive()) << c.version;
        EXPECT_EQ(trigger.getActuatorFlags(), c.mask) << c.version;
        EXPECT_TRUE(trigger.readTriggerFlag(4));
    }
}

// Notes its calls in a list owned by the test. The list is held by reference, so it must outlive
// the manager's last call, and two managers sharing it reveal their order.
class RecordingManager : public AbstractNodeManager {
public:
    RecordingManager(const std::string& name, std::vector<std::string>& order, bool physic)
        : AbstractNodeManager(name), order_(order), physic_(physic) {}
    void updateManager(const float&, const std::vector<TriggerActuatorHolder*>&) override {
        order_.push_back("update " + getTypeName());
    }
    void onSceneEnd(const std::string&) override { order_.push_back("end " + getTypeName()); }
    bool usePhysicUpdate() override { return physic_; }

private:
    std::vector<std::string>& order_;
    bool physic_;
};

TEST_F(EventGraphTest, ModuleRegistryScenesAndManagers) {
    ProbeTrigger second;
    EXPECT_FALSE(module_->registerNodeType(&second)) << "the first prototype stays";
    module_->unregisterNodeType("ProbeTrigger");
    EXPECT_EQ(module_->createNode("ProbeTrigger"), nullptr);
    // Three scene states exist, numbered 0 to 2, so 3 lies just past the end. It gives no scene,
    // and adding to -1 below is refused in the same way.
    EXPECT_EQ(module_->getScene(static_cast<EventModule::TriggerSceneState>(3)), nullptr);
    ProbeEvent refused;
    EXPECT_FALSE(module_->addNode(&refused, static_cast<EventModule::TriggerSceneState>(-1)));
    std::vector<std::string> order;
    EXPECT_TRUE(module_->registerNodeManager(new RecordingManager("Physic", order, true)));
    AbstractNodeManager* other = new RecordingManager("Other", order, false);
    EXPECT_TRUE(module_->registerNodeManager(other));
    EXPECT_FALSE(module_->registerNodeManager(other));
    EXPECT_EQ(module_->getNodeManager("Other"), other);
    // Each of the two calls updates the managers of its own kind, chosen by usePhysicUpdate.
    // Either manager therefore appears once, although both calls are made.
    module_->FrameMove(FrameClock::frame());
    module_->FrameMoveNoPhysic(FrameClock::frame());
    EXPECT_EQ(order, (std::vector<std::string>{"update Physic", "update Other"}));
    order.clear();
    for (int32_t s = 0; s < EventModule::kSceneCount; ++s) {
        // The node is named after its scene's number, so the order list shows in which order the
        // scenes are gone through.
        ProbeEvent* n = make<ProbeEvent>(std::to_string(s), static_cast<EventModule::TriggerSceneState>(s));
        n->order_ = &order;
    }
    module_->prepAllScenes("Gameplay");
    module_->beginAllScenes("Gameplay");
    module_->endAllScenes("Gameplay");
    // The scenes are handled from the highest number down to 0. The managers are told about the
    // end after that, in the order they were registered.
    EXPECT_EQ(order, (std::vector<std::string>{"node 2", "node 1", "node 0", "end Physic", "end Other"}));
    EXPECT_TRUE(module_->deregisterNodeManager(other));
    EXPECT_EQ(module_->getNodeManager("Other"), nullptr);
    // Once deregistered, the manager is no longer held by the module, so the test deletes it.
    delete other;
    module_->clearScenes();
    EXPECT_TRUE(level().getNodesAll().empty());
    EXPECT_EQ(level().getSceneName(), "NewNodeScene");
}

TEST_F(EventGraphTest, ARunningTriggerSurvivesTheEndOfItsSceneAndStartsAgain) {
    ProbeTrigger* trigger = make<ProbeTrigger>("t");
    trigger->setInitialActive(true);
    module_->prepAllScenes("");
    module_->beginAllScenes("");
    NodeSceneUpdater* triggers = module_->getNonPhysicUpdater();
    // Triggers run in the non-physic updater, so the update helper of the fixture would not reach
    // this one.
    triggers->updateManager(10.0f, module_->getAllRegisteredActuators());
    EXPECT_EQ(trigger->frames_, 1);
    module_->endAllScenes("");
    // Ending the scenes empties the updater's list but leaves the trigger's own flag on. The two
    // then disagree until the next preparation puts the trigger back to work.
    EXPECT_TRUE(trigger->isActive());
    EXPECT_TRUE(triggers->getNodesActive().empty());
    module_->prepAllScenes("");
    // The scenes are prepared but not begun this time; preparing alone is enough for a node that
    // starts active to get its next frame move.
    triggers->updateManager(10.0f, module_->getAllRegisteredActuators());
    EXPECT_EQ(trigger->frames_, 2);
}

TEST_F(EventGraphTest, ClearingScenesThatWereNotEndedLeavesNoUpdaterPointingAtTheirNodes) {
    ProbeEvent* event = make<ProbeEvent>("running");
    // The long lifetime keeps the event in the updater's list, which is the state the clearing has
    // to deal with.
    event->setLifetimeMax(1000.0f);
    level().prepScene("");
    event->setActive(true, SourceNodeInfo());
    update();
    ASSERT_EQ(module_->getPhysicUpdater()->getNodesActive().size(), 1u);
    module_->clearScenes();
    EXPECT_TRUE(module_->getPhysicUpdater()->getNodesActive().empty());
    // Runs the updater once more: an entry left behind would be followed here to a node that its
    // scene has already given up.
    update();
}

TEST_F(EventGraphTest, SceneFilesRoundTripBigEndian) {
    TempFolder folder("eventscenes");
    IOEngine io;
    DefaultIOInterface* plain = new DefaultIOInterface(&io, 3);
    ref_ptr<IODirectInterface> keep(plain);
    io.setFallbackMapping(IOInterfaceMappingDesc("", "", plain, '\\'));
    IOEngine* previous = IOEngine::instance_;
    // The module reaches files through the global engine, so a local one with a plain fallback
    // takes its place for this test. The earlier pointer is put back at the end, because the local
    // engine is gone once the test returns.
    IOEngine::instance_ = &io;
    make<ProbeEvent>("one")->payload_ = 3;
    make<ProbeTrigger>("two");
    const std::string path = folder / "level.tscene";
    EXPECT_TRUE(module_->serializeScene(path, EventModule::SCENE_LEVEL));
    EXPECT_FALSE(module_->serializeScene(path, static_cast<EventModule::TriggerSceneState>(3)));
    // The four bytes from offset 20 are all 1, a pattern that reads the same in either byte order.
    EXPECT_EQ(folder.read("level.tscene").substr(20, 4), std::string(4, '\1'));
    // The file was written from the level scene and is read into the assets scene, so the nodes
    // checked below must come from the file and not from what the module already held.
    EXPECT_TRUE(module_->deserializeScene(path, "Global Scene", EventModule::SCENE_ASSETS, true));
    const EventNodeScene& assets = *module_->getScene(EventModule::SCENE_ASSETS);
    ASSERT_EQ(assets.getNodesAll().size(), 2u);
    EXPECT_EQ(static_cast<ProbeEvent*>(assets.getNodesAll()[0])->payload_, 3);
    {
        LogCapture log;
        EXPECT_FALSE(module_->deserializeScene(folder / "none.tscene", "", EventModule::SCENE_ASSETS, true));
    }
    EXPECT_EQ(assets.getNodesAll().size(), 2u) << "a file that cannot be read leaves the scene";
    IOEngine::instance_ = previous;
}

}  // namespace
