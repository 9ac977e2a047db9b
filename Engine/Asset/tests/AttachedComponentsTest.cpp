// What asset instances attach: lights, cameras and particle effects that
// follow the instance or one mesh of its model, and the event nodes of the
// definition's event-node files in the event module's asset scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Asset/AssetBase.h"
#include "Asset/AssetInstance.h"
#include "Asset/AttachedComponents.h"
#include "Asset/AttachedEventNode.h"
#include "Asset/ms3d/M3DInstance.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/AbstractEvent.h"
#include "Scene/AbstractTrigger.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Scene/Path.h"
#include "Graphics/gfx/SpotLight.h"
#include "ParticleModule/ParticleSystemEngine.h"
#include "SceneTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace {

// The translation goes into row 3 of the matrix, which is where the camera test reads it back as
// (3, 0). The other rows keep what the default constructor gives them.
matrix_t attachedComponentsAt(float x, float y, float z) {
    matrix_t m;
    m.setTrans(x, y, z);
    return m;
}

// The components are not added to the instance here, so the test calls onSetPose and onFrameMove
// itself. Both calls must place the light, the first at (1, 2, 3) and the second after the pose
// has changed.
TEST(AttachedLightTest, LightsFollowTheInstanceByTheirType) {
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, attachedComponentsAt(1, 2, 3), "g"));
    ref_ptr<PointLight> point(new PointLight(Point3D(0, 0, 0), 2.0f, Point3D(1, 1, 1), false));
    ref_ptr<DirectionalLight> sun(new DirectionalLight(Point3D(0, -1, 0), Point3D(1, 1, 1)));
    ref_ptr<AmbientBlobLight> blob(new AmbientBlobLight(Point3D(0, 0, 0), 1.0f, Point3D(1, 1, 1)));
    std::vector<ref_ptr<AttachedLocalLight>> lights;
    // The list type is spelled out because the three pointers have different classes, and a bare
    // braced list could not deduce a common element type.
    for (Light* light : std::initializer_list<Light*>{point.get(), sun.get(), blob.get()}) {
        ref_ptr<AttachedLocalLight> c(new AttachedLocalLight());
        c->light_ = light;
        EXPECT_TRUE(c->needFrameMove());
        lights.push_back(c);
    }
    for (const ref_ptr<AttachedLocalLight>& c : lights) c->onSetPose(instance.get(), 0);
    EXPECT_FLOAT_EQ(point->getPosition().z, 3.0f);
    // The bound is the radius 2 around the new centre (1, 2, 3), so it runs from (-1, 0, 1) to (3,
    // 4, 5). A bound left at the old centre would still start at -2 in x.
    EXPECT_FLOAT_EQ(point->getBound().GetMin().x, -1.0f);
    EXPECT_FLOAT_EQ(point->getBound().GetMin().y, 0.0f);
    EXPECT_FLOAT_EQ(point->getBound().GetMin().z, 1.0f);
    EXPECT_FLOAT_EQ(point->getBound().GetMax().x, 3.0f);
    EXPECT_FLOAT_EQ(point->getBound().GetMax().z, 5.0f);
    EXPECT_FLOAT_EQ(blob->getPosition().y, 2.0f);
    // The blob has radius 1 and its centre is now at y = 2, which puts the top of its bound at 3.
    EXPECT_FLOAT_EQ(blob->getBound().GetMax().y, 3.0f);
    // setPose alone does not reach these detached components. The onFrameMove loop that follows
    // carries the new pose to the lights.
    instance->setPose(attachedComponentsAt(-5, 0, 0), 0);
    for (const ref_ptr<AttachedLocalLight>& c : lights) c->onFrameMove(instance.get());
    EXPECT_FLOAT_EQ(point->getPosition().x, -5.0f);
    EXPECT_FLOAT_EQ(sun->getPosition().x, 0.0f) << "a directional light never moves with its asset";
    // A component without a light must return without touching the null pointer. There is no
    // expectation to check, since a crash would be the failure.
    AttachedLocalLight empty;
    empty.onFrameMove(instance.get());
}

TEST(AttachedCameraTest, AxisMatricesTurnTheCameraWithinTheMeshFrame) {
    // Axis 3 has the diagonal (-1, -1, 1), which is a half turn about z.
    const matrix_t three = AttachedCamera::axisMatrix(3);
    EXPECT_FLOAT_EQ(three(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(three(1, 1), -1.0f);
    EXPECT_FLOAT_EQ(three(2, 2), 1.0f);
    // Axis 1 is a cyclic swap of the axes, with rows (0, 1, 0), (0, 0, 1) and (1, 0, 0).
    const matrix_t one = AttachedCamera::axisMatrix(1);
    EXPECT_FLOAT_EQ(one(0, 1), 1.0f);
    EXPECT_FLOAT_EQ(one(1, 2), 1.0f);
    EXPECT_FLOAT_EQ(one(2, 0), 1.0f);
    // Numbers without a turn of their own, zero and negative ones included, must give the exact
    // identity. In the flat array of 16 the diagonal sits at 0, 5, 10 and 15, the indices
    // divisible by 5.
    for (int axis : {0, 6, -1}) {
        const matrix_t id = AttachedCamera::axisMatrix(axis);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(id[i], (i % 5 == 0) ? 1.0f : 0.0f) << axis;
    }
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, attachedComponentsAt(0, 0, 0), "g"));
    AttachedCamera camera;
    // An axis with a real turn is chosen on purpose. If the camera applied it without a model, the
    // 9 in the pose would change and the check would catch it.
    camera.orientation_axis_ = 3;
    camera.camera_pose_ = attachedComponentsAt(9, 9, 9);
    camera.onFrameMove(instance.get());
    EXPECT_FLOAT_EQ(camera.camera_pose_(3, 0), 9.0f) << "without a model the camera stays";
    // The test never sets these two fields, so the checks pin the defaults that a new camera
    // starts with.
    EXPECT_FLOAT_EQ(camera.fov_, 40.0f);
    EXPECT_FLOAT_EQ(camera.zoom_scale_, 20.0f);
}

