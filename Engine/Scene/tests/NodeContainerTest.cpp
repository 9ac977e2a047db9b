// Node containers: their record with an embedded scene or a scene file, the
// records they refuse, merging their sub-scene into the entrance scene and
// taking it out again when their own scene ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/matrix_t.h"
#include "Scene/EventModule.h"
#include "Scene/EventNodeConnection.h"
#include "Scene/EventNodeScene.h"
#include "Scene/NodeContainer.h"
#include "Scene/NodeSceneUpdater.h"
#include "EventNodeProbes.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {

// The length is passed explicitly because records contain zero bytes, at which a plain C string
// would end. The result is a copy, so it stays valid after the writer is gone.
std::string containerBytesOf(const ByteWriter& w) {
    return std::string(reinterpret_cast<const char*>(w.getBuffer()), static_cast<size_t>(w.getBufferSize()));
}

// The node comes back as a bare pointer that nothing owns yet. The callers here hand it to a scene
// with addNode and never delete it themselves.
ProbeEvent* probe(const std::string& name, int32_t payload, bool initialActive = false) {
    auto* node = new ProbeEvent();
    node->setName(name);
    node->payload_ = payload;
    node->setInitialActive(initialActive);
    return node;
}

// The record of a container holding the given scene record, by hand, in the writer's byte order.
std::string containerRecord(int32_t version, const std::string& path, const std::string& scene, bool bigEndian) {
    // The flag covers only the bytes written here. The scene is appended as it stands, so a caller
    // that wants one byte order throughout must pass the same flag to sceneRecord.
    ByteWriter w;
    w.enableEndianSwap(bigEndian);
    w.writeBufferValidate(NodeContainer::kRecordName, version);
    // Version 1 has no path field, so its scene follows the header directly and the path argument
    // is ignored. Version 0 is built the same way, and version 3 gets a path like version 2.
    if (version >= 2) w.writeString(path);
    return containerBytesOf(w) + scene;
}

// Builds the bytes with the real scene writer instead of by hand. Payloads count up from 1 in the
// order of the names, so {"a", "b", "c"} carry 1, 2 and 3. The flag selects the byte order that
// the reading tests then have to recognise.
std::string sceneRecord(const std::string& name, const std::vector<std::string>& nodes, bool bigEndian) {
    EventNodeScene scene;
    scene.setSceneName(name);
    int32_t payload = 1;
    for (const std::string& n : nodes) scene.addNode(probe(n, payload++), false);
    ByteWriter w;
    w.enableEndianSwap(bigEndian);
    scene.serialize(w);
    return containerBytesOf(w);
}

// Keeps the order of the scene's list, so a comparison with the result checks the order of the
// nodes as well as which ones are there.
std::vector<std::string> namesOf(const EventNodeScene& scene) {
    std::vector<std::string> names;
    for (AbstractEventNode* n : scene.getNodesAll()) names.push_back(n->getName());
    return names;
}

// The event module with its own node types and the probes, over a media folder of the test's own.
class NodeContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writing this empty file makes sure the media folder exists before a path is mapped to
        // it.
        folder_.write("media/.keep", "");
        plain_ = new DefaultIOInterface(&io_, 3);
        io_.setFallbackMapping(IOInterfaceMappingDesc("", "", plain_, '\\'));
        io_.addInterfaceMapping(IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_ / "media/", plain_, '\\'));
        // The engine is reached through a global pointer, so the earlier value is kept for
        // TearDown to put back. The pointer is set before the module is created and initialised,
        // so the module finds the test's mappings from its start.
        previous_io_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        module_ = ref_ptr<EventModule>(new EventModule());
        module_->Init("");
        // Records name their nodes by type, so the probe type must be registered before a scene
        // holding probes is read. A type the module does not know makes the whole record fail, as
        // the refusal test below shows.
        module_->registerNodeType(new ProbeEvent());
    }
    void TearDown() override {
        // The module is released while the global pointer still leads to the test's own engine.
        // Only then is the pointer restored, which has to happen before the fixture's engine
        // member is destroyed.
        module_ = nullptr;
        IOEngine::instance_ = previous_io_;
    }

    EventNodeScene& scene(EventModule::TriggerSceneState state) { return *module_->getScene(state); }
    // A container placed in the level scene, as a level's trigger file places it.
    NodeContainer* placedContainer(const std::string& name) {
        // The cast is unchecked and relies on the type name producing a NodeContainer, which the
        // first test below proves with a dynamic_cast. The level scene takes the node over, so
        // tests use the returned pointer only until that scene is cleared or read again.
        auto* container = static_cast<NodeContainer*>(module_->createNode(NodeContainer::kTypeName));
        container->setName(name);
        module_->addNode(container, EventModule::SCENE_LEVEL);
        return container;
    }
    // The scene inside the file is named "sub " plus the relative path. A container that is read
    // back with a path takes over that name, and the saving test looks it up by it.
    void writeSceneFile(const std::string& relative, const std::vector<std::string>& nodes, bool bigEndian) {
        folder_.write("media/" + relative, sceneRecord("sub " + relative, nodes, bigEndian));
    }
    // Preparing comes before beginning. Tests that merge a container do so before this call, so
    // the merged nodes go through both steps with the entrance scene.
    void startGameplay() {
        module_->prepAllScenes("Gameplay");
        module_->beginAllScenes("Gameplay");
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the engine and
    // the interface that work on it.
    TempFolder folder_{"nodecontainer"};
    IOEngine io_;
    ref_ptr<IODirectInterface> plain_;
    IOEngine* previous_io_ = nullptr;
    ref_ptr<EventModule> module_;
};

