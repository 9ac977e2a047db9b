/*
 * Writes small scene files into a temporary folder mapped as the media storage, loads them through
 * the manager and checks the resulting bases, instance trees and log messages. Loading turns a
 * file into a base with its placement definitions, and instancing then walks those definitions to
 * build a tree. Much of the checking concerns limits: files that place themselves, chains that go
 * too deep, placements that multiply, and names that lead out of the storage. Log text is
 * collected during a test because a refused placement often shows up there and not in a return
 * value. The parameter tree and the resource loader are tested on their own at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "Kernel/Log.h"
#include "Scene/EntityNodeManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"

namespace {
// Collects log text while alive, with every channel on.
class LogLines {
public:
    // Remembers the active channels before switching them all on, so the destructor can put the
    // earlier setting back for later tests.
    LogLines() : saved_(Log::getInstance().activeChannels()) {
        lines().clear();
        Log::getInstance().activateRuntimeOutput(static_cast<int>(Log::ALL));
        Log::getInstance().setExternalLogFunc(&LogLines::take);
    }
    ~LogLines() {
        // The callback is removed before the lines are cleared, so nothing can be added to the
        // list after this object is gone.
        Log::getInstance().setExternalLogFunc(nullptr);
        Log::getInstance().activateRuntimeOutput(saved_);
        lines().clear();
    }
    // Counts lines containing the text, not occurrences: a line that holds it twice adds 1.
    size_t count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& line : lines()) n += line.find(part) != std::string::npos;
        return n;
    }

private:
    // The list is static because the log takes a plain function, which has no object to write to.
    // Two LogLines alive at once would therefore share it.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> taken;
        return taken;
    }
    static void take(const std::string&, const std::string&, Log::Logtype, const char*, const char*, int,
                     const std::string& text, unsigned int) {
        lines().push_back(text);
    }
    int saved_;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The media mapping is put in place before the resource engine and the manager exist, so
        // it is there for every load a test makes.
        ref_ptr<IODirectInterface> plain = createPlainIOEngine();
        IOEngine::getInstance()->addInterfaceMapping(
            IOInterfaceMappingDesc(IO_MEDIA_PREFIX, folder_.path() + "/media/", plain, 0));
        resources_ = std::make_unique<ResourceEngine>();
        manager_ = std::make_unique<EntityNodeManager>(resources_.get());
    }
    void TearDown() override {
        // The manager was given a raw pointer to the resource engine, so it goes first. The IO
        // engine singleton is deleted last, which also drops the mapping to this test's folder.
        manager_.reset();
        resources_.reset();
        IOEngine::deleteInstance();
    }
    // Wraps the instance lines in a root element. The file name doubles as the name attribute,
    // which is why a loaded base reports "level.scene" as its base name.
    void scene(const std::string& file, const std::string& instances, const std::string& root = "ENTITY",
               const std::string& type = "scene") {
        folder_.write("media/" + file, "<" + root + " type=\"" + type + "\" name=\"" + file + "\">\r\n" + instances +
                                           "</" + root + ">\r\n");
    }
    static std::string place(const std::string& name, const std::string& extra = "") {
        return "  <INSTANCE name=\"" + name + "\" " + extra + "/>\n";
    }
    std::string media(const std::string& file) const { return IO_MEDIA_PREFIX + file; }

    LogLines log_;
    TempFolder folder_{"scene"};
    std::unique_ptr<ResourceEngine> resources_;
    std::unique_ptr<EntityNodeManager> manager_;
};
}  // namespace

TEST_F(SceneTest, LoadsDefinitionsInDocumentOrder) {
    // The first placement carries an attribute unknown to placing, colour, and a foreign element
    // stands between the two. The attribute must be kept as text, and the element must not become
    // a definition.
    scene("level.scene", place("a.scene", "position=\"( 1 , 2 , 3 )\" yaw=\"0.5\" colour=\"red\"") +
                             "  <OTHER name=\"x.scene\"/>\n" + place("b.scene"));
    ASSERT_TRUE(manager_->loadSceneFile(media("level.scene"), false));
    ref_ptr<EntityNodeBase> base = manager_->getBase(media("level.scene"));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->getTypeName(), "scene");
    EXPECT_EQ(base->getBaseName(), "level.scene");
    EXPECT_EQ(base->getFileName(), media("level.scene"));
    const auto& definitions = base->getInstanceDefinitions();
    ASSERT_EQ(definitions.size(), 2u);
    // Attributes keep the order and the exact text of the file, including the spaces inside the
    // position. Nothing is converted to numbers at this stage.
    EXPECT_EQ(definitions[0],
              (EntityNodeBase::ParameterList{
                  {"name", "a.scene"}, {"position", "( 1 , 2 , 3 )"}, {"yaw", "0.5"}, {"colour", "red"}}));
    EXPECT_EQ(definitions[1][0].second, "b.scene");
    // A second load under the same name reports false and leaves the first base in the table, so
    // false does not mean that the base is absent.
    EXPECT_FALSE(manager_->loadSceneFile(media("level.scene"), false));
    EXPECT_EQ(manager_->getBase(media("level.scene")).get(), base.get());
}

TEST_F(SceneTest, RootsAndTypeWords) {
    // A root other than ENTITY still loads when its type is "scene", but the placements inside it
    // are not taken over. The files below fail for their type word or for their content.
    scene("plain.scene", place("a.scene"), "GROUP");
    scene("other.scene", "", "ENTITY", "mesh");
    folder_.write("media/untyped.scene", "<ENTITY/>");
    folder_.write("media/broken.scene", "not xml at all");
    folder_.write("media/empty.scene", "");
    ASSERT_TRUE(manager_->loadSceneFile(media("plain.scene"), false));
    EXPECT_TRUE(manager_->getBase(media("plain.scene"))->getInstanceDefinitions().empty());
    for (const char* file : {"other.scene", "untyped.scene", "broken.scene", "empty.scene", "missing.scene"}) {
        EXPECT_FALSE(manager_->loadSceneFile(media(file), false)) << file;
    }
    EXPECT_EQ(manager_->size(), 1u);
    // The resource engine lower-cases the path; the table keys it as given.
    EXPECT_TRUE(manager_->loadSceneFile(media("PLAIN.SCENE"), false));
    EXPECT_EQ(manager_->size(), 2u);
}

TEST_F(SceneTest, SelfAndMutualPlacementLoadOnceAndInstanceOnce) {
    scene("self.scene", place("self.scene"));
    scene("a.scene", place("b.scene"));
    scene("b.scene", place("a.scene") + place("leaf.scene"));
    scene("leaf.scene", "");
    EXPECT_TRUE(manager_->loadSceneFile(media("self.scene"), true));
    EXPECT_TRUE(manager_->loadSceneFile(media("a.scene"), true));
    // self, a, b and leaf: the circle between a and b ends because a file already loaded is not
    // loaded again.
    EXPECT_EQ(manager_->size(), 4u);

    ref_ptr<EntityNodeInstance> self = manager_->createInstance(media("self.scene"));
    ASSERT_TRUE(self);
    EXPECT_TRUE(self->getChildInstances().empty());
    ref_ptr<EntityNodeInstance> a = manager_->createInstance(media("a.scene"));
    ASSERT_EQ(a->getChildInstances().size(), 1u);
    const auto& b = a->getChildInstances()[0];
    ASSERT_EQ(b->getChildInstances().size(), 1u);  // a is already on the branch, the leaf is not
    EXPECT_EQ(b->getChildInstances()[0]->getBase(), manager_->getBase(media("leaf.scene")).get());
    // One message for self.scene inside itself and one for a.scene below b.scene. Loading such
    // files succeeds; the repeated placement is left out when instancing.
    EXPECT_EQ(log_.count("places itself"), 2u);
}

// A long chain of files, each placing the next, once used up the stack while loading.
TEST_F(SceneTest, LoadingAndInstancingStopAtThirtyTwoLevels) {
    const int kChain = 20000;
    for (int i = 0; i < kChain; ++i) {
        // The last file places nothing, so the chain has a proper end far beyond the limit.
        scene("c" + std::to_string(i) + ".scene", i + 1 < kChain ? place("c" + std::to_string(i + 1) + ".scene") : "");
    }
    ASSERT_TRUE(manager_->loadSceneFile(media("c0.scene"), true));
    // With the limit at 32, the files c0 to c31 are loaded and c32 is the first one refused. The
    // load as a whole still counts as a success.
    EXPECT_EQ(manager_->size(), static_cast<size_t>(EntityNodeManager::kMaxInstanceDepth));
    EXPECT_FALSE(manager_->getBase(media("c32.scene")));
    EXPECT_EQ(log_.count("loading media:/c32.scene, placed in media:/c31.scene, goes deeper than 32 levels"), 1u);
    ref_ptr<EntityNodeInstance> node = manager_->createInstance(media("c0.scene"));
    int depth = 0;
    while (node) {
        ++depth;
        // The conditional yields a counted reference of its own, so the child stays alive when the
        // assignment releases the parent that listed it.
        node = node->getChildInstances().empty() ? ref_ptr<EntityNodeInstance>() : node->getChildInstances()[0];
    }
    EXPECT_EQ(depth, EntityNodeManager::kMaxInstanceDepth);
    EXPECT_EQ(log_.count("placing media:/c32.scene below media:/c31.scene goes deeper than 32"), 1u);
}

namespace {
// Walks the tree with a list of open nodes instead of recursion. The order of visiting does not
// matter for a count, and the top node is included. The pointers are plain because top keeps the
// tree alive.
size_t countInstances(const ref_ptr<EntityNodeInstance>& top) {
    size_t count = 0;
    std::vector<EntityNodeInstance*> open{top.get()};
    while (!open.empty()) {
        EntityNodeInstance* node = open.back();
        open.pop_back();
        ++count;
        for (const auto& child : node->getChildInstances()) open.push_back(child.get());
    }
    return count;
}
}  // namespace

// Twelve small files, each placing the next eight times, would make 8^11 instances.
TEST_F(SceneTest, InstancesOfOneSceneAreCapped) {
    const int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        std::string placed;
        // The test on i is part of the loop condition, so the last file gets no placements and
        // ends the chain.
        for (int k = 0; i + 1 < kFiles && k < 8; ++k) placed += place("g" + std::to_string(i + 1) + ".scene");
        scene("g" + std::to_string(i) + ".scene", placed);
    }
    ASSERT_TRUE(manager_->loadSceneFile(media("g0.scene"), true));
    EXPECT_EQ(manager_->size(), static_cast<size_t>(kFiles));
    ref_ptr<EntityNodeInstance> top = manager_->createInstance(media("g0.scene"));
    ASSERT_TRUE(top);
    // The result is a tree cut off at exactly the cap, with the top node counted, and not an empty
    // reference. The message appears once although many placements are dropped.
    EXPECT_EQ(countInstances(top), EntityNodeManager::kMaxInstancesPerScene);
    EXPECT_EQ(log_.count("the scene media:/g0.scene places more than 100000 instances"), 1u);
    top = nullptr;

    // The cap is per call: a small scene made afterwards is whole and logs nothing.
    ref_ptr<EntityNodeInstance> small = manager_->createInstance(media("g10.scene"));
    ASSERT_TRUE(small);
    // g10 places g11 eight times and g11 places nothing: 1 + 8 = 9.
    EXPECT_EQ(countInstances(small), 9u);
    EXPECT_EQ(log_.count("places more than"), 1u);
}

TEST_F(SceneTest, NamesLeavingTheMediaStorageAreRefused) {
    folder_.write("outside.scene", "<ENTITY type=\"scene\"/>");
    // The first six names must be refused: a parent step, a storage prefix, a drive, a leading
    // slash, a leading backslash, and a parent step behind a mix of both separators. The seventh
    // stays below the media folder.
    scene("level.scene", place("../outside.scene") + place("media:/level.scene") + place("c:/x.scene") +
                             place("/etc/x.scene") + place("\\x.scene") + place("sub/..\\x.scene") +
                             place("sub/ok.scene"));
    scene("sub/ok.scene", "");
    ASSERT_TRUE(manager_->loadSceneFile(media("level.scene"), true));
    EXPECT_EQ(manager_->size(), 2u);
    EXPECT_TRUE(manager_->getBase(media("sub/ok.scene")));
    EXPECT_EQ(log_.count("leaves the media storage"), 6u);
    ref_ptr<EntityNodeInstance> level = manager_->createInstance(media("level.scene"));
    EXPECT_EQ(level->getChildInstances().size(), 1u);
    // Two dots count as a parent step when they are a whole path part, not when they stand inside
    // a file name.
    EXPECT_TRUE(EntityNodeManager::isPlacedNameAllowed("a..b.scene"));
    EXPECT_FALSE(EntityNodeManager::isPlacedNameAllowed(".."));
}

TEST_F(SceneTest, PlacementOrientationAndPoses) {
    // The two spellings of a position matter: the bracketed form with spaces around the numbers is
    // read in full, the bare form is not.
    scene("level.scene", place("a.scene", "position=\"( 1 , 2 , 3 )\"") + place("b.scene", "position=\"4 5 6\"") +
                             place("a.scene", "yaw=\"1.5707964\" position=\"( 0 , 0 , 10 )\""));
    scene("a.scene", "");
    scene("b.scene", "");
    ASSERT_TRUE(manager_->loadSceneFile(media("level.scene"), true));
    matrix_t pose;
    pose.setTrans(100, 0, 0);
    ref_ptr<EntityNodeInstance> level = manager_->createInstance(media("level.scene"), &pose);
    ASSERT_TRUE(level);
    EXPECT_FLOAT_EQ(level->getGlobalPose().getTrans().x, 100.0f);  // no parent: the pose as given
    const auto& children = level->getChildInstances();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->getBase(), manager_->getBase(media("a.scene")).get());
    EXPECT_EQ(children[1]->getBase(), manager_->getBase(media("b.scene")).get());
    Point3D first = children[0]->getGlobalPose().getTrans();
    // The level stands at x = 100 and the placement adds 1. The level is not rotated, so the
    // offsets simply add up.
    EXPECT_FLOAT_EQ(first.x, 101.0f);
    EXPECT_FLOAT_EQ(first.y, 2.0f);
    EXPECT_FLOAT_EQ(first.z, 3.0f);
    // Bare numbers: the second one is read as x, the rest stay 0.
    Point3D second = children[1]->getLocalPose().getTrans();
    EXPECT_FLOAT_EQ(second.x, 5.0f);
    EXPECT_FLOAT_EQ(second.y, 0.0f);
    EXPECT_FLOAT_EQ(second.z, 0.0f);
    EXPECT_NEAR(children[2]->getLocalPose().getTrans().z, 10.0f, 1e-5f);
    // A quarter turn about the upward axis moves the forward row onto a sideways axis.
    EXPECT_NEAR(std::abs(children[2]->getLocalPose().getForward().x), 1.0f, 1e-5f);

    ref_ptr<EntityNodeInstance> parent = manager_->createInstance(media("b.scene"));
    ref_ptr<EntityNodeInstance> underParent = manager_->createInstance(media("a.scene"), &pose, nullptr, parent);
    ASSERT_EQ(parent->getChildInstances().size(), 1u);
    // The pose passed in has x = 100, but under a parent the orientation from the parameters
    // decides the placement. Without parameters the child sits at the parent's origin.
    EXPECT_FLOAT_EQ(underParent->getLocalPose().getTrans().x, 0.0f);  // no parameters: all-zero orientation
    EXPECT_FALSE(manager_->createInstance(media("never.scene")));
}

TEST(NodeParamElement, TreeKeepsOrderAndParents) {
    // The carriage return and the trailing text must not turn into children, so the root has two:
    // X and Y.
    ref_ptr<NodeParamElement> root = makeNodeParamElement("<ROOT b=\"2\" a=\"1\">\r<X/><Y k=\"v\"><Z/></Y>text</ROOT>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name_, "ROOT");
    EXPECT_EQ(root->attributes_, (NodeParamElement::AttributeList{{"b", "2"}, {"a", "1"}}));
    ASSERT_EQ(root->children_.size(), 2u);
    EXPECT_EQ(root->children_[1]->name_, "Y");
    EXPECT_EQ(root->children_[1]->parent_, root.get());
    EXPECT_EQ(root->children_[1]->children_[0]->name_, "Z");
    EXPECT_EQ(root->getAttribute("missing"), "");
    EXPECT_FALSE(makeNodeParamElement("<!-- only a comment -->"));
}

TEST(NodeParamElement, DeeplyNestedTextIsRefusedBeforeParsing) {
    std::string text = "<ROOT>";
    // The elements are left open on purpose. The refusal has to come from the nesting depth,
    // before a parser recursing into 60000 levels could run out of stack.
    for (int i = 0; i < 60000; ++i) text += "<X>";
    LogCapture log;
    EXPECT_FALSE(makeNodeParamElement(text));
    EXPECT_TRUE(log.has({"node file", "nest"}));
    // Nesting within the cap still builds the whole tree.
    std::string within = "<ROOT>";
    for (int i = 0; i < 200; ++i) within += "<X>";
    for (int i = 0; i < 200; ++i) within += "</X>";
    within += "</ROOT>";
    ref_ptr<NodeParamElement> root = makeNodeParamElement(within);
    ASSERT_TRUE(root);
    int depth = 0;
    // Counts steps downward, so the root itself is not included and 200 nested elements give 200.
    for (const NodeParamElement* node = root.get(); !node->children_.empty(); node = node->children_[0].get()) ++depth;
    EXPECT_EQ(depth, 200);
}

TEST(EntityNodeResourceLoader, ExtensionAndPriority) {
    ref_ptr<EntityNodeResourceLoader> loader = new EntityNodeResourceLoader();
    EXPECT_TRUE(loader->isExtensionSupported("scene"));
    // The comparison is exact: capitals are refused, and so is a longer word that merely begins
    // with "scene".
    EXPECT_FALSE(loader->isExtensionSupported("SCENE"));
    EXPECT_FALSE(loader->isExtensionSupported("scenes"));
    EXPECT_EQ(loader->getPriority(), 10);
}