class AttachedModelTest : public TriangleBaseFixture {};

TEST_F(AttachedModelTest, CamerasAndLightsFollowTheirMesh) {
    IndexedTriangle t;
    t.p1 = Point3D(1, 0, 0);
    t.p2 = Point3D(0, 1, 0);
    // Each entry pairs a mesh's triangles with its matrix. Mesh 0 stays at the origin and mesh 1
    // is moved to y = 5, so the mesh index used below decides which place a component follows.
    ref_ptr<M3DBase> base = makeTriangleBase({{{t}, matrix_t()}, {{t}, attachedComponentsAt(0, 5, 0)}});
    ref_ptr<M3DInstance> model(new M3DInstance(base));
    ref_ptr<AssetInstance> instance(new AssetInstance(nullptr, attachedComponentsAt(0, 0, 0), "g"));
    AttachedCamera camera;
    camera.model_ = model;
    camera.mesh_index_ = 0;
    // The instance and mesh 0 both sit at the origin without rotation, so the resulting camera
    // pose shows the axis matrix by itself: -1 at (0, 0) and (1, 1), and 0 off the diagonal.
    camera.orientation_axis_ = 3;
    camera.onSetPose(instance.get(), 0);
    EXPECT_FLOAT_EQ(camera.camera_pose_(0, 0), -1.0f);
    EXPECT_FLOAT_EQ(camera.camera_pose_(1, 1), -1.0f);
    EXPECT_FLOAT_EQ(camera.camera_pose_(0, 1), 0.0f);
    ref_ptr<PointLight> lamp(new PointLight(Point3D(0, 0, 0), 1.0f, Point3D(1, 1, 1), false));
    AttachedLocalLight light;
    light.light_ = lamp;
    light.model_ = model;
    // The instance adds nothing to the position, so y = 5 can come from the matrix of mesh 1
    // alone. Following the instance or mesh 0 would leave the lamp at 0.
    light.mesh_index_ = 1;
    light.onFrameMove(instance.get());
    EXPECT_FLOAT_EQ(lamp->getPosition().y, 5.0f);
}

// Runs a looping effect with one particle system on a private particle engine. The effect
// component is driven by direct calls and is not added to the instance, which stands at x = 4 so
// that a followed pose can be told from the effect's own at 0.
class AttachedParticleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global engine pointer is saved before the new engine is made, so that TearDown can
        // put it back for whatever runs next in the process.
        previous_ = ParticleSystemEngine::instance_;
        engine_ = new ParticleSystemEngine();
        engine_->Init();
        ref_ptr<ParticleEffectType> type(new ParticleEffectType());
        type->setLoop(true);
        // The effect type needs at least this one system type, because system() reads element 0 of
        // the instance's list without checking its size.
        type->addParticleSystemType(ref_ptr<ParticleSystemType>(new ParticleSystemType(type.get())));
        effect_.effect_type_ = type;
        ref_ptr<EntityNodeInstance> made = type->createInstance(matrix_t(), nullptr, nullptr);
        // The cast relies on a ParticleEffectType creating a ParticleEffectInstance, as
        // createInstance returns the more general node type.
        effect_.effect_instance_ = static_cast<ParticleEffectInstance*>(made.get());
        instance_ = new AssetInstance(nullptr, attachedComponentsAt(4, 0, 0), "g");
    }
    void TearDown() override {
        instance_ = nullptr;
        // Assigning an empty component lets go of the effect type and its instance while the
        // particle engine still exists. The engine is deleted after that, and the saved pointer is
        // restored last.
        effect_ = AttachedParticleEffect();
        delete engine_;
        ParticleSystemEngine::instance_ = previous_;
    }
    ParticleSystemInstance& system() { return *effect_.effect_instance_->getParticleSystems()[0]; }

    ParticleSystemEngine* engine_ = nullptr;
    ParticleSystemEngine* previous_ = nullptr;
    AttachedParticleEffect effect_;
    ref_ptr<AssetInstance> instance_;
};