// The name is spelled out here instead of taken from the constant, because it is written into
// stored records: changing the constant would make existing files unreadable, and this test would
// show it.
TEST_F(NodeContainerTest, TheModuleMakesContainersWithoutPortsUnderTheirTypeName) {
    AbstractEventNode* made = module_->createNode("NodeContainer");
    ASSERT_NE(made, nullptr);
    auto* container = dynamic_cast<NodeContainer*>(made);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getTypeName(), "NodeContainer");
    EXPECT_EQ(container->getNumInputs(), 0);
    EXPECT_EQ(container->getNumOutputs(), 0);
    EXPECT_FALSE(container->isRemovedOnZeroLifetime());
    EXPECT_EQ(container->getEntranceScene(), EventModule::SCENE_GAMEPLAY);
    EXPECT_TRUE(container->getSceneFilePath().empty());
    EXPECT_FALSE(container->getSceneLoaded());
    EXPECT_EQ(container->getSceneName(), "NewNodeScene");
    // The node was never added to a scene, so the test still owns it.
    delete made;
}

TEST_F(NodeContainerTest, AnEmbeddedSceneRoundTripsThroughTheNodeRecordInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        NodeContainer container;
        container.setName("crates");
        container.setSceneName("crate scene");
        EventNodeScene& inner = container.getNodeContainer();
        ProbeEvent* a = probe("a", 4);
        ProbeEvent* b = probe("b", 9, true);
        inner.addNode(a, false);
        inner.addNode(b, false);
        // Input 1 is used instead of 0, so that a reader that lost the port number and left it at
        // zero would be noticed.
        ASSERT_NE(inner.connect(a, 0, b, 1), nullptr);
        ByteWriter w;
        w.enableEndianSwap(bigEndian);
        ASSERT_TRUE(EventModule::serializeNode(w, &container));
        const std::string bytes = containerBytesOf(w);

        // The container's own record follows the node record: its identifier, then version 2.
        const size_t at = bytes.find(std::string(NodeContainer::kRecordName) + '\0');
        ASSERT_NE(at, std::string::npos);
        // The identifier takes 13 bytes with its zero, and the endianness word another 4. The
        // version is therefore the 4 bytes from at + 17.
        const std::string version = bytes.substr(at + 13 + 4, 4);
        // Both literals need their explicit length. Without it the big-endian one would be an
        // empty string, as its first byte is zero, and the little-endian one would be a single
        // byte.
        EXPECT_EQ(version, bigEndian ? std::string("\0\0\0\2", 4) : std::string("\2\0\0\0", 4));

        // The reader is set up identically in both passes, so the byte order has to come from the
        // record itself.
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        // The node that is read belongs to no scene, so the test holds it and deletes it at the
        // end of each pass.
        std::unique_ptr<AbstractEventNode> read(module_->deserializeNode(r));
        auto* back = dynamic_cast<NodeContainer*>(read.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getName(), "crates") << "without a path the node keeps its own name";
        EXPECT_TRUE(back->getSceneFilePath().empty());
        EXPECT_EQ(back->getSceneName(), "crate scene");
        const EventNodeScene& readInner = back->getNodeContainer();
        ASSERT_EQ(namesOf(readInner), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(static_cast<ProbeEvent*>(readInner.getNodesAll()[0])->payload_, 4);
        EXPECT_TRUE(readInner.getNodesAll()[1]->getInitialActive());
        ASSERT_EQ(readInner.getAllConnections().size(), 1u);
        // The connection must lead to the nodes that were read, not to a and b of the first
        // container. Comparing pointers proves that the ends were resolved again inside the new
        // scene.
        EXPECT_EQ(readInner.getAllConnections()[0]->getSourceNode(), readInner.getNodesAll()[0]);
        EXPECT_EQ(readInner.getAllConnections()[0]->getTargetInput(), 1);
    }
}

