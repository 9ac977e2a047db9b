/*
 * Checks how a material keeps its parameters and how the manager names, registers, looks up and
 * refuses materials. The first tests need no files: they fill MaterialConfig objects directly or
 * register them with a local MaterialManager. The later ones go through a fixture that puts its
 * own IOEngine in the global instance pointer and maps media:/ to a temporary folder, so a lookup
 * that misses the registry ends in a counted existence check. The last test follows invalid
 * requests from the in-memory list to the file that update() writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>

#include <unistd.h>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/ResourceEngine.h"
#include "Renderer/MaterialConfig.h"
#include "Renderer/MaterialManager.h"

namespace {

// The effect name tells apart two materials registered under the same name, which is how the
// registry test sees which one was kept.
ref_ptr<MaterialConfig> material(const std::string& name, const std::string& effect = "e") {
    ref_ptr<MaterialConfig> m(new MaterialConfig());
    m->setMaterialName(name);
    m->setEffectName(effect);
    return m;
}

// setParam with a known key writes both the table and the matching field, while a field setter
// writes the field alone. After setRim(0.7) the table therefore still answers 0.5, and the two may
// differ from then on.
TEST(MaterialConfig, NamedKeysSetTheirFieldButFieldSettersLeaveTheMap) {
    MaterialConfig m;
    EXPECT_TRUE(m.isShareable());
    EXPECT_FALSE(m.isValid());
    m.setParam("rim", 0.5f);
    EXPECT_FLOAT_EQ(m.getRim(), 0.5f);
    m.setRim(0.7f);
    float value = -1;
    m.getParam("rim", value);
    EXPECT_FLOAT_EQ(value, 0.5f);
    // An absent key overwrites the output with zero instead of leaving it alone: value goes from
    // 0.5 to 0. A caller cannot keep a default in the variable it passes.
    m.getParam("absent", value);
    EXPECT_FLOAT_EQ(value, 0.0f);
    m.setParam("flag", std::string("True"));
    // The text is compared with its case, so "True" does not count as true; a missing key also
    // reads as false.
    EXPECT_FALSE(m.getBoolStringParam("flag"));
    m.setParam("flag", std::string("true"));
    EXPECT_TRUE(m.getBoolStringParam("flag"));
    EXPECT_FALSE(m.getBoolStringParam("missing"));
}

TEST(MaterialConfig, EachNamedKeyFillsItsOwnField) {
    using Getter = float (MaterialConfig::*)() const;
    using Setter = void (MaterialConfig::*)(float);
    // Pairs a key with the accessors of its field, so one loop can check each key against the
    // fields of all the others.
    struct Case {
        const char* key;
        Getter get;
        Setter set;
    };
    const Case cases[] = {
        {"normal_map_scale", &MaterialConfig::getNormalMapScale, &MaterialConfig::setNormalMapScale},
        {"specmap_scale", &MaterialConfig::getSpecMapScale, &MaterialConfig::setSpecMapScale},
        {"glossiness", &MaterialConfig::getGlossiness, &MaterialConfig::setGlossiness},
        {"direct_light_intensity", &MaterialConfig::getDirLightIntensity, &MaterialConfig::setDirLightIntensity},
        {"rim", &MaterialConfig::getRim, &MaterialConfig::setRim},
        {"ambient_spec", &MaterialConfig::getAmbientSpec, &MaterialConfig::setAmbientSpec},
    };
    for (const Case& c : cases) {
        MaterialConfig m;
        m.setParam(c.key, 0.25f);
        EXPECT_FLOAT_EQ((m.*c.get)(), 0.25f) << c.key;
        // No other field moved.
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_FLOAT_EQ((m.*other.get)(), 0.0f) << c.key << " moved " << other.key;
            }
        }
        (m.*c.set)(2.0f);
        // Starts at a value the table never holds, so a getParam that wrote nothing would be
        // noticed.
        float stored = -1.0f;
        m.getParam(c.key, stored);
        EXPECT_FLOAT_EQ(stored, 0.25f) << c.key << ": the setter leaves the table";
        EXPECT_FLOAT_EQ((m.*c.get)(), 2.0f) << c.key;
        // Still one entry: the field setter neither changes the stored value nor adds a second
        // one.
        EXPECT_EQ(m.numFloatParams(), 1) << c.key;
    }
    // A similar but different key is only a table entry.
    MaterialConfig m;
    // Keys are matched whole. This one begins with normal_map_scale, yet the field of that name
    // stays at zero.
    m.setParam("normal_map_scale_2", 9.0f);
    EXPECT_FLOAT_EQ(m.getNormalMapScale(), 0.0f);
    EXPECT_EQ(m.numFloatParams(), 1);
}

TEST(MaterialConfig, ParameterTablesAreReplacedWholeAndKeepTheirTypesApart) {
    MaterialConfig m;
    m.setParam("tiling", 4.0f);
    // The same key may live in both tables at once, since floats and strings are stored separately
    // and neither replaces the other.
    m.setParam("tiling", std::string("wrap"));
    EXPECT_EQ(m.numFloatParams(), 1);
    EXPECT_EQ(m.numStringParams(), 1);
    std::string text;
    m.getParam("tiling", text);
    EXPECT_EQ(text, "wrap");
    m.getParam("absent", text);
    EXPECT_EQ(text, "");
    // Replacing drops the old entries: "tiling" is gone and the count is two, not three.
    m.setFloatParams(MaterialConfig::FloatParams{{"a", 1.0f}, {"b", 2.0f}});
    EXPECT_EQ(m.getFloatParams(), (MaterialConfig::FloatParams{{"a", 1.0f}, {"b", 2.0f}}));
    m.setStringParams(MaterialConfig::StringParams{{"s", "t"}});
    EXPECT_EQ(m.getStringParams(), (MaterialConfig::StringParams{{"s", "t"}}));
    // Given its own table, nothing happens.
    m.setFloatParams(m.getFloatParams());
    m.setStringParams(m.getStringParams());
    EXPECT_EQ(m.numFloatParams(), 2);
    EXPECT_EQ(m.numStringParams(), 1);
    // The reported size is zero even with both tables filled, so it does not measure the
    // parameters.
    EXPECT_EQ(m.getByteSize(), 0u);
}

TEST(MaterialConfig, SetMaterialCopiesFieldsAndFromAnotherAlsoMapsAndNames) {
    MaterialConfig a, b;
    a.setMaterialName("a");
    a.setParam("glossiness", 3.0f);
    a.setParam("tex", std::string("x.dds"));
    b.setMaterial(&a);
    EXPECT_EQ(b.getMaterialName(), "a");
    EXPECT_FLOAT_EQ(b.getGlossiness(), 3.0f);
    EXPECT_EQ(b.numStringParams(), 1);
    // clear() empties the tables and the name but leaves the numeric fields, so glossiness still
    // reads 3. An object reused after clear() carries its old field values along.
    b.clear();
    EXPECT_EQ(b.numFloatParams(), 0);
    EXPECT_TRUE(b.getMaterialName().empty());
    EXPECT_FLOAT_EQ(b.getGlossiness(), 3.0f);
}

// A '#' or an "_x_" ends the base name, the latter in either case, so "Car_Paint_X_dirty" gives
// "car_paint", while the "_01" in "rock_01#2" stays. With the .mcfg extension the folder is
// removed as well; without it, "models\barrel" keeps its folder as part of the name.
TEST(MaterialManager, BaseNamesCutAtTheFirstVariantMarkAndLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"rock_01#2", "rock_01"},          {"Car_Paint_X_dirty", "car_paint"},   {"car_paint_x_v2", "car_paint"},
        {"models\\barrel.mcfg", "barrel"}, {"models\\barrel", "models\\barrel"}, {"Stone#3", "stone"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(MaterialManager::baseName(name), base) << name;
}

TEST(MaterialManager, RegisteredMaterialsAnswerByLowerCaseBaseName) {
    MaterialManager manager;
    manager.addMaterial(material("stone"));
    ref_ptr<MaterialConfig> first = manager.getMaterial("stone");
    // "Stone#3" is reduced to "stone" before the lookup, so a variant shares the very same object
    // as its base.
    EXPECT_EQ(manager.getMaterial("Stone#3").get(), first.get());
    // addMaterial keeps the entry already registered under a name; setMaterial is the call that
    // replaces it.
    manager.addMaterial(material("stone", "other"));
    EXPECT_EQ(manager.getEffectName("stone"), "e");
    manager.setMaterial("stone", material("stone", "other"));
    EXPECT_EQ(manager.getEffectName("stone"), "other");
}

TEST(MaterialManager, ClearForgetsTheRegistryButLeavesHeldMaterialsIntact) {
    MaterialManager manager;
    ref_ptr<MaterialConfig> held = material("wood");
    held->setParam("rim", 1.0f);
    manager.addMaterial(held);
    EXPECT_FALSE(manager.getMaterial("missing_mat"));
    manager.clear();
    std::vector<std::string> names;
    manager.getMaterialNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(held->getMaterialName(), "wood");
    EXPECT_EQ(held->numFloatParams(), 1);
    // Only the test's own reference is left, so clear() released the manager's without touching
    // the material's contents.
    EXPECT_EQ(held->referenceCount(), 1);
}

// Refused are names with a drive or storage prefix, names that start at a root, and names with
// ".." as a whole path part, behind either kind of slash. Two dots inside a longer part, as in
// "dots..inside", are allowed.
TEST(MaterialManager, NamesThatLeaveTheMaterialFolderAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"stone", true},  {"models\\barrel", true}, {"..\\secret", false},  {"a/../b", false},      {"media:/x", false},
        {"C:\\x", false}, {"\\root", false},        {"/etc/passwd", false}, {"dots..inside", true},
    };
    for (const auto& [name, plain] : cases) EXPECT_EQ(MaterialManager::isPlainName(name), plain) << name;
    MaterialManager manager;
    EXPECT_FALSE(manager.getMaterial("..\\..\\outside"));
}

TEST(MaterialManager, InvalidRequestsAreRecordedOncePerMeshAndMaterial) {
    MaterialManager manager;
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    // Off unless asked for.
    manager.logInvalidRequests = true;
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    manager.logInvalidMaterialRequest("steel", "plain");
    using Pair = std::pair<std::string, std::string>;
    // The mesh path is cut to its bare file name, "meshes/cars/truck.fbx" to "truck". Mesh and
    // material together form the key, so "steel" appears twice, once for each mesh, in the order
    // the requests came.
    EXPECT_EQ(manager.getInvalidRequests(), (std::vector<Pair>{{"truck", "steel"}, {"plain", "steel"}}));
}

TEST(MaterialManager, TheMaterialFolderIsKeptAsGiven) {
    MaterialManager manager;
    EXPECT_EQ(manager.getMaterialMapPath(), "");
    EXPECT_FALSE(manager.logInvalidRequests);
    EXPECT_FALSE(manager.invalidRequestsPending);
    manager.setMaterialFolderPath("levels\\yard\\materials");
    EXPECT_EQ(manager.getMaterialMapPath(), "levels\\yard\\materials");
}

// The plain file back end, counting how often anyone asks whether a file exists.
class CountingIOInterface : public DefaultIOInterface {
public:
    explicit CountingIOInterface(IOMessages* messages) : DefaultIOInterface(messages, 3) {}
    // Counts first and then passes the question on, so the answer is the same as without the
    // counter.
    bool doesFileExist(const std::string& path) override {
        ++existenceChecks;
        return DefaultIOInterface::doesFileExist(path);
    }
    // Atomic, so the count stays right even if the file layer asks from another thread.
    std::atomic<int> existenceChecks{0};
};

// media:/ over an empty temporary folder, with a resource engine, so a material request reaches the files.
class MaterialFileTest : public ::testing::Test {
protected:
    // The process id and a running number make the folder name unique, so parallel test processes
    // and successive tests do not share files. The previous engine pointer is saved before it is
    // replaced, because TearDown has to put it back.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("material_files_" + std::to_string(getpid()) + "_" + std::to_string(++serial_));
        std::filesystem::create_directories(folder_ / "materials");
        previous_ = IOEngine::instance_;
        IOEngine::instance_ = &io_;
        files_ = new CountingIOInterface(&io_);
        io_.addInterfaceMapping(IOInterfaceMappingDesc("media:/", folder_.string() + "/", files_, '/'));
    }
    void TearDown() override {
        // io_ is a member of the fixture and dies with it, so the global pointer must stop
        // referring to it here.
        IOEngine::instance_ = previous_;
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Static because gtest makes a new fixture object for each test; an ordinary member would
    // start again at zero.
    static inline int serial_ = 0;
    std::filesystem::path folder_;
    // Declared before files_, which was built with its address, so the test's reference to files_
    // is dropped before io_ is destroyed.
    IOEngine io_;
    IOEngine* previous_ = nullptr;
    ResourceEngine resources_;
    ref_ptr<CountingIOInterface> files_;
};

TEST_F(MaterialFileTest, AMissingMaterialAskedForTwiceTouchesTheFilesOnce) {
    MaterialManager manager;
    manager.setMaterialFolderPath("materials");
    EXPECT_FALSE(manager.getMaterial("missing_mat"));
    EXPECT_EQ(files_->existenceChecks.load(), 1);
    EXPECT_FALSE(manager.getMaterial("missing_mat"));
    EXPECT_EQ(files_->existenceChecks.load(), 1) << "the failed name is remembered";
    // A variant name tries its base name and then the name as asked, once.
    EXPECT_FALSE(manager.getMaterial("other_mat#2"));
    // One check from the first name plus two for the variant, "other_mat" and then "other_mat#2",
    // makes three. Asking again adds none, as both failures are remembered.
    EXPECT_EQ(files_->existenceChecks.load(), 3);
    EXPECT_FALSE(manager.getMaterial("other_mat#2"));
    EXPECT_EQ(files_->existenceChecks.load(), 3);
    // Clearing the registry does not forget a failure.
    manager.clear();
    EXPECT_FALSE(manager.getMaterial("missing_mat"));
    EXPECT_EQ(files_->existenceChecks.load(), 3);
}

TEST_F(MaterialFileTest, PendingInvalidRequestsAreWrittenWholeOnTheNextUpdate) {
    // The request file has no storage prefix: it lands where the plain mapping points, here the test's folder.
    io_.setFallbackMapping(IOInterfaceMappingDesc("", folder_.string() + "/", new DefaultIOInterface(&io_, 3), '/'));
    const std::filesystem::path file = folder_ / MaterialManager::kInvalidRequestsFile;
    // Reads in binary, so line ends are compared byte for byte. A file that cannot be opened gives
    // an empty string.
    const auto read = [&file]() {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    MaterialManager manager;
    manager.logInvalidRequests = true;
    manager.logInvalidMaterialRequest("steel", "meshes/cars/truck.fbx");
    manager.update();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is pending";

    // Logging a request only extends the list. Writing needs this flag as well, which the test
    // sets itself and update() clears once it has saved.
    manager.invalidRequestsPending = true;
    manager.update();
    EXPECT_FALSE(manager.invalidRequestsPending);
    EXPECT_EQ(read(), "truck: steel\n");

    // Every save writes the whole list again, over the old file.
    manager.logInvalidMaterialRequest("glass", "meshes/house.fbx");
    manager.invalidRequestsPending = true;
    // Saving does not empty the list, so the truck line is written again ahead of the new house
    // line.
    manager.update();
    EXPECT_EQ(read(), "truck: steel\nhouse: glass\n");
    manager.update();
    EXPECT_EQ(read(), "truck: steel\nhouse: glass\n");
}

}  // namespace