TEST_F(AttachedParticleTest, IdleEffectsRunUnlessTheInstanceIsCulled) {
    effect_.attachment_type_ = AssetParticleDef::ATTACHMENT_IDLE;
    // An idle effect does not ask for a frame move, yet a direct onFrameMove call still steps it,
    // as the frame count of 1 shows.
    EXPECT_FALSE(effect_.needFrameMove());
    effect_.onFrameMove(instance_.get());
    EXPECT_EQ(system().getFrameCount(), 1u);
    // The count stays at 1 while the flag is up, and the system's light is switched off, so a
    // culled instance leaves no light shining from a frozen effect.
    instance_->raiseFlag(AssetInstance::AIF_CULLED);
    effect_.onFrameMove(instance_.get());
    EXPECT_EQ(system().getFrameCount(), 1u) << "a culled instance's effect is not stepped";
    EXPECT_FALSE(system().isLightOn());
    // The effect follows the instance only while it animates.
    EXPECT_FLOAT_EQ(effect_.effect_instance_->getGlobalPose().getTrans().x, 0.0f);
    instance_->clearFlag(AssetInstance::AIF_CULLED);
    // The animation flag makes the difference here: the earlier frame moves left the effect at x =
    // 0, and this one takes it to the instance's x = 4.
    instance_->raiseFlag(AssetInstance::AIF_ANIMATION_ACTIVE);
    effect_.onFrameMove(instance_.get());
    EXPECT_FLOAT_EQ(effect_.effect_instance_->getGlobalPose().getTrans().x, 4.0f);
}

TEST_F(AttachedParticleTest, PhysicMovingEffectsWaitForAnAwakeActorAndOthersForTheirOwner) {
    // The same effect is used for the three types without a reset, so a step taken under one type
    // would also show in the checks that follow. The instance has no asset base, and mesh index 0
    // names no mesh of a model.
    for (AssetParticleDef::AttachmentType type :
         {AssetParticleDef::ATTACHMENT_PHYSIC_MOVING, AssetParticleDef::ATTACHMENT_OTHER,
          AssetParticleDef::ATTACHMENT_NONE}) {
        effect_.attachment_type_ = type;
        effect_.mesh_index_ = 0;
        effect_.onFrameMove(instance_.get());
        EXPECT_EQ(system().getFrameCount(), 0u) << type;
    }
}

TEST_F(AttachedParticleTest, PoseResetsRestartTrailsAndEqualityIgnoresTheModel) {
    // Mode 0 moves the system to the instance and keeps its trail. With kResetPoseMode the trail
    // is cleared as well, so a jump does not draw a streak from the old place to the new one.
    effect_.onSetPose(instance_.get(), 0);
    EXPECT_FLOAT_EQ(system().getGlobalPose().getTrans().x, 4.0f);
    EXPECT_FALSE(system().wasTrailCleared());
    effect_.onSetPose(instance_.get(), AssetInstance::kResetPoseMode);
    EXPECT_TRUE(system().wasTrailCleared());
    AttachedParticleEffect copy(effect_);
    // The second name takes no part in the comparison, while the attachment type does. The last
    // step also relies on the default attachment type not being idle, or the two would still be
    // equal.
    copy.second_name_ = "other";
    EXPECT_TRUE(copy.equals(effect_));
    copy.attachment_type_ = AssetParticleDef::ATTACHMENT_IDLE;
    EXPECT_FALSE(copy.equals(effect_));
    EXPECT_EQ(AssetParticleDef::attachmentTypeFromName("idle"), AssetParticleDef::ATTACHMENT_IDLE);
    // Names are matched by case, and a name that is not recognised becomes ATTACHMENT_OTHER and
    // not ATTACHMENT_NONE. Such an effect can therefore still be created on request.
    EXPECT_EQ(AssetParticleDef::attachmentTypeFromName("Idle"), AssetParticleDef::ATTACHMENT_OTHER);
    EXPECT_EQ(AssetParticleDef::attachmentTypeFromName("physic_moving"), AssetParticleDef::ATTACHMENT_PHYSIC_MOVING);
}

// Node types of the tests' own.
class CountingEvent : public AbstractEvent {
public:
    CountingEvent() : AbstractEvent("CountingEvent") {}
    // The object given to registerNodeType serves as a prototype. Loading a node file needs a
    // fresh node of the same type, which this supplies.
    AbstractEventNode* createInstance() override { return new CountingEvent(); }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo&, const ActuatorList&) override { ++starts_; }
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    // Connections are made by index into these lists, so "Out" is output 0 and "In" below is input
    // 0. Adding a name in front would shift the index that SetUp connects.
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Out"); }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("In"); }
    bool onSerializeEvent(ByteWriter& writer) override {
        writer.writeBufferValidate("EVT_COUNTING_ID", 1);
        return true;
    }
    bool onDeserializeEvent(ByteReader& reader) override {
        // The tag and the version must match what onSerializeEvent writes. A mismatch returns
        // false, which reports the record as unreadable.
        return reader.validateBuffer("EVT_COUNTING_ID", 1) == HEADER_VALID;
    }
    int starts_ = 0;
};