TEST_F(NodeContainerTest, OlderAndPathRecordsRead) {
    {
        NodeContainer container;
        const std::string bytes = containerRecord(1, "", sceneRecord("old", {"x"}, false), false);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(container.onDeserializeEvent(r)) << "version 1 holds the scene only";
        EXPECT_TRUE(container.getSceneFilePath().empty());
        EXPECT_EQ(namesOf(container.getNodeContainer()), std::vector<std::string>{"x"});
    }
    // Both spellings are accepted and kept exactly as written: the prefix is neither added to the
    // first nor removed from the second. No such file exists in the test folder, so reading a
    // record must not depend on opening the file.
    for (const std::string path : {"levels/yard/sandstorm.tscene", "media:/levels/yard/sandstorm.tscene"}) {
        NodeContainer container;
        // This name is there to be overwritten. If it survived, the node would not have taken the
        // name of the scene in its record.
        container.setName("before");
        const std::string bytes = containerRecord(2, path, sceneRecord("sandstorm", {}, true), true);
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(container.onDeserializeEvent(r)) << path;
        EXPECT_EQ(container.getSceneFilePath(), path);
        EXPECT_EQ(container.getName(), "sandstorm") << "with a path the node takes the scene's name";
        EXPECT_FALSE(container.getSceneLoaded());
    }
}

