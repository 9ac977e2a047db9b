/*
 * Checks a contact node from its stored bytes to its behaviour in a scene. The record tests build
 * or load bytes, run them through onDeserializeEvent and compare the resulting fields, and one of
 * them writes a record and reads it back. The scene tests put the node into an event module next
 * to a counting node, so once the two are connected a fired output shows up as a higher count.
 * Contacts, starts and particle counts are handed to the node directly. The asset exists from
 * onScenePrep until onSceneEnd, so helpers that touch it must run between the two.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Asset/AttachedComponents.h"
#include "ComponentDoubles.h"
#include "ComponentFixture.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Scene/AbstractNodeManager.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeScene.h"
#include "Graphics/gfx/Light.h"
#include "TestSupport/LogCapture.h"
#include "Korvane/components/ContactAssetNode.h"
#include "Korvane/components/NodeAssetSource.h"
#include "SceneNodeAssets.h"

namespace {

// Counts the signals that reach it.
class SignalCounter : public AbstractEvent {
public:
    SignalCounter() : AbstractEvent("SignalCounter") {}
    AbstractEventNode* createInstance() override { return new SignalCounter(); }
    // Accepts any input and value, counts the call and keeps a copy of the sender's info, so a
    // test can check both how often a signal came and who sent it.
    bool setInput(SourceNodeInfo& info, int input, float value, bool fromConnection) override {
        (void)input;
        (void)value;
        (void)fromConnection;
        ++signals_;
        last_ = info;
        return true;
    }
    void onReset() override {}
    void onStartFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void onFrameMove(SourceNodeInfo&, float, const ActuatorList&) override {}
    void onEndFrameMove(SourceNodeInfo&, const ActuatorList&) override {}
    void getOutputNames(std::vector<std::string>&) override {}
    void getInputNames(std::vector<std::string>& names) override { names.push_back("In"); }
    bool onSerializeEvent(ByteWriter&) override { return true; }
    bool onDeserializeEvent(ByteReader&) override { return true; }
    int signals_ = 0;
    // Holds the latest signal's info and means nothing while signals_ is still 0.
    SourceNodeInfo last_;
};

// Builds a record by hand: the name with its closing zero, four bytes that are all 1 for
// big-endian or all 0 for little-endian, the version, the zero-terminated strings, then the tail.
// The tail is copied as it is, so a caller testing big-endian data must order those bytes itself.
std::vector<uint8_t> contactAssetNodeRecord(int32_t version, bool bigEndian, const std::vector<std::string>& strings,
                                            const std::vector<uint8_t>& tail = {}) {
    std::vector<uint8_t> bytes(ContactAssetNode::kRecordName,
                               ContactAssetNode::kRecordName + std::strlen(ContactAssetNode::kRecordName) + 1);
    for (int i = 0; i < 4; ++i) bytes.push_back(bigEndian ? 1 : 0);
    // Puts out the version in the chosen byte order: version 3 becomes 3, 0, 0, 0 in little-endian
    // and 0, 0, 0, 3 in big-endian.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(version >> (bigEndian ? 24 - 8 * i : 8 * i)));
    for (const std::string& s : strings) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Takes the bytes by value, so the caller's record stays whole. The size must not exceed the
// record's, since resize would then pad with zeros instead of cutting.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(ContactAssetNodeRecordTest, EachStoredVersionReadsItsFieldsAndBadRecordsAreRefused) {
    LogCapture log;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // When this is false the three fields after it are not compared.
        bool reads;
        bool always;
        int32_t threshold;
        bool flag;
    };
    // Properly terminated, so its length is the one thing that can get it refused.
    const std::string longPath(2000, 'a');
    // Version 1 stores just the two paths and leaves the defaults: not always active, threshold 5,
    // flag off. Version 2 adds one byte for always active and a four-byte threshold, so 1, 9, 0,
    // 0, 0 reads as true and 9. Version 3 adds a final flag byte. The version 4 row carries a
    // valid version 3 body, which leaves the version number as the reason for refusal.
    const Case cases[] = {
        {"version 1", contactAssetNodeRecord(1, false, {"assets/bell.xml", "x"}), true, false, 5, false},
        {"version 2", contactAssetNodeRecord(2, false, {"assets/bell.xml", ""}, {1, 9, 0, 0, 0}), true, true, 9, false},
        {"version 3", contactAssetNodeRecord(3, false, {"assets/bell.xml", ""}, {0, 7, 0, 0, 0, 1}), true, false, 7,
         true},
        {"big-endian version 3", contactAssetNodeRecord(3, true, {"assets/bell.xml", ""}, {1, 0, 0, 0, 12, 0}), true,
         true, 12, false},
        {"version 4", contactAssetNodeRecord(4, false, {"assets/bell.xml", ""}, {0, 7, 0, 0, 0, 1}), false, false, 5,
         false},
        {"version 0", contactAssetNodeRecord(0, false, {"assets/bell.xml", ""}), false, false, 5, false},
        {"cut after the paths", contactAssetNodeRecord(3, false, {"assets/bell.xml", ""}, {1, 9}), false, false, 5,
         false},
        {"unterminated path", contactAssetNodeRecord(1, false, {}, {'a', 'b'}), false, false, 5, false},
        {"oversized path", contactAssetNodeRecord(1, false, {longPath, ""}), false, false, 5, false},
        {"cut header", cut(contactAssetNodeRecord(3, false, {}), 10), false, false, 5, false},
    };
    for (const Case& c : cases) {
        // A fresh node for each row, so defaults can't be hidden by values left over from the row
        // before.
        ContactAssetNode node;
        // The reader is set up the same way for both byte orders, so the order has to come from
        // the record itself.
        ByteReader reader(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_EQ(node.onDeserializeEvent(reader), c.reads) << c.what;
        if (!c.reads) continue;
        EXPECT_EQ(node.getAssetPath(), "assets/bell.xml") << c.what;
        EXPECT_EQ(node.isAlwaysActive(), c.always) << c.what;
        EXPECT_EQ(node.getParticleBurstThreshold(), c.threshold) << c.what;
        EXPECT_EQ(node.getVersion3Flag(), c.flag) << c.what;
    }
    EXPECT_TRUE(log.has({"ContactAssetNode", "version 4"}));
    EXPECT_TRUE(log.has({"ContactAssetNode", "cut short"}));
    std::vector<uint8_t> other = contactAssetNodeRecord(3, false, {"a", ""}, {0, 5, 0, 0, 0, 0});
    // Everything else in this record is valid version 3 data, so the changed first letter of the
    // name must be what gets it refused.
    other[0] = 'F';
    ContactAssetNode node;
    ByteReader reader(other.data(), static_cast<uint32_t>(other.size()), false);
    EXPECT_FALSE(node.onDeserializeEvent(reader)) << "another record's name";
}

// The fuzzer's seeds are laid out by hand, field by field, outside this code.
TEST(ContactAssetNodeRecordTest, TheFuzzSeedsReadAsTheirNamesSay) {
    LogCapture log;
    const std::pair<const char*, bool> seeds[] = {{"v1_paths.rec", true},    {"v2_always_active.rec", true},
                                                  {"v3_full.rec", true},     {"v3_big_endian.rec", true},
                                                  {"v4_unknown.rec", false}, {"v3_cut.rec", false}};
    for (const auto& [name, reads] : seeds) {
        std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/contact_asset_record_fuzzer/" + name,
                         std::ios::binary);
        // A missing file has to stop the test here: read as an empty record it would be refused,
        // and the seeds expected to fail would seem to pass.
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ContactAssetNode node;
        ByteReader reader(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_EQ(node.onDeserializeEvent(reader), reads) << name;
        if (reads) {
            EXPECT_FALSE(node.getAssetPath().empty()) << name;
        }
    }
}

TEST(ContactAssetNodeRecordTest, AWrittenRecordReadsBackAsVersionThree) {
    ContactAssetNode node;
    node.setAssetPath("assets/bell.xml");
    node.setSecondPath("fx/ring.pfx");
    node.setAlwaysActive(true);
    // A negative threshold shows that the sign survives the round trip. The flags are also set
    // away from their defaults, so a field that was not written would show.
    node.setParticleBurstThreshold(-3);
    node.setVersion3Flag(true);
    ByteWriter writer;
    ASSERT_TRUE(node.onSerializeEvent(writer));
    ByteReader reader(writer.getBuffer(), static_cast<uint32_t>(writer.getBufferSize()), false);
    int32_t version = 0;
    ASSERT_EQ(reader.validateBufferAnyVersion(ContactAssetNode::kRecordName, version), HEADER_VALID);
    EXPECT_EQ(version, 3);
    // Checking the header moved the read position past it, and onDeserializeEvent reads the header
    // itself, so it must start from the beginning again.
    reader.setIter(0);
    ContactAssetNode back;
    ASSERT_TRUE(back.onDeserializeEvent(reader));
    EXPECT_EQ(back.getSecondPath(), "fx/ring.pfx");
    EXPECT_TRUE(back.isAlwaysActive());
    EXPECT_EQ(back.getParticleBurstThreshold(), -3);
    EXPECT_TRUE(back.getVersion3Flag());
    // Nothing is left over, so the reader takes in exactly as many bytes as the writer put out.
    EXPECT_EQ(reader.getRemainingSize(), 0u);
}

class ContactAssetNodeTest : public ComponentFixture {
protected:
    void SetUp() override {
        // Comes first because the lines below use assets_, which the base fixture provides.
        ComponentFixture::SetUp();
        module_ = ref_ptr<EventModule>(new EventModule());
        ASSERT_TRUE(module_->registerNodeManager(new SceneNodeAssets(assets_->getDefaultInstanceScene())));
        registerCube("assets/bell.xml", "", {});
        node_ = new ContactAssetNode();
        node_->setAssetPath("assets/bell.xml");
        // Gives the node a place away from the origin, so a test can tell that the asset took the
        // node's position.
        node_->setMatrix(at(7, 0, 0));
        ASSERT_TRUE(module_->addNode(node_, EventModule::SCENE_LEVEL));
        counter_ = new SignalCounter();
        ASSERT_TRUE(module_->addNode(counter_, EventModule::SCENE_LEVEL));
    }
    void TearDown() override {
        // The module and its nodes go before the base fixture takes down the asset system that
        // they work with.
        module_ = nullptr;
        ComponentFixture::TearDown();
    }
    // Joins the node's single output to the counter's single input. Tests that expect no signal
    // for lack of an output leave this out.
    void connect() { ASSERT_NE(module_->connect(node_, 0, counter_, 0), nullptr); }
    // Hands a start straight to the node without running a module frame. The holder stands for the
    // actuator behind the start and stays null where none is involved.
    void start(int32_t kind, TriggerActuatorHolder* holder = nullptr) {
        SourceNodeInfo info(nullptr, holder, false, kind);
        node_->onStartFrameMove(info, module_->getAllRegisteredActuators());
    }
    // Gives the on/off state of the attached lights in component order. The asset must exist, so
    // call it after onScenePrep. The component type is checked before the static_cast, which makes
    // no check of its own.
    std::vector<bool> lights() const {
        std::vector<bool> on;
        for (const ref_ptr<AssetComponent>& c : node_->getAssetInstance()->getAllComponents())
            if (c->getComponentType() == AssetComponent::COMPONENT_ATTACHED_LOCAL_LIGHT)
                on.push_back(static_cast<AttachedLocalLight*>(c.get())->light_->isEnabled());
        return on;
    }
    void addLights(int count) {
        for (int i = 0; i < count; ++i) {
            ref_ptr<AttachedLocalLight> light(new AttachedLocalLight());
            light->light_ = new PointLight(Point3D(0, 0, 0), 2.0f, Point3D(1, 1, 1), false);
            node_->getAssetInstance()->addComponent(light.get());
        }
    }

    ref_ptr<EventModule> module_;
    // Plain pointers that the fixture never deletes; they must not be used once module_ has been
    // let go.
    ContactAssetNode* node_ = nullptr;
    SignalCounter* counter_ = nullptr;
};

TEST_F(ContactAssetNodeTest, APreparedNodeOwnsItsAssetAndEveryContactFiresItsOutput) {
    connect();
    node_->onScenePrep();
    ASSERT_NE(node_->getAssetInstance(), nullptr);
    EXPECT_FLOAT_EQ(node_->getAssetInstance()->getPose().getTrans().x, 7.0f);
    PhysicContact contact;
    node_->getAssetInstance()->notifyCollide(contact);
    // The same contact again gives a second signal: contacts are not limited to one per scene or
    // per contact object.
    node_->getAssetInstance()->notifyCollide(contact);
    EXPECT_EQ(counter_->signals_, 2);
    EXPECT_EQ(counter_->last_.source_node_, node_);
    EXPECT_TRUE(counter_->last_.from_trigger_);
    EXPECT_EQ(counter_->last_.source_kind_, SourceNodeInfo::KIND_DIRECT);
    node_->onSceneEnd();
    EXPECT_EQ(node_->getAssetInstance(), nullptr) << "the asset leaves with the scene";
}

TEST_F(ContactAssetNodeTest, NodesWithoutOutputsOrAlwaysActiveDoNotListenToContacts) {
    node_->onScenePrep();
    ASSERT_NE(node_->getAssetInstance(), nullptr);
    PhysicContact contact;
    node_->getAssetInstance()->notifyCollide(contact);
    EXPECT_EQ(counter_->signals_, 0);
    // The scene is ended and prepared again so that the new connection and the always-active flag
    // are in place when the node sets itself up. Now an output exists, and the flag alone keeps
    // the contact from firing.
    node_->onSceneEnd();
    connect();
    node_->setAlwaysActive(true);
    node_->onScenePrep();
    ASSERT_NE(node_->getAssetInstance(), nullptr);
    node_->getAssetInstance()->notifyCollide(contact);
    EXPECT_EQ(counter_->signals_, 0);
    EXPECT_TRUE(node_->isActive());
}

TEST_F(ContactAssetNodeTest, AStartFiresOnceUnlessTheNodeStaysActive) {
    connect();
    node_->onScenePrep();
    start(SourceNodeInfo::KIND_DIRECT);
    EXPECT_EQ(counter_->signals_, 1);
    node_->setAlwaysActive(true);
    // The count stays at 1 because an always-active node takes the start as a change of its own
    // state and does not pass it on.
    start(SourceNodeInfo::KIND_DIRECT);
    EXPECT_EQ(counter_->signals_, 1);
    EXPECT_TRUE(node_->isActive());
}

TEST_F(ContactAssetNodeTest, ParticleBurstsAboveTheThresholdFireTheOutput) {
    connect();
    node_->onScenePrep();
    struct Step {
        int32_t count;
        bool fires;
    };
    // Each count is compared with the one before, and the rise must be more than the default
    // threshold of 5. From 0 to 10 and from 10 to 16 fire; from 10 to 15 is a rise of exactly 5
    // and does not. The last 6 fires because the drop to 0 was remembered.
    const Step steps[] = {{10, true}, {16, true}, {10, false}, {15, false}, {15, false}, {0, false}, {6, true}};
    for (const Step& s : steps) EXPECT_EQ(node_->onParticleCount(s.count), s.fires) << s.count;
    EXPECT_EQ(counter_->signals_, 3);
}

TEST_F(ContactAssetNodeTest, StartsOfTheFirstActuatorToggleTheLightsAndOthersLeaveThem) {
    node_->onScenePrep();
    ASSERT_NE(node_->getAssetInstance(), nullptr);
    // Lights go in after the asset is made and before onSceneBegin, which is the step that
    // switches them off.
    addLights(2);
    node_->onSceneBegin();
    EXPECT_EQ(lights(), (std::vector<bool>{false, false})) << "lights start off";
    int first = 0;
    int second = 0;
    // The addresses of two locals serve as two distinct identities. There is no holder behind
    // them, so they may be compared but never dereferenced.
    auto* one = reinterpret_cast<TriggerActuatorHolder*>(&first);
    auto* two = reinterpret_cast<TriggerActuatorHolder*>(&second);
    // The first actuator to start the node becomes the one it obeys: its next start switches the
    // lights back, while one from the other actuator changes nothing.
    start(SourceNodeInfo::KIND_TRIGGER, one);
    EXPECT_EQ(lights(), (std::vector<bool>{true, true}));
    start(SourceNodeInfo::KIND_TRIGGER, two);
    EXPECT_EQ(lights(), (std::vector<bool>{true, true})) << "another actuator leaves them";
    start(SourceNodeInfo::KIND_TRIGGER, one);
    EXPECT_EQ(lights(), (std::vector<bool>{false, false}));
    start(SourceNodeInfo::KIND_RESTART);
    EXPECT_EQ(lights(), (std::vector<bool>{true, true})) << "a restart toggles too";
}

TEST_F(ContactAssetNodeTest, ANodeWhoseAssetCannotBeMadeDiesAtItsFirstStart) {
    node_->setAssetPath("assets/none.xml");
    // The literal stands for two backslashes, and each turns into one forward slash; the doubled
    // separator is not merged.
    node_->setSecondPath("fx\\\\ring.pfx");
    LogCapture log;
    node_->onScenePrep();
    EXPECT_EQ(node_->getAssetInstance(), nullptr);
    EXPECT_EQ(node_->getSecondPath(), "fx//ring.pfx");
    EXPECT_TRUE(log.has({"assets/none.xml"}));
    // Without an asset a restart leaves the node alive, so it takes a start of another kind to
    // show that it dies.
    start(SourceNodeInfo::KIND_RESTART);
    EXPECT_FALSE(node_->getDead()) << "a restart only prepares";
    start(SourceNodeInfo::KIND_DIRECT);
    EXPECT_TRUE(node_->getDead());
}

TEST(ContactAssetNodePrototypeTest, ThePrototypeNamesItsTypeAndPortsAndMakesNodesOfItsType) {
    ContactAssetNode prototype;
    EXPECT_EQ(prototype.getTypeName(), "ContactAssetNode");
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    prototype.getInputNames(inputs);
    prototype.getOutputNames(outputs);
    // The order matters because connections go by index: output 0 in connect() is this "Trigger".
    EXPECT_EQ(inputs, (std::vector<std::string>{"Trigger", "AnimTrig"}));
    EXPECT_EQ(outputs, std::vector<std::string>{"Trigger"});
    EXPECT_FALSE(prototype.isRemovedOnZeroLifetime());
    AbstractEventNode* made = prototype.createInstance();
    EXPECT_EQ(made->getTypeName(), "ContactAssetNode");
    // The new node was never added to a module, so the test has to delete it itself.
    delete made;
}

}  // namespace