// The smallest trigger that can be created. It never contains an actuator, so in these tests it
// fires because an instance starts it and not because something walks into it.
class PlainTrigger : public AbstractTrigger {
public:
    PlainTrigger() : AbstractTrigger("PlainTrigger") {}
    AbstractEventNode* createInstance() override { return new PlainTrigger(); }
    Point3D getScale() override { return Point3D(1, 1, 1); }
    void setScale(const Point3D&) override {}
    matrix_t getMatrix() override { return matrix_; }
    void setMatrix(const matrix_t& m) override { matrix_ = m; }
    void onRenderDebug(AbstractPrimitives*, const RGBA_float&, const RGBA_float&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>& names) override { names.push_back("Trigger"); }
    void getInputNames(std::vector<std::string>& names) override { names.push_back("ToggleActive"); }
    bool onSerializeTrigger(ByteWriter& writer) override {
        writer.writeBufferValidate("TR_PLAIN_ID", 1);
        return true;
    }
    bool onDeserializeTrigger(ByteReader& reader) override {
        return reader.validateBuffer("TR_PLAIN_ID", 1) == HEADER_VALID;
    }
    int getDefaultFlags() override { return 0; }
    bool containsActuator(TriggerActuatorHolder*) override { return false; }
};

std::string recordBytes(const ByteWriter& w) {
    // The length is passed explicitly because a serialised record is binary and may hold zero
    // bytes, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

class AttachedEventNodeTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        folder_.write("media/nodes/.keep", "");
        // Maps the media prefix to the temporary folder, so that an element path such as
        // nodes/horn.node is found as media/nodes/horn.node.
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        module_ = new EventModule();
        // The types must be registered before a test loads the files, since the module rebuilds
        // nodes from the type names stored there.
        module_->registerNodeType(new CountingEvent());
        module_->registerNodeType(new PlainTrigger());
        // A single event node.
        ByteWriter node;
        // This node can live on the stack because it is only serialised. The nodes put into a
        // scene further down are made with new, as a scene deletes the nodes it holds.
        CountingEvent single;
        single.setName("horn");
        EventModule::serializeNode(node, &single);
        folder_.write("media/nodes/horn.node", recordBytes(node));
        // A trigger signalling an event, as one scene.
        EventNodeScene scene;
        PlainTrigger* trigger = new PlainTrigger();
        trigger->setName("gate");
        CountingEvent* event = new CountingEvent();
        event->setName("siren");
        // The order counts: the trigger becomes node 0 and the event node 1. Tests index the
        // loaded nodes this way, and the spawn kind of the scene depends on whether its last node
        // has an input.
        scene.addNode(trigger, false);
        scene.addNode(event, false);
        // Joins output 0 of the trigger, "Trigger", to input 0 of the event, "In".
        scene.connect(trigger, 0, event, 0);
        ByteWriter sceneBytes;
        // The scene file is written with byte swapping on, unlike the single node file above. The
        // switch has to come before serialize, because it affects how the values are written.
        sceneBytes.enableEndianSwap(true);
        scene.serialize(sceneBytes);
        folder_.write("media/nodes/alarm.tscene", recordBytes(sceneBytes));
        // The bare text of a registered type name, with no serialised record behind it, stands for
        // a damaged file.
        folder_.write("media/nodes/broken.node", "CountingEvent");
    }
    void TearDown() override {
        // The instance goes first because its records point at nodes in the module's asset scene.
        // Dropping the module first would leave it with pointers to deleted nodes.
        instance_ = nullptr;
        module_ = nullptr;
        TriangleBaseFixture::TearDown();
    }
    // The fixture keeps a reference to the latest instance so that TearDown can release it before
    // the module. No nodes exist yet on return: a test calls createEventNodes when it is ready.
    ref_ptr<AssetInstance> instanceWith(const std::vector<AssetDefinitionFileElementEventNodes>& elements,
                                        const matrix_t& pose = matrix_t()) {
        ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
        d->setFileName("assets/post.xml");
        d->setEventNodeElements(elements);
        instance_ = new AssetInstance(ref_ptr<AssetBase>(new AssetBase(d)), pose, "g");
        return instance_;
    }
    static AssetDefinitionFileElementEventNodes element(const std::string& path, const std::string& spawn,
                                                        int32_t axis = 0) {
        AssetDefinitionFileElementEventNodes e;
        e.path_ = path;
        e.spawn_type_ = spawn;
        e.orientation_axis_ = axis;
        return e;
    }
    EventNodeScene& assets() { return *module_->getScene(EventModule::SCENE_ASSETS); }

    ref_ptr<EventModule> module_;
    ref_ptr<AssetInstance> instance_;
};

TEST_F(AttachedEventNodeTest, SpawnTypesDecideWhichNodesStartAtOnce) {
    const struct {
        const char* spawn;
        int32_t kind;
        // Spawn names are compared without regard to case, and an unknown one such as "whenever"
        // counts as on_create. A misspelt name therefore starts its node at once instead of
        // leaving it silent.
        bool active;
    } cases[] = {{"on_create", 0, true},
                 {"ON_CREATE", 0, true},
                 {"whenever", 0, true},
                 {"on_contact", 1, false},
                 {"on_trigger", 2, false}};
    for (const auto& c : cases) {
        ref_ptr<AssetInstance> instance = instanceWith({element("nodes/horn.node", c.spawn)});
        instance->createEventNodes();
        ASSERT_NE(instance->getAttachedEventNodes(), nullptr) << c.spawn;
        ASSERT_EQ(instance->getAttachedEventNodes()->size(), 1u) << c.spawn;
        const ref_ptr<AttachedEventNode>& record = instance->getAttachedEventNodes()->front();
        EXPECT_EQ(record->getSpawnKind(), c.kind) << c.spawn;
        EXPECT_EQ(record->getKind(), AttachedEventNode::KIND_NODE_FILE);
        EXPECT_EQ(instance->nodesActived(), c.active) << c.spawn;
        EXPECT_EQ(assets().getNodesAll().size(), 1u);
        // Releasing must take the node out of the module's scene too. Otherwise the next case
        // would find two nodes there where it expects one.
        instance->releaseEventNodes();
        EXPECT_TRUE(assets().getNodesAll().empty());
    }
}