// Most cases change one thing in a record that would otherwise read, so the refusal can be traced
// to that change. A refusal has three visible effects: the call returns false, no path stays
// behind and a message is logged.
TEST_F(NodeContainerTest, DamagedCutLyingAndEscapingRecordsAreRefusedAndLogged) {
    const std::string scene = sceneRecord("s", {"n"}, false);
    const std::string good = containerRecord(2, "", scene, false);
    std::string badWord = good;
    // The identifier with its zero fills bytes 0 to 12, so byte 13 is the first byte of the
    // endianness word.
    badWord[13] = '\7';
    ByteWriter other;
    other.writeBufferValidate("EVT_FX_ID", 2);
    std::string unknownType = scene;
    // The replacement has the same 10 characters, so everything behind it keeps its place and only
    // the lookup of the type can fail.
    unknownType.replace(unknownType.find("ProbeEvent"), 10, "ProbeEvenX");
    // The cuts follow from the header size of 13 + 4 + 4 = 21 bytes. Cutting at 15 leaves 2 bytes
    // of the endianness word, and cutting at 24 leaves 3 bytes of the path field. Dropping the
    // last 6 bytes keeps header and path whole and damages the scene. The long path is exactly one
    // byte over the limit.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another identifier", containerBytesOf(other) + scene},
        {"a bad endianness word", badWord},
        {"version 3", containerRecord(3, "", scene, false)},
        {"version 0", containerRecord(0, "", scene, false)},
        {"cut in the header", good.substr(0, 15)},
        {"cut in the path", containerRecord(2, "levels/a.tscene", "", false).substr(0, 24)},
        {"cut in the scene", good.substr(0, good.size() - 6)},
        {"a path too long", containerRecord(2, std::string(NodeContainer::kMaxPathBytes + 1, 'a'), scene, false)},
        {"a path with ..", containerRecord(2, "levels/../../outside.tscene", scene, false)},
        {"an absolute path", containerRecord(2, "/etc/passwd", scene, false)},
        {"a drive", containerRecord(2, "C:/scene.tscene", scene, false)},
        {"another storage", containerRecord(2, "userdata:/scene.tscene", scene, false)},
        {"media and ..", containerRecord(2, "media:/../scene.tscene", scene, false)},
        {"an unknown node type", containerRecord(2, "", unknownType, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case keeps the message of an earlier refusal from satisfying
        // the check of a later one.
        LogCapture log;
        NodeContainer container;
        ByteReader r(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false);
        EXPECT_FALSE(container.onDeserializeEvent(r));
        // A path that was read before the refusal must not remain in the container, where a later
        // load would use it.
        EXPECT_TRUE(container.getSceneFilePath().empty());
        EXPECT_TRUE(log.has({"node container"}));
    }
}

TEST_F(NodeContainerTest, ContainersNestUpToTheirDepthLimit) {
    // A container record holding a scene of one container, and so on, around an empty scene.
    const auto nested = [](int levels) {
        std::string scene = sceneRecord("core", {}, false);
        // Each pass wraps the scene so far into a container record and that into a scene with a
        // single node. The container record added on return is one more, so nested(n) holds n + 1
        // containers, one inside the other.
        for (int i = 0; i < levels; ++i) {
            ByteWriter head;
            // The scene record is written by hand because a finished container record has to be
            // placed in the middle of it. This part ends with the type name of its one node.
            head.writeBufferValidate(EventNodeScene::kRecordName, EventNodeScene::kRecordVersion);
            head.writeString("level " + std::to_string(i));
            head.writeInt(int32_t{1});
            head.writeString(NodeContainer::kTypeName);
            // The node record up to its type record, then the container record of the level below.
            ByteWriter node;
            node.writeBufferValidate(AbstractEventNode::kRecordName, AbstractEventNode::kRecordVersion);
            node.writeString("c");
            node.writeBool(false);
            node.writeMatrix(matrix_t());
            ByteWriter tail;
            tail.writeInt(int32_t{0});
            // The order is that of the reader: the scene's beginning, the node's own record, the
            // container record that belongs to the node, then the closing zero. Separate writers
            // are needed because the container record is already a finished string.
            scene = containerBytesOf(head) + containerBytesOf(node) + containerRecord(2, "", scene, false) +
                    containerBytesOf(tail);
        }
        return containerRecord(2, "", scene, false);
    };
    {
        // The two calls sit on both sides of the limit. With the limit of 16 named in the message,
        // 15 passes give 16 containers, which still read, and 16 passes give 17, which are
        // refused.
        const std::string bytes = nested(NodeContainer::kMaxNestingDepth - 1);
        NodeContainer outer;
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_TRUE(outer.onDeserializeEvent(r));
        EXPECT_EQ(outer.getNodeContainer().getNodesAll().size(), 1u);
    }
    LogCapture log;
    const std::string bytes = nested(NodeContainer::kMaxNestingDepth);
    NodeContainer outer;
    ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    EXPECT_FALSE(outer.onDeserializeEvent(r));
    EXPECT_TRUE(log.has({"nest deeper than 16"}));
}

// Follows an embedded scene through a full round: merged, refused a second time, begun, ended and
// merged again. While merged, its nodes are listed in both scenes, and the container's own list is
// what the end falls back to.
TEST_F(NodeContainerTest, AMergedSceneStaysInTheEntranceSceneUntilTheContainersSceneEnds) {
    NodeContainer* container = placedContainer("crates");
    container->getNodeContainer().addNode(probe("on", 1, true), false);
    container->getNodeContainer().addNode(probe("off", 2, false), false);
    container->loadAndAddScene(false);
    EXPECT_TRUE(container->isMerged());
    EventNodeScene& gameplay = scene(EventModule::SCENE_GAMEPLAY);
    ASSERT_EQ(namesOf(gameplay), (std::vector<std::string>{"on", "off"}));
    // The initial active flag takes effect at the merge, before the gameplay scene has been
    // prepared or begun.
    EXPECT_TRUE(gameplay.getNodesAll()[0]->isActive());
    EXPECT_FALSE(gameplay.getNodesAll()[1]->isActive());
    EXPECT_FALSE(container->getSceneLoaded()) << "an embedded scene is never loaded from a file";
    {
        LogCapture log;
        container->loadAndAddScene(false);
        EXPECT_TRUE(log.has({"merged already"}));
        EXPECT_EQ(gameplay.getNodesAll().size(), 2u) << "a second merge would list the nodes twice";
    }
    startGameplay();
    // One update lets the active node run, which its start counter then shows. The node is fetched
    // through the container's own scene, which still lists it while it is merged.
    module_->getPhysicUpdater()->updateManager(10.0f, module_->getAllRegisteredActuators());
    EXPECT_EQ(static_cast<ProbeEvent*>(container->getNodeContainer().getNodesAll()[0])->starts_, 1);

    module_->endAllScenes("Gameplay");
    // The entrance scene must let go of the nodes without deleting them, because the container
    // needs the same nodes for the next merge.
    EXPECT_TRUE(gameplay.getNodesAll().empty());
    EXPECT_FALSE(container->isMerged());
    EXPECT_EQ(namesOf(container->getNodeContainer()), (std::vector<std::string>{"on", "off"}));
    // Each node must point back to its own scene, since a pointer left on the entrance scene would
    // name one that no longer lists it.
    for (AbstractEventNode* n : container->getNodeContainer().getNodesAll())
        EXPECT_EQ(n->getScene(), &container->getNodeContainer());

    // A restart merges them again.
    container->loadAndAddScene(false);
    startGameplay();
    EXPECT_EQ(gameplay.getNodesAll().size(), 2u);
    module_->endAllScenes("Gameplay");
    module_->clearScenes();
}

TEST_F(NodeContainerTest, AFileSceneIsReadAtEveryMergeInEitherByteOrder) {
    writeSceneFile("containers/three.tscene", {"a", "b", "c"}, false);
    NodeContainer* container = placedContainer("three");
    container->setSceneFilePath("containers/three.tscene");
    container->loadAndAddScene(false);
    EXPECT_TRUE(container->getSceneLoaded());
    EventNodeScene& gameplay = scene(EventModule::SCENE_GAMEPLAY);
    EXPECT_EQ(namesOf(gameplay), (std::vector<std::string>{"a", "b", "c"}));
    // The scene is begun before the file changes on disk, so the following checks cover a running
    // merge.
    startGameplay();

    // The new file differs in content and in byte order. A second read would show as one node
    // instead of three, and the later merge proves that big-endian files load as well.
    writeSceneFile("containers/three.tscene", {"only"}, true);
    EXPECT_TRUE(container->loadScene()) << "a loaded scene is not read again";
    EXPECT_EQ(gameplay.getNodesAll().size(), 3u);

    module_->endAllScenes("Gameplay");
    EXPECT_TRUE(gameplay.getNodesAll().empty());
    // Unlike an embedded scene, one from a file is dropped at the end and its loaded flag is
    // cleared. That flag is what makes the next merge read the file again, so edits to it show up
    // after a restart.
    EXPECT_TRUE(container->getNodeContainer().getNodesAll().empty()) << "the nodes live in the file";
    EXPECT_FALSE(container->getSceneLoaded());
    container->loadAndAddScene(false);
    EXPECT_EQ(namesOf(gameplay), std::vector<std::string>{"only"});
    EXPECT_EQ(container->getSceneFilePath(), "containers/three.tscene");
}

TEST_F(NodeContainerTest, SavingPutsTheSubSceneIntoItsFileAndAnEmptySceneIntoTheRecord) {
    writeSceneFile("containers/three.tscene", {"a", "b", "c"}, false);
    NodeContainer* container = placedContainer("three");
    container->setSceneFilePath("containers/three.tscene");
    // The scene is loaded but not merged, so its nodes are listed only in the container when the
    // level is saved.
    ASSERT_TRUE(container->loadScene());
    ASSERT_TRUE(module_->serializeScene(IO_MEDIA_PREFIX + "level.tscene", EventModule::SCENE_LEVEL));

    // The container's file is big-endian now: a header word of four ones and the version 1 as 0 0 0 1.
    const std::string file = folder_.read("media/containers/three.tscene");
    // The endianness word starts right behind the identifier and its zero byte. The 8 bytes from
    // there are the word and the version, although the file was little-endian when it was first
    // written.
    const size_t word = std::string(EventNodeScene::kRecordName).size() + 1;
    EXPECT_EQ(file.substr(word, 8), std::string("\1\1\1\1\0\0\0\1", 8));
    // Saving moved the nodes out to the file, so the container is left with an empty scene.
    EXPECT_TRUE(container->getNodeContainer().getNodesAll().empty());
    const std::string level = folder_.read("media/level.tscene");
    EXPECT_EQ(level.find("ProbeEvent"), std::string::npos) << "the record holds no node of the sub-scene";

    ASSERT_TRUE(
        module_->deserializeScene(IO_MEDIA_PREFIX + "level.tscene", "Global Scene", EventModule::SCENE_LEVEL, true));
    // Reading the level replaces its nodes, so the earlier container pointer must not be used from
    // here on. The new one is no longer called "three": the empty scene in its record still
    // carries the sub-scene's name, which a container with a path takes.
    auto* read =
        dynamic_cast<NodeContainer*>(scene(EventModule::SCENE_LEVEL).getNodeByName("sub containers/three.tscene"));
    ASSERT_NE(read, nullptr) << "the container is named after its scene";
    EXPECT_EQ(read->getSceneFilePath(), "containers/three.tscene");
    read->loadAndAddScene(false);
    EXPECT_EQ(namesOf(scene(EventModule::SCENE_GAMEPLAY)), (std::vector<std::string>{"a", "b", "c"}));
    startGameplay();
    module_->endAllScenes("");
}

// Counterpart to the previous test, with the scene merged at the time of writing. The file still
// gets the nodes and the record an empty scene, but the entrance scene must keep what it is
// running.
TEST_F(NodeContainerTest, WritingAMergedFileContainerLeavesItsMergedNodesInPlace) {
    writeSceneFile("containers/two.tscene", {"a", "b"}, false);
    NodeContainer* container = placedContainer("two");
    container->setSceneFilePath("containers/two.tscene");
    container->loadAndAddScene(false);
    ByteWriter w;
    ASSERT_TRUE(container->onSerializeEvent(w));
    EXPECT_EQ(namesOf(scene(EventModule::SCENE_GAMEPLAY)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(containerBytesOf(w).find("ProbeEvent"), std::string::npos) << "the record holds an empty scene";
    // Here 20 is the length of the scene identifier with its zero byte, which the previous test
    // computes, so these 4 bytes are the endianness word.
    EXPECT_EQ(folder_.read("media/containers/two.tscene").substr(20, 4), std::string(4, '\1')) << "saved big-endian";
    startGameplay();
    module_->endAllScenes("Gameplay");
    EXPECT_TRUE(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().empty());
    // This merge reads the file that was just written, so it also proves that both nodes reached
    // it.
    container->loadAndAddScene(false);
    EXPECT_EQ(namesOf(scene(EventModule::SCENE_GAMEPLAY)), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NodeContainerTest, AFileThatDoesNotLoadClearsThePathAndTheRecordKeepsTheScene) {
    // A readable scene outside the media, which a container must never reach.
    folder_.write("outside.tscene", sceneRecord("outside", {"stolen"}, false));
    folder_.write("media/containers/garbage.tscene", "not a scene");
    const struct {
        const char* path;
        const char* logged;
    } cases[] = {
        {"containers/none.tscene", "cannot be read"},
        {"containers/garbage.tscene", "is refused"},
        {"../outside.tscene", "leaves the media"},
        {"media:/../outside.tscene", "leaves the media"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        NodeContainer* container = placedContainer(c.path);
        container->setSceneFilePath(c.path);
        container->loadAndAddScene(false);
        EXPECT_TRUE(log.has({c.logged}));
        // Nothing may arrive from the named file. The merge itself still takes place, but with the
        // container's own scene, which has no nodes here.
        EXPECT_TRUE(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().empty());
        EXPECT_TRUE(container->getSceneFilePath().empty());
        EXPECT_TRUE(container->isMerged()) << "its own, empty scene is merged instead";

        // With the path cleared, writing must not touch a scene file. The record is read back to
        // show that it holds no path either.
        ByteWriter w;
        ASSERT_TRUE(container->onSerializeEvent(w));
        const std::string bytes = containerBytesOf(w);
        NodeContainer back;
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        ASSERT_TRUE(back.onDeserializeEvent(r));
        EXPECT_TRUE(back.getSceneFilePath().empty()) << "the next save keeps the scene in the record";
        // Ending and then clearing removes this pass's container from the level, so the next case
        // starts with empty scenes.
        module_->endAllScenes("");
        module_->clearScenes();
    }
}

// A merged node is listed in two scenes but may be deleted only once. The first half deletes the
// container under a living entrance scene, the second clears all scenes together.
TEST_F(NodeContainerTest, MergedNodesHaveOneOwnerWhenTheirScenesGo) {
    // A level's trigger file read again deletes the level scene's nodes, a merged container among them.
    NodeContainer* container = placedContainer("crates");
    container->getNodeContainer().addNode(probe("n", 1), false);
    container->loadAndAddScene(false);
    ASSERT_EQ(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().size(), 1u);
    // This deletes the container, so the pointer to it is invalid afterwards. Its node has to
    // leave the gameplay scene at the same time, or that scene would list a deleted node.
    scene(EventModule::SCENE_LEVEL).clear();
    EXPECT_TRUE(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().empty());

    // Scenes cleared without having begun: the entrance scene goes first and must not take the nodes with it.
    writeSceneFile("containers/two.tscene", {"a", "b"}, false);
    NodeContainer* fromFile = placedContainer("from file");
    fromFile->setSceneFilePath("containers/two.tscene");
    fromFile->loadAndAddScene(false);
    NodeContainer* embedded = placedContainer("embedded");
    embedded->getNodeContainer().addNode(probe("c", 3), false);
    embedded->loadAndAddScene(false);
    // Two nodes come from the file and one is embedded, so both kinds of container are covered by
    // the clearing that follows.
    ASSERT_EQ(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().size(), 3u);
    module_->clearScenes();
    EXPECT_TRUE(scene(EventModule::SCENE_LEVEL).getNodesAll().empty());
    EXPECT_TRUE(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().empty());
}

TEST_F(NodeContainerTest, AContainerDoesNotMergeIntoTheSceneItIsIn) {
    LogCapture log;
    auto* container = static_cast<NodeContainer*>(module_->createNode(NodeContainer::kTypeName));
    // Gameplay is also the default entrance scene, so the container would merge into the very
    // scene that holds it.
    module_->addNode(container, EventModule::SCENE_GAMEPLAY);
    container->getNodeContainer().addNode(probe("n", 1), false);
    container->loadAndAddScene(false);
    EXPECT_FALSE(container->isMerged());
    // The one node is the container itself. A merge would have made it two.
    EXPECT_EQ(scene(EventModule::SCENE_GAMEPLAY).getNodesAll().size(), 1u);
    EXPECT_TRUE(log.has({"the scene it is in"}));
    // The refusal leaves no lasting mark: with another entrance scene the same container merges at
    // once.
    container->setEntranceScene(EventModule::SCENE_ASSETS);
    container->loadAndAddScene(false);
    EXPECT_EQ(namesOf(scene(EventModule::SCENE_ASSETS)), std::vector<std::string>{"n"});
}

TEST_F(NodeContainerTest, SceneFilePathsStayBelowTheMedia) {
    // An empty result means that the path is refused. The prefix is added only where it is
    // missing, and backslashes pass through unchanged but count as separators in the check, so
    // "..\\a.tscene" is refused like its slash form. The bare prefix names no file and gives an
    // empty result too.
    const struct {
        const char* path;
        const char* storage;
    } cases[] = {
        {"levels/yard/a.tscene", "media:/levels/yard/a.tscene"},
        {"media:/levels/yard/a.tscene", "media:/levels/yard/a.tscene"},
        {"levels\\yard\\a.tscene", "media:/levels\\yard\\a.tscene"},
        {"", ""},
        {"media:/", ""},
        {"..", ""},
        {"levels/../../a.tscene", ""},
        {"..\\a.tscene", ""},
        {"/a.tscene", ""},
        {"\\a.tscene", ""},
        {"C:\\a.tscene", ""},
        {"userdata:/a.tscene", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NodeContainer::sceneFileStoragePath(c.path), c.storage) << c.path;
}

TEST_F(NodeContainerTest, TheFuzzSeedsReadAsTheirNamesSay) {
    // The flag is the expected result of reading: the seeds that are cut, leave the media or have
    // an unknown version must be refused.
    const std::pair<const char*, bool> seeds[] = {
        {"v1_scene", true}, {"v2_embedded", true}, {"v2_big_endian", true}, {"v2_path", true},
        {"v2_cut", false},  {"v2_escape", false},  {"v3_unknown", false},
    };
    LogCapture log;
    for (const auto& [name, reads] : seeds) {
        // The seeds are read from the source tree, which must be present when the test runs.
        // Binary mode matters on Windows, where text mode would translate line ends inside the
        // record.
        std::ifstream in(std::string(TARVISK_TEST_SOURCE_DIR) + "/fuzz/corpus/node_container_record_fuzzer/" + name,
                         std::ios::binary);
        // A file that cannot be opened would give an empty record, which could pass for one of the
        // expected refusals, so the test stops here instead.
        ASSERT_TRUE(in) << name;
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        NodeContainer container;
        ByteReader r(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_EQ(container.onDeserializeEvent(r), reads) << name;
    }
}

}  // namespace