TEST_F(AttachedEventNodeTest, ContactsStartOnContactNodesAndTriggersStartChains) {
    ref_ptr<AssetInstance> instance =
        instanceWith({element("nodes/horn.node", "on_contact"), element("nodes/alarm.tscene", "on_trigger")});
    instance->createEventNodes();
    ASSERT_EQ(instance->getAttachedEventNodes()->size(), 2u);
    const ref_ptr<AttachedEventNode> alarm = instance->getAttachedEventNodeByPath("nodes/alarm.tscene");
    ASSERT_NE(alarm, nullptr);
    // The path lookup respects case, unlike the spawn names, and so does the type lookup below.
    EXPECT_EQ(instance->getAttachedEventNodeByPath("nodes/ALARM.tscene"), nullptr);
    // The element asks for on_trigger, which gives a single node kind 2. For this scene the kind
    // is SPAWN_CONNECTED_SCENE, since its last node, the siren, is fed by the gate.
    EXPECT_EQ(alarm->getSpawnKind(), AttachedEventNode::SPAWN_CONNECTED_SCENE) << "the last node has an input";
    EXPECT_TRUE(alarm->hasNodeOfType("PlainTrigger"));
    EXPECT_FALSE(alarm->hasNodeOfType("plaintrigger"));
    EXPECT_FALSE(instance->nodesActived());
    PhysicContact contact;
    // A contact starts the on_contact record and must leave the alarm scene idle. Both are checked
    // so that a collision cannot set off records waiting for a trigger.
    instance->notifyCollide(contact);
    EXPECT_TRUE(instance->getAttachedEventNodeByPath("nodes/horn.node")->anyNodeActive());
    EXPECT_FALSE(alarm->anyNodeActive());
    PhysicTrigger trigger;
    instance->notifyTrigger(trigger);
    // The siren is not started directly: notifyTrigger starts the gate, whose output 0 then
    // signals the siren.
    AbstractEventNode* siren = instance->getNodeFromAttachtedEventNodesByName("siren", false);
    ASSERT_NE(siren, nullptr);
    EXPECT_TRUE(siren->isActive()) << "the trigger fired its connection";
    // Disabling the instance has to stop the horn and the alarm nodes, which were running until
    // now.
    instance->setEnabled(false, false);
    EXPECT_FALSE(instance->nodesActived());
    EXPECT_EQ(instance->getNodeFromAttachtedEventNodesByName("nobody", false), nullptr);
}

TEST_F(AttachedEventNodeTest, AnOnCreateSceneStartsItsUnconnectedTrigger) {
    ref_ptr<AssetInstance> instance = instanceWith({element("nodes/alarm.tscene", "on_create")});
    instance->createEventNodes();
    // This reference points into the instance's record list, so it must not be used after
    // releaseEventNodes has emptied that list.
    const ref_ptr<AttachedEventNode>& record = instance->getAttachedEventNodes()->front();
    ASSERT_EQ(record->getNodes().size(), 2u);
    // Node 0 is the gate, which has no incoming connection and is therefore the one that on_create
    // starts. Node 1, the siren, becomes active through the connection.
    EXPECT_TRUE(record->getNodes()[0]->isActive());
    EXPECT_TRUE(record->getNodes()[1]->isActive()) << "its trigger signalled it";
    instance->releaseEventNodes();
    // The list itself is still there after a release, so callers see an empty vector and not a
    // null pointer.
    EXPECT_TRUE(instance->getAttachedEventNodes()->empty());
    EXPECT_TRUE(assets().getNodesAll().empty());
}

TEST_F(AttachedEventNodeTest, BadFilesSkipOnlyTheirOwnElement) {
    LogCapture log;
    ref_ptr<AssetInstance> instance =
        instanceWith({element("nodes/missing.node", "on_create"), element("nodes/broken.node", "on_create"),
                      element("../outside.node", "on_create"), element("nodes/horn.txt", "on_create"),
                      element("nodes/horn.node", "on_create")});
    instance->createEventNodes();
    ASSERT_EQ(instance->getAttachedEventNodes()->size(), 1u);
    EXPECT_EQ(instance->getAttachedEventNodes()->front()->getPath(), "nodes/horn.node");
    EXPECT_TRUE(log.has({"outside.node", "leaves the media storage"}));
}

TEST_F(AttachedEventNodeTest, NodesMoveWithTheInstanceTurnedByTheirAxis) {
    ref_ptr<AssetInstance> instance =
        instanceWith({element("nodes/horn.node", "on_trigger", 2)}, attachedComponentsAt(1, 2, 3));
    instance->createEventNodes();
    AbstractEventNode* horn = instance->getAttachedEventNodes()->front()->getNodes()[0];
    // The node takes the instance's translation as soon as it is created, before any call to
    // setPose.
    EXPECT_FLOAT_EQ(horn->getPosition().z, 3.0f);
    // Axis 2: rows (0,0,1); (1,0,0); (0,1,0).
    EXPECT_FLOAT_EQ(horn->getMatrix()(0, 2), 1.0f);
    EXPECT_FLOAT_EQ(horn->getMatrix()(1, 0), 1.0f);
    // Event nodes follow setPose at once, without a separate component update.
    instance->setPose(attachedComponentsAt(7, 0, 0), 0);
    EXPECT_FLOAT_EQ(horn->getPosition().x, 7.0f);
    // Axis 9 has no turn of its own and leaves 1 at (0, 0), where the matrix of axis 2 has 0.
    EXPECT_EQ(AssetInstance::eventNodeAxisMatrix(9)(0, 0), 1.0f);
}

TEST_F(AttachedEventNodeTest, ReleasingWithoutTheModuleStillEmptiesTheRecords) {
    ref_ptr<AssetInstance> instance = instanceWith({element("nodes/horn.node", "on_trigger")});
    instance->createEventNodes();
    // The module goes first (as at shutdown): its scene deletes the node, and the instance forgets it.
    std::vector<ref_ptr<AttachedEventNode>>* records = instance->getAttachedEventNodes();
    ASSERT_EQ(records->size(), 1u);
    // removeNode takes the node out of the scene but does not free it, so the delete comes next.
    // The record's slot is set to null last, because both steps before it read the pointer from
    // there.
    module_->getScene(EventModule::SCENE_ASSETS)->removeNode(records->front()->getNodes()[0], true);
    delete records->front()->getNodes()[0];
    records->front()->getNodes()[0] = nullptr;
    module_ = nullptr;
    // The release now meets a null node slot and no module to ask. It must pass over both and
    // still clear the list.
    instance->releaseEventNodes();
    EXPECT_TRUE(instance->getAttachedEventNodes()->empty());
}

// Lights and particle effects an instance makes from its definition when it loads.
class InstanceAttachmentsTest : public TriangleBaseFixture {
protected:
    void SetUp() override {
        TriangleBaseFixture::SetUp();
        folder_.write("media/fx/.keep", "");
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        // The resource engine is created before the particle engine and deleted after it.
        resources_ = new ResourceEngine();
        previous_particles_ = ParticleSystemEngine::instance_;
        particles_ = new ParticleSystemEngine();
        particles_->Init();
        ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
        // The effect is given a life but setLoop is not called on it, so the looping that a later
        // test finds on the idle effect is not something this fixture asked for.
        effect->setLife(500);
        // The file is written through the media prefix, so it also needs the mapping made above.
        // As an assertion it ends SetUp on failure, which is why it stands last.
        ASSERT_TRUE(effect->writeFile(IO_MEDIA_PREFIX + "fx/smoke.pfx"));
    }
    void TearDown() override {
        // The instance holds lights and effects made with these engines, so it is dropped before
        // either engine is deleted.
        instance_ = nullptr;
        delete particles_;
        ParticleSystemEngine::instance_ = previous_particles_;
        delete resources_;
        TriangleBaseFixture::TearDown();
    }
    ref_ptr<AssetInstance> instanceOf(const ref_ptr<AssetDefinitionFile>& d, const matrix_t& pose) {
        instance_ = new AssetInstance(ref_ptr<AssetBase>(new AssetBase(d)), pose, "g");
        return instance_;
    }
    // Returns plain pointers in component order. They stay valid only while the instance keeps the
    // components, so a test must ask again after a release. The component type is checked first,
    // which makes the static cast correct.
    static std::vector<AttachedLocalLight*> lightsOf(AssetInstance& instance) {
        std::vector<AttachedLocalLight*> out;
        for (const ref_ptr<AssetComponent>& c : instance.getAllComponents())
            if (c->getComponentType() == AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT)
                out.push_back(static_cast<AttachedLocalLight*>(c.get()));
        return out;
    }
    static std::vector<AttachedParticleEffect*> effectsOf(AssetInstance& instance) {
        std::vector<AttachedParticleEffect*> out;
        for (const ref_ptr<AssetComponent>& c : instance.getAllComponents())
            if (c->getComponentType() == AssetComponent::COMPONENT_ATTACHED_PARTICLE_EFFECT)
                out.push_back(static_cast<AttachedParticleEffect*>(c.get()));
        return out;
    }

    ResourceEngine* resources_ = nullptr;
    ParticleSystemEngine* particles_ = nullptr;
    ParticleSystemEngine* previous_particles_ = nullptr;
    ref_ptr<AssetInstance> instance_;
};

TEST_F(InstanceAttachmentsTest, EveryLightTypeGetsItsClassAndBadTypesKeepTheirPlace) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/lamp.xml");
    std::vector<AssetDefinitionFileElementLight> elements;
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
        AssetDefinitionFileElementLight e;
        e.type_ = type;
        e.falloff_ = 2.0f;
        e.pivot_mesh_ = type == 0 ? "lamp" : "";
        elements.push_back(e);
    }
    d->setLightElements(elements);
    ref_ptr<AssetInstance> instance = instanceOf(d, attachedComponentsAt(1, 2, 3));
    LogCapture log;
    EXPECT_TRUE(instance->createLights());
    const std::vector<AttachedLocalLight*> lights = lightsOf(*instance);
    // Stops the test if the counts differ, because the loop below uses one index for both the
    // lights and the elements.
    ASSERT_EQ(lights.size(), elements.size()) << "one component an element, in element order";
    const Light::LightType expected[] = {
        Light::LT_POINT,        Light::LT_SPOT,     Light::LT_DIRECTIONAL,           Light::LT_HEMISPHERE,
        Light::LT_AMBIENT_BLOB, Light::LT_CYLINDER, Light::LT_AMBIENT_BLOB_CYLINDER, Light::LT_VOLUME_POINT};
    for (size_t i = 0; i < lights.size(); ++i) {
        const int32_t type = elements[i].type_;
        // Types 2 and 9 have no light class, but their components remain with a null light so that
        // later lights keep their index. Skipping them here also matters for the table: expected
        // has eight entries, and index 8 is past its end.
        if (type == 2 || type > 7) {
            EXPECT_EQ(lights[i]->light_, nullptr) << type;
            continue;
        }
        ASSERT_NE(lights[i]->light_, nullptr) << type;
        EXPECT_EQ(lights[i]->light_->getType(), expected[i]) << type;
    }
    EXPECT_TRUE(log.has({"light 2", "left dark"}));
    // The number in the message is the element's index and not its type: index 8 is the element of
    // type 9.
    EXPECT_TRUE(log.has({"light 8", "left dark"}));
    // A pivot mesh that no model knows leaves the light at the instance translation.
    EXPECT_FLOAT_EQ(lights[0]->light_->getPosition().z, 3.0f);
    EXPECT_EQ(lights[0]->mesh_index_, -1);
    EXPECT_FALSE(instance->createLights()) << "the lights exist already";
    instance->setVisible(false, false);
    EXPECT_FALSE(lights[0]->light_->isEnabled());
    instance->setPose(attachedComponentsAt(5, 0, 0), 0);
    // Lights take the new pose when the components are updated, so this call must come between
    // setPose and the check.
    instance->updateComponents();
    EXPECT_FLOAT_EQ(lights[0]->light_->getPosition().x, 5.0f);
    EXPECT_TRUE(instance->releaseLights());
    EXPECT_TRUE(lightsOf(*instance).empty());
    EXPECT_TRUE(instance->createLights()) << "made again after a release";
}

TEST_F(InstanceAttachmentsTest, DynamicAssetsGetDynamicLightsFromTheStart) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/lamp.xml");
    d->setLightElements({AssetDefinitionFileElementLight()});
    ref_ptr<AssetInstance> instance = instanceOf(d, attachedComponentsAt(0, 0, 0));
    // The flag has to be raised before createLights, which looks at it and marks the lights as
    // dynamic at that moment.
    instance->raiseFlag(AssetInstance::AIF_KINEMATIC_PHYSIC);
    instance->createLights();
    EXPECT_TRUE(instance->readFlag(AssetInstance::AIF_DYNAMIC_LIGHTS));
}

TEST_F(InstanceAttachmentsTest, LoadStartsIdleEffectsAndOthersWaitForTheirOwner) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/stack.xml");
    AssetDefinitionFileElementParticlesSystem idle;
    idle.name_ = "idle";
    idle.path_ = "fx/smoke.pfx";
    // The copies keep the path of the first element, so dust uses the same effect file under
    // another name. As "dust" is not a known attachment name, it is filed under ATTACHMENT_OTHER.
    AssetDefinitionFileElementParticlesSystem dust = idle;
    dust.name_ = "dust";
    AssetDefinitionFileElementParticlesSystem missing = idle;
    missing.path_ = "fx/none.pfx";
    AssetDefinitionFileElementParticlesSystem outside = idle;
    outside.path_ = "../fx/smoke.pfx";
    d->setParticleSystemElements({idle, dust, missing, outside});
    // The capture must start before the instance is made, because the asset base reads its
    // particle definitions while it is being built and logs the refused path then.
    LogCapture log;
    ref_ptr<AssetInstance> instance = instanceOf(d, attachedComponentsAt(0, 1, 0));
    ASSERT_EQ(instance->getAssetBase()->getParticleDefinitions().size(), 2u) << "effects that load, inside the media";
    EXPECT_TRUE(log.has({"../fx/smoke.pfx", "leaves the media storage"}));
    std::vector<AssetParticleDef> byName;
    // The name lookup respects case, so "Idle" does not find "idle".
    EXPECT_FALSE(instance->getAssetBase()->getParticleEffectDefinition(std::string("Idle"), byName));
    EXPECT_TRUE(instance->getAssetBase()->getParticleEffectDefinition(AssetParticleDef::ATTACHMENT_OTHER, byName));
    ASSERT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName[0].name_, "dust");
    instance->load();
    std::vector<AttachedParticleEffect*> effects = effectsOf(*instance);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0]->attachment_type_, AssetParticleDef::ATTACHMENT_IDLE);
    EXPECT_TRUE(effects[0]->effect_instance_->getLoop());
    EXPECT_TRUE(
        instance->readFlag(AssetInstance::AIF_DEFAULT_PARTICLES_CREATED | AssetInstance::AIF_NEEDS_FRAME_UPDATE));
    // Load did not make the dust effect, so it needs this explicit request. Together with the idle
    // one there are now two.
    EXPECT_TRUE(instance->createParticles(AssetParticleDef::ATTACHMENT_OTHER));
    EXPECT_EQ(effectsOf(*instance).size(), 2u);
    instance->unload();
    // The list is fetched again because unload has released the idle component, and the old
    // pointer to it must not be used.
    effects = effectsOf(*instance);
    ASSERT_EQ(effects.size(), 1u) << "unload releases the default effects only";
    EXPECT_EQ(effects[0]->attachment_type_, AssetParticleDef::ATTACHMENT_OTHER);
    EXPECT_FALSE(instance->readFlag(AssetInstance::AIF_DEFAULT_PARTICLES_CREATED));
    // No definition has this attachment type, so nothing is made and the call reports false.
    EXPECT_FALSE(instance->createParticles(AssetParticleDef::ATTACHMENT_ANIMATION_START));
}

TEST(InstancePathTest, PathsFollowThePoseAndWriteBackIntoTheDefinition) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    d->setFileName("assets/gate.xml");
    AssetDefinitionFileElementPath3D element;
    element.getPath()->setName("approach");
    element.getPath()->addControlPoint(Point3D(0, 0, 0), 0.0f, "start");
    element.getPath()->addControlPoint(Point3D(10, 0, 0), 2.0f, "end");
    d->setPathElements({element});
    ref_ptr<AssetInstance> instance(
        new AssetInstance(ref_ptr<AssetBase>(new AssetBase(d)), attachedComponentsAt(5, 0, 0), "g"));
    std::vector<ref_ptr<Path>> paths;
    instance->getAttachedPathes(paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->getName(), "approach");
    // The definition's point (10, 0, 0) is placed by the instance at x = 5, which gives 15.
    EXPECT_FLOAT_EQ(paths[0]->getControlPoint(1).x, 15.0f);
    EXPECT_EQ(paths[0]->getStringId(1), "end");
    instance->setPose(attachedComponentsAt(0, 0, 7), 0);
    // The points are placed afresh from the definition's coordinates on a pose change: x is 10
    // again and not 15 plus something. The path object fetched earlier is updated in place, so no
    // new fetch is needed here.
    EXPECT_FLOAT_EQ(paths[0]->getControlPoint(1).x, 10.0f);
    EXPECT_FLOAT_EQ(paths[0]->getControlPoint(1).z, 7.0f);
    // Written back and read again at the same pose, the world points stay.
    instance->updatePathPosesToResource(instance->getPose());
    ASSERT_EQ(d->getPathElements().size(), 1u);
    // Writing back takes the pose out again: the world point (10, 0, 7) at pose (0, 0, 7) becomes
    // (10, 0, 0) in the definition.
    EXPECT_NEAR(d->getPathElements()[0].getPath()->getControlPoint(1).x, 10.0f, 1e-5);
    EXPECT_NEAR(d->getPathElements()[0].getPath()->getControlPoint(1).z, 0.0f, 1e-5);
    instance->updatePathPosesFromResource(instance->getPose());
    paths.clear();
    instance->getAttachedPathes(paths);
    EXPECT_NEAR(paths[0]->getControlPoint(1).z, 7.0f, 1e-5);
    EXPECT_FLOAT_EQ(paths[0]->getControlTime(1), 2.0f);
    // A world path added to the instance becomes a definition path in the definition's coordinates.
    ref_ptr<Path> world(new Path());
    world->setName("exit");
    world->addControlPoint(Point3D(1, 0, 8), 0.0f, "a");
    // With false the point is taken as a world position, so z = 8 under a pose at z = 7 is stored
    // as 1.
    instance->addPath(world, false);
    ASSERT_EQ(d->getPathElements().size(), 2u);
    EXPECT_NEAR(d->getPathElements()[1].getPath()->getControlPoint(0).z, 1.0f, 1e-5);
    // A definition path added stays in the definition's coordinates and reaches the instance placed.
    ref_ptr<Path> local(new Path());
    local->addControlPoint(Point3D(0, 3, 0), 0.0f, "");
    // With true the point (0, 3, 0) is stored as it is, and the instance shows it at (0, 3, 7). It
    // comes third, after "approach" and "exit".
    instance->addPath(local, true);
    paths.clear();
    instance->getAttachedPathes(paths);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_FLOAT_EQ(paths[2]->getControlPoint(0).y, 3.0f);
    EXPECT_FLOAT_EQ(paths[2]->getControlPoint(0).z, 7.0f);
    // An instance without an asset base has no definition to take paths from, so the list must
    // stay empty.
    ref_ptr<AssetInstance> plain(new AssetInstance(nullptr, attachedComponentsAt(0, 0, 0), "p"));
    paths.clear();
    plain->getAttachedPathes(paths);
    EXPECT_TRUE(paths.empty());
}

}  // namespace
