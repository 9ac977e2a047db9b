// Terrain materials: the material file read, reloaded and written back, the
// configurations by name and id, the render materials and their textures,
// and the cached ground query with the sea over it.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "FileIO/tests/FailedSaves.h"
#include "FileIO/IOEngine.h"
#include "FileIO/IOInterfaceMappingDesc.h"
#include "FileIO/PlainIOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/TextureLoader.h"
#include "Graphics/AbstractTerrain.h"
#include "Graphics/TerrainMaterialManager.h"
#include "Graphics/environment/SeaWaterLevel.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TempFolder.h"
#include "Renderer/tests/TokenTexture.h"

namespace {

// Each entry after the first is there for one rule: sand repeats the id 2, the second grass
// repeats a name, id 5 has no name, 4096 and -1 lie just outside the valid ids, and a.b has a dot
// that name lookups treat as the start of an extension. HIGHEST_ID says 3 although a valid id of 7
// follows.
const char* const kMaterialFile = R"(<?xml version="1.0" ?>
<TERRAIN_MATERIAL>
    <HIGHEST_ID value="3" />
    <TERRAIN_MATERIAL id="1" name="rock">
        <BASEMAP file="terrain\rock.dds" />
        <COLOR1 r="0.5" g="0.25" b="1" />
        <GLOSSINESS value="16" />
        <PHYSIC_MAT_NAME name="" />
        <SOUND_MAT_NAME name="" />
    </TERRAIN_MATERIAL>
    <TERRAIN_MATERIAL id="2" name="grass">
        <HEIGHTMAPOFFSET value="0.25" />
    </TERRAIN_MATERIAL>
    <TERRAIN_MATERIAL id="2" name="sand" />
    <TERRAIN_MATERIAL id="3" name="grass" />
    <TERRAIN_MATERIAL id="5" name="" />
    <TERRAIN_MATERIAL id="4096" name="far" />
    <TERRAIN_MATERIAL id="-1" name="below" />
    <TERRAIN_MATERIAL id="7" name="a.b" />
</TERRAIN_MATERIAL>
)";

// A terrain whose material is one settable material everywhere, counting its queries.
class OneMaterialTerrain : public AbstractTerrain {
public:
    ENTITY_TYPE_OPERATIONS(OneMaterialTerrain)
    void Init(const char*) override {}
    void Render() override {}
    bool loadTerrainFromFile(const std::string&, const std::string&, const std::string&, float, bool, bool) override {
        return false;
    }
    // The ground is at 0 everywhere, so in the sea tests the depth of the water equals the level
    // of the sea.
    bool getHeight(float, float, float& height) const override {
        height = 0.0f;
        return true;
    }
    // The position is ignored. A query answered from the manager's cache does not get here, so
    // asked_ tells cached answers from fresh ones.
    ref_ptr<TerrainRenderMaterial> getRenderMaterialAt(const Point3D&) override {
        ++asked_;
        return material_;
    }
    // Tests swap this between queries: an answer that still shows the old material must have come
    // from the cache.
    ref_ptr<TerrainRenderMaterial> material_;
    int asked_ = 0;
};

// Records the names it is asked for and hands out token textures.
class NameRecordingLoader : public TextureLoader {
public:
    int getPriority() const override { return 1; }
    // Accepting every extension lets both .png and .dds names reach this loader, so a name missing
    // from the record was refused before any loader was asked.
    bool isExtensionSupported(const std::string&) const override { return true; }
    Resource* load(const std::string&, const ResourceLoaderParams*) override { return nullptr; }
    // Both vectors grow together, so entry i of each belongs to the same request. The file is not
    // looked for, so names of textures that do not exist still give a texture.
    ref_ptr<Texture> loadTexture(const std::string& name, const TextureLoadDesc& desc) override {
        names_.push_back(name);
        uncompressed_.push_back(desc.uncompressed);
        return ref_ptr<Texture>(new TokenTexture(Texture::TARGET_2D));
    }
    std::vector<std::string> names_;
    std::vector<bool> uncompressed_;
};

class TerrainMaterialManagerTest : public ::testing::Test {
protected:
    // The id counter and the current terrain are static. Setting the counter to 0 makes the ids
    // handed out predictable whatever ran before, and the old value is kept to be put back.
    void SetUp() override {
        createPlainIOEngine();
        AbstractTerrain::current_terrain_ = nullptr;
        saved_highest_ = TerrainMaterialConfig::highest_id_;
        TerrainMaterialConfig::highest_id_ = 0;
    }
    void TearDown() override {
        AbstractTerrain::current_terrain_ = nullptr;
        TerrainMaterialConfig::highest_id_ = saved_highest_;
        // The cache is static too and would otherwise hand this test's render materials to the
        // next one.
        TerrainMaterialManager::clearMaterialCache();
        IOEngine::deleteInstance();
    }
    // Returns the full path, so a file can be written and loaded in one expression.
    std::string write(const std::string& name, const std::string& text) {
        folder_.write(name, text);
        return folder_ / name;
    }

    TempFolder folder_{"tarvisk_terrain_material_manager"};
    int32_t saved_highest_ = 0;
};

TEST_F(TerrainMaterialManagerTest, RepeatedIdsAndNamesBadIdsAndEmptyNames) {
    LogCapture log;
    TerrainMaterialManager manager;
    // Entries are read in file order, and the result depends on it: sand comes before the second
    // grass, so when it needs a new id the counter is still 3 from HIGHEST_ID.
    ASSERT_TRUE(manager.loadMaterials(write("DTML.tml", kMaterialFile)));
    EXPECT_EQ(manager.getMaterialFileName(), folder_ / "DTML.tml");
    // rock, grass, sand, a.b: the second grass stays out of the map, the id-less ones are skipped.
    EXPECT_EQ(manager.getMaterialMap().size(), 4u);
    // The repeated id 2 of sand became highest + 1 = 4; the second grass took 3 as given.
    EXPECT_EQ(manager.getTerrainMaterialConfig("sand")->getMaterialID(), 4);
    // The first entry of a repeated name keeps the name: grass is id 2, not 3.
    EXPECT_EQ(manager.getTerrainMaterialConfig("grass")->getMaterialID(), 2);
    // The counter went from 3 to 4 for sand, then to 7 because a.b brought a larger id of its own.
    EXPECT_EQ(TerrainMaterialConfig::highest_id_, 7);
    // Both grasses have their render material.
    for (int id : {1, 2, 3, 4, 7}) EXPECT_TRUE(manager.getDefaultRenderMaterial(id)) << id;
    // Beside the ids that were refused, 0 and 8 were not in the file at all, and 5 belongs to the
    // entry without a name. All of them give an empty reference.
    for (int id : {-1, 0, 5, 8, 4096}) EXPECT_FALSE(manager.getDefaultRenderMaterial(id)) << id;
    // The second grass cannot be reached by name, but its render material still holds its
    // configuration.
    EXPECT_EQ(manager.getDefaultRenderMaterial(3)->getConfig()->getMaterialName(), "grass");
    EXPECT_TRUE(log.has({"far", "outside 0 to 4095"}));
    EXPECT_TRUE(log.has({"below", "outside 0 to 4095"}));
    // Configurations by id, first in name order.
    EXPECT_EQ(manager.getTerrainMaterialConfig(4)->getMaterialName(), "sand");
    // The search by id goes through the map of names, which does not hold the second grass, so id
    // 3 has a render material but no configuration to be found.
    EXPECT_FALSE(manager.getTerrainMaterialConfig(3));
}

TEST_F(TerrainMaterialManagerTest, FieldsDefaultsAndNameLookups) {
    TerrainMaterialManager manager;
    ASSERT_TRUE(manager.loadMaterials(write("DTML.tml", kMaterialFile)));
    const ref_ptr<TerrainMaterialConfig> rock = manager.getTerrainMaterialConfig("rock");
    ASSERT_TRUE(rock);
    // The backslash of the file is kept as written; loading does not turn it into a slash.
    EXPECT_EQ(rock->getBaseTextureName(), "terrain\\rock.dds");
    EXPECT_EQ(rock->getNormalTextureName(), "");
    EXPECT_FLOAT_EQ(rock->getMaterialColor(1).y, 0.25f);
    // Missing elements take defaults that differ by field: COLOR2 becomes 0, the particle colour
    // 1, the height map scale 0.5 and the track depth 1.
    EXPECT_FLOAT_EQ(rock->getMaterialColor(2).x, 0.0f);
    EXPECT_FLOAT_EQ(rock->getParticelColor().z, 1.0f);
    EXPECT_FLOAT_EQ(rock->getGlossiness(), 16.0f);
    EXPECT_FLOAT_EQ(rock->getHeightMapScale(), 0.5f);
    EXPECT_FLOAT_EQ(rock->getTrackDepth(), 1.0f);
    // Names that are present but empty count as missing, and the physics name falls back to
    // another word than the sound name.
    EXPECT_EQ(rock->getPhysicMaterialName(), "terrain");
    EXPECT_EQ(rock->getSoundMaterialName(), "not_defined");
    // Without physics and audio engines neither name resolves.
    EXPECT_EQ(rock->getPhysicMaterialId(), -1);
    EXPECT_EQ(rock->getSoundMaterialID(), -1);
    const struct {
        // A lookup drops what follows a # or, without one, the extension. So a.b#c finds a.b,
        // while a.b by itself finds nothing although the map holds that name.
        const char* name;
        const char* found;
    } lookups[] = {{"grass#2", "grass"}, {"grass.dds", "grass"}, {"a.b#c", "a.b"}, {"a.b", ""}, {"mud", ""}};
    for (const auto& l : lookups) {
        const ref_ptr<TerrainMaterialConfig> c = manager.getTerrainMaterialConfig(l.name);
        // An empty reference is turned into an empty string, so names that are found and names
        // that are not fit the same table.
        EXPECT_EQ(c ? c->getMaterialName() : std::string(), l.found) << l.name;
    }
}

TEST_F(TerrainMaterialManagerTest, AMissingHeightMapOffsetLoadsAsZeroButReloadsAsHalf) {
    TerrainMaterialManager manager;
    ASSERT_TRUE(manager.loadMaterials(write("DTML.tml", kMaterialFile)));
    const ref_ptr<TerrainMaterialConfig> sand = manager.getTerrainMaterialConfig("sand");
    EXPECT_FLOAT_EQ(sand->getHeightMapOffset(), 0.0f);
    // sand's entry in the file carries the id 2, not the 4 it was given: it is not found again.
    ASSERT_TRUE(manager.reloadMaterial(sand));
    // The reload reports success even though no entry matched, and leaves the values alone. Had
    // the entry been used, the missing offset would have become 0.5.
    EXPECT_FLOAT_EQ(sand->getHeightMapOffset(), 0.0f);
    const ref_ptr<TerrainMaterialConfig> rock = manager.getTerrainMaterialConfig("rock");
    // Changed in memory only, so reading 16 after the reload proves that the file was read again.
    rock->setGlossiness(2.0f);
    ASSERT_TRUE(manager.reloadMaterial(rock));
    // The entry of rock has no offset. Loading gives 0 for that and reloading gives 0.5, so a
    // reload can change a value nobody edited.
    EXPECT_FLOAT_EQ(rock->getHeightMapOffset(), 0.5f);
    EXPECT_FLOAT_EQ(rock->getGlossiness(), 16.0f);
    const ref_ptr<TerrainMaterialConfig> grass = manager.getTerrainMaterialConfig("grass");
    ASSERT_TRUE(manager.reloadMaterial(grass));
    // An offset that is in the file comes back as written, on either path.
    EXPECT_FLOAT_EQ(grass->getHeightMapOffset(), 0.25f);
    // A stored file that has gone cannot be reloaded.
    std::filesystem::remove(folder_ / "DTML.tml");
    // The manager reloads from the path it stored at loading and keeps no copy of the text, so the
    // file has to stay where it was.
    EXPECT_FALSE(manager.reloadMaterial(rock));
}

TEST_F(TerrainMaterialManagerTest, SavingWritesEveryFieldInTheFixedForm) {
    TerrainMaterialManager manager;
    // The first texture is an absolute path through a media folder, the second is already relative
    // and uses a slash. The empty string is the specular texture, which must still be written as
    // an element.
    ref_ptr<TerrainMaterialConfig> grass(
        new TerrainMaterialConfig(2, "grass", "d:\\game\\media\\terrain\\grass.dds", "terrain/grass_n.dds", "",
                                  Point3D(0.5f, 0.25f, 1.0f), Point3D(0, 0, 0), Point3D(1, 1, 1), 8.0f, 1.0f, 1.0f,
                                  0.5f, 0.125f, 1.0f, 3, "mud", -1, "not_defined", "meadow"));
    // The counter stood at 0, and a configuration made with id 2 raised it, which is why the saved
    // HIGHEST_ID is 2.
    manager.addTerrainMaterialConfig(grass);
    ASSERT_TRUE(manager.saveMaterials(folder_ / "saved.tml"));
    // The path is cut after the media folder, leaving terrain\grass.dds, while the relative one
    // keeps its slash. Numbers have six decimals and empty or default fields are not left out.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<TERRAIN_MATERIAL>\n"
        "    <HIGHEST_ID value=\"2\" />\n"
        "    <TERRAIN_MATERIAL id=\"2\" name=\"grass\">\n"
        "        <BASEMAP file=\"terrain\\grass.dds\" />\n"
        "        <NORMALMAP file=\"terrain/grass_n.dds\" />\n"
        "        <SPECMAP file=\"\" />\n"
        "        <COLOR1 r=\"0.500000\" g=\"0.250000\" b=\"1.000000\" />\n"
        "        <COLOR2 r=\"0.000000\" g=\"0.000000\" b=\"0.000000\" />\n"
        "        <PARTICLE_COLOR r=\"1.000000\" g=\"1.000000\" b=\"1.000000\" />\n"
        "        <GLOSSINESS value=\"8.000000\" />\n"
        "        <NORMALMAPSCALE value=\"1.000000\" />\n"
        "        <SPECMAPSCALE value=\"1.000000\" />\n"
        "        <HEIGHTMAPSCALE value=\"0.500000\" />\n"
        "        <HEIGHTMAPOFFSET value=\"0.125000\" />\n"
        "        <TRACKDEPTH value=\"1.000000\" />\n"
        "        <PHYSIC_MAT_NAME name=\"mud\" />\n"
        "        <GROUP_NAME name=\"meadow\" />\n"
        "        <SOUND_MAT_NAME name=\"not_defined\" />\n"
        "    </TERRAIN_MATERIAL>\n"
        "</TERRAIN_MATERIAL>\n";
    // The whole text is compared, so a change in order, indent, number format or line ends fails
    // here.
    EXPECT_EQ(folder_.read("saved.tml"), expected);
    // What was written reads back the same.
    TerrainMaterialManager again;
    // A second manager does the reading, so nothing can come from the first one's memory.
    ASSERT_TRUE(again.loadMaterials(folder_ / "saved.tml"));
    const ref_ptr<TerrainMaterialConfig> back = again.getTerrainMaterialConfig("grass");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getBaseTextureName(), "terrain\\grass.dds");
    EXPECT_FLOAT_EQ(back->getHeightMapOffset(), 0.125f);
    EXPECT_EQ(back->getGroupName(), "meadow");
}

TEST_F(TerrainMaterialManagerTest, SavesThatCannotBeWrittenReportFailure) {
    LogCapture log;
    TerrainMaterialManager manager;
    manager.addTerrainMaterialConfig(ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(1, "rock")));
    // The folder is not created on the way, so a path through a missing one is a failed save.
    EXPECT_FALSE(manager.saveMaterials(folder_ / "missing_folder/saved.tml"));
    EXPECT_TRUE(log.has({"cannot be written"}));
    // A name the IO engine maps to no folder is not written beside the program either.
    IOEngine::getInstance()->setFallbackMapping(IOInterfaceMappingDesc());
    EXPECT_FALSE(manager.saveMaterials("nowhere.tml"));
    // The relative name is looked up from the working directory of the process, where a careless
    // fallback would have put the file.
    EXPECT_FALSE(std::filesystem::exists("nowhere.tml"));
}

// A save that fails half way (a full disk, a failed write or rename) reports failure and leaves the old file
// whole, with no temporary file beside it.
TEST_F(TerrainMaterialManagerTest, AFailedSaveLeavesTheOldFileWhole) {
    const std::vector<FailedSave> cases = failedSaves(10);
    TerrainMaterialManager manager;
    manager.addTerrainMaterialConfig(ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(1, "rock")));
    for (const auto& c : cases) {
        // The old text is valid and has no rock in it, so a save that got through even partly
        // would differ from it.
        const std::string old = "<TERRAIN_MATERIAL><HIGHEST_ID value=\"7\" /></TERRAIN_MATERIAL>\n";
        write("kept.tml", old);
        // A capture for each case, so that the message of an earlier failure cannot satisfy the
        // check of a later one.
        LogCapture log;
        armFailedSave(c, "kept", 1);
        EXPECT_FALSE(manager.saveMaterials(folder_ / "kept.tml")) << c.what;
        // Disarmed before anything else touches the folder, so the next round can write its old
        // file normally.
        disarmFailedSaves();
        EXPECT_EQ(folder_.read("kept.tml"), old);
        // One name, kept.tml itself, may be in the folder. A leftover temporary file would make it
        // two.
        EXPECT_EQ(folder_.names().size(), 1u) << "no temporary file stays";
        EXPECT_TRUE(log.has({"kept.tml", "cannot be written", "left as it was"}));
    }
    // The same manager saves once the failures are gone, so a failed save leaves nothing in it
    // that blocks the next one.
    ASSERT_TRUE(manager.saveMaterials(folder_ / "kept.tml"));
    EXPECT_NE(folder_.read("kept.tml").find("name=\"rock\""), std::string::npos);
}

TEST_F(TerrainMaterialManagerTest, UnreadableOrRootlessFilesAreRefused) {
    LogCapture log;
    TerrainMaterialManager manager;
    EXPECT_FALSE(manager.loadMaterials(folder_ / "missing.tml"));
    // An empty file can be read but has no root element, which is refused like a missing file.
    EXPECT_FALSE(manager.loadMaterials(write("empty.tml", "")));
    // The byte 0xE9 is é in Latin-1, but followed by a quote it is no valid UTF-8 sequence.
    EXPECT_FALSE(manager.loadMaterials(write("latin1.tml", "<A name=\"\xe9\"/>")));
    // A refused file does not become the stored file name, which later reloads depend on.
    EXPECT_TRUE(manager.getMaterialFileName().empty());
    EXPECT_TRUE(log.has({"missing.tml", "cannot be read"}));
    EXPECT_TRUE(log.has({"latin1.tml", "not UTF-8"}));
    // A file without HIGHEST_ID leaves the counter where it was.
    TerrainMaterialConfig::highest_id_ = 9;
    // The root is called R here: loading does not insist on the name of the root element. The id 2
    // is below the counter and does not lower it.
    ASSERT_TRUE(manager.loadMaterials(write("plain.tml", "<R><TERRAIN_MATERIAL id=\"2\" name=\"x\"/></R>")));
    EXPECT_EQ(TerrainMaterialConfig::highest_id_, 9);
}

TEST_F(TerrainMaterialManagerTest, IdsStopAtTheLargestOne) {
    LogCapture log;
    TerrainMaterialManager manager;
    // The largest id is taken by last. The entry named over repeats it and would need 4095 + 1,
    // which is out of range, so it is dropped rather than given a used id.
    ASSERT_TRUE(manager.loadMaterials(write("full.tml",
                                            "<R><HIGHEST_ID value=\"4095\"/>"
                                            "<TERRAIN_MATERIAL id=\"4095\" name=\"last\"/>"
                                            "<TERRAIN_MATERIAL id=\"4095\" name=\"over\"/></R>")));
    EXPECT_TRUE(manager.getTerrainMaterialConfig("last"));
    EXPECT_FALSE(manager.getTerrainMaterialConfig("over"));
    EXPECT_TRUE(log.has({"over", "no free id"}));
    EXPECT_EQ(TerrainMaterialConfig::highest_id_, 4095);
    // A configuration made from a name alone draws its id from the counter. With none left it is
    // still created, but with the id -1.
    ref_ptr<TerrainMaterialConfig> none(new TerrainMaterialConfig(std::string("none")));
    EXPECT_EQ(none->getMaterialID(), -1);
    // Below the limit the counter is raised first and then used: 6 gives the id 7, and the counter
    // stays at 7.
    TerrainMaterialConfig::highest_id_ = 6;
    ref_ptr<TerrainMaterialConfig> next(new TerrainMaterialConfig(std::string("next")));
    EXPECT_EQ(next->getMaterialID(), 7);
    EXPECT_EQ(TerrainMaterialConfig::highest_id_, 7);
}

TEST_F(TerrainMaterialManagerTest, RenamesOntoTakenNamesAreRefusedAndRemovalsKeepTheRenderMaterial) {
    LogCapture log;
    TerrainMaterialManager manager;
    ASSERT_TRUE(manager.loadMaterials(write("DTML.tml", kMaterialFile)));
    // Renaming onto a taken name would push sand out of the map, so it is refused, and the next
    // lines check that both entries are as they were.
    EXPECT_FALSE(manager.renameTerrainMaterialConfig("rock", "sand"));
    EXPECT_EQ(manager.getTerrainMaterialConfig("rock")->getMaterialName(), "rock");
    EXPECT_EQ(manager.getTerrainMaterialConfig("sand")->getMaterialID(), 4);
    EXPECT_TRUE(log.has({"\"sand\" is taken"}));
    // Here the source name is unknown, which also gives false.
    EXPECT_FALSE(manager.renameTerrainMaterialConfig("mud", "clay"));
    // The old name goes through the same shortening as a lookup, so rock#1 renames rock. The id
    // does not change with the name.
    ASSERT_TRUE(manager.renameTerrainMaterialConfig("rock#1", "stone"));
    EXPECT_FALSE(manager.getTerrainMaterialConfig("rock"));
    EXPECT_EQ(manager.getTerrainMaterialConfig("stone")->getMaterialID(), 1);
    // Both ways of removing are used, by name and by configuration. Of four entries, grass and a.b
    // are left.
    manager.removeTerrainMaterialConfig("stone");
    manager.removeTerrainMaterialConfig(manager.getTerrainMaterialConfig("sand"));
    EXPECT_EQ(manager.getMaterialMap().size(), 2u);
    // Ground that already refers to a material by id can still be drawn after the configuration is
    // gone from the map, because the render materials stay in place.
    EXPECT_TRUE(manager.getDefaultRenderMaterial(1));
    EXPECT_TRUE(manager.getDefaultRenderMaterial(4));
}

TEST_F(TerrainMaterialManagerTest, TheCurrentManagerIsClearedOnlyByItself) {
    // Constructing a manager makes it the current one. The first is made with new so that it can
    // be destroyed while the second is alive, the order in which a careless destructor would clear
    // the wrong instance.
    auto* first = new TerrainMaterialManager();
    EXPECT_EQ(TerrainMaterialManager::getInstance(), first);
    {
        TerrainMaterialManager second;
        EXPECT_EQ(TerrainMaterialManager::getInstance(), &second);
        delete first;
        EXPECT_EQ(TerrainMaterialManager::getInstance(), &second);
    }
    // The end of the current manager leaves none; there is no going back to an earlier one.
    EXPECT_EQ(TerrainMaterialManager::getInstance(), nullptr);
}

TEST_F(TerrainMaterialManagerTest, RenderMaterialsLoadTheirTexturesFromTheMediaOnly) {
    ResourceEngine resources;
    // The raw pointer is kept to read the recorded names later.
    auto* loader = new NameRecordingLoader();
    ASSERT_TRUE(resources.addLoader(loader));
    LogCapture log;
    ref_ptr<TerrainMaterialConfig> plain(new TerrainMaterialConfig(1, "plain"));
    plain->setBaseTextureName("terrain/plain.png");
    // Made from the configuration alone: defaults and no texture.
    ref_ptr<TerrainRenderMaterial> bare(new TerrainRenderMaterial(plain));
    EXPECT_FALSE(bare->getDiffuseTexture() || bare->getNormalTexture() || bare->getSpecTexture());
    EXPECT_EQ(bare->getSlotIndex(), -1);
    EXPECT_FLOAT_EQ(bare->getSlopeScale(), 1.0f);
    EXPECT_FLOAT_EQ(bare->getDiffuseUVScale(), 100.0f);
    EXPECT_FLOAT_EQ(bare->getColorMult2(), 0.0f);
    EXPECT_TRUE(loader->names_.empty());

    // The long constructor loads the textures. No normal texture was named, so its name is made
    // from the base texture: plain.png gives plain_normal.png. No such name is made for the
    // specular texture, which stays empty without a request.
    ref_ptr<TerrainRenderMaterial> full(
        new TerrainRenderMaterial(plain, 2, 0.3f, 50.0f, 60.0f, 70.0f, 1.5f, 0.5f, 2.0f, 4.0f, 0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(full->getDiffuseTexture());
    EXPECT_TRUE(full->getNormalTexture());
    EXPECT_FALSE(full->getSpecTexture());
    // The names reach the loader with the media:/ prefix, base texture first.
    EXPECT_EQ(loader->names_,
              (std::vector<std::string>{"media:/terrain/plain.png", "media:/terrain/plain_normal.png"}));
    // Sampled at every ground pixel, the layers keep their own texels: no block decode a sample.
    EXPECT_EQ(loader->uncompressed_, (std::vector<bool>{true, true}));
    EXPECT_EQ(full->getSlotIndex(), 2);
    EXPECT_FLOAT_EQ(full->getMapScale(), 2.0f);
    // The last four arguments are the multiplier, so index 3 is 0.4.
    EXPECT_FLOAT_EQ(full->getMultColor()[3], 0.4f);
    // The form with three values sets the fourth back to 1 instead of keeping 0.4.
    full->setMultColor(0.7f, 0.8f, 0.9f);
    EXPECT_FLOAT_EQ(full->getMultColor()[3], 1.0f);

    // Without a configuration nothing is loaded, not even the plain normal texture.
    ref_ptr<TerrainRenderMaterial> empty(
        new TerrainRenderMaterial(ref_ptr<TerrainMaterialConfig>(), 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1));
    EXPECT_FALSE(empty->getNormalTexture());
    // Still the two requests made for full, so the empty configuration asked for nothing.
    EXPECT_EQ(loader->names_.size(), 2u);

    ref_ptr<TerrainMaterialConfig> escaping(new TerrainMaterialConfig(2, "escaping"));
    // Three ways out of the media folder: climbing with .. from inside, a path from the root, and
    // a drive letter.
    escaping->setBaseTextureName("terrain/../../../etc/passwd.png");
    escaping->setNormalTextureName("/etc/hosts.png");
    escaping->setSpecTextureName("c:\\windows\\spec.png");
    ref_ptr<TerrainRenderMaterial> refused(new TerrainRenderMaterial(escaping, 0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1));
    // The count is unchanged, so the names were turned down before reaching the loader, and no
    // normal texture name was derived from the refused base.
    EXPECT_EQ(loader->names_.size(), 2u);
    EXPECT_TRUE(log.has({"passwd.png", "outside the media"}));
    EXPECT_TRUE(log.has({"/etc/hosts.png", "outside the media"}));
    // Two dots inside a name, as in a..b.png, are allowed. Only a path part that is exactly .. is
    // refused, with either kind of slash.
    for (const char* name : {"terrain/a.png", "a..b.png", "terrain\\b.dds"})
        EXPECT_TRUE(TerrainRenderMaterial::isMediaTextureName(name)) << name;
    // The empty name, a network share and a drive letter without a slash are refused as well.
    for (const char* name : {"", "..", "a/../b.png", "a\\..\\b.png", "\\\\server\\share.png", "d:x.png"})
        EXPECT_FALSE(TerrainRenderMaterial::isMediaTextureName(name)) << name;
    // The length 26 is given so that the string keeps what follows the zero byte: 13 characters,
    // the zero and 12 more. Code that stops at the zero would see only the harmless terrain/a.png.
    EXPECT_FALSE(TerrainRenderMaterial::isMediaTextureName(std::string("terrain/a.png\0/../../b.png", 26)));
    resources.removeLoader(loader);
}

// Adds a manager with three materials and a current terrain that answers with the first of them,
// so each query can be checked by which material comes back.
class GroundQueryTest : public TerrainMaterialManagerTest {
protected:
    void SetUp() override {
        TerrainMaterialManagerTest::SetUp();
        manager_ = std::make_unique<TerrainMaterialManager>();
        for (int id = 1; id <= 3; ++id)
            manager_->addTerrainMaterialConfig(
                ref_ptr<TerrainMaterialConfig>(new TerrainMaterialConfig(id, "m" + std::to_string(id))));
        // Only m1 gets a physics id, so reading 11 means that the answer was m1.
        manager_->getTerrainMaterialConfig("m1")->setPhysicMaterialId(11);
        terrain_ = new OneMaterialTerrain();
        AbstractTerrain::current_terrain_ = terrain_.get();
        terrain_->material_ = manager_->getDefaultRenderMaterial(1);
    }
    // Undone in the reverse order: the terrain stops being current before it is released, and the
    // manager goes before the base class clears the cache and deletes the IO engine.
    void TearDown() override {
        AbstractTerrain::current_terrain_ = nullptr;
        terrain_ = nullptr;
        manager_.reset();
        TerrainMaterialManagerTest::TearDown();
    }
    std::unique_ptr<TerrainMaterialManager> manager_;
    ref_ptr<OneMaterialTerrain> terrain_;
};

TEST_F(GroundQueryTest, OneUnitCellIsAskedOnceAtAnyHeight) {
    int hits = 0, misses = 0;
    // The last argument sets the counters back to 0 after reading, so hits and misses from
    // elsewhere do not count here.
    TerrainMaterialManager::getCacheHits(hits, misses, true);
    const ref_ptr<TerrainRenderMaterial> first =
        TerrainMaterialManager::getCurrentRenderMaterial(Point3D(5.2f, 0, 7.9f));
    EXPECT_EQ(first.get(), terrain_->material_.get());
    // From here the terrain would answer m2, so getting m1 for the next point proves that the
    // cache replied. Both points lie in the cell 5, 7, and the height does not matter.
    terrain_->material_ = manager_->getDefaultRenderMaterial(2);
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(5.9f, 40.0f, 7.1f)).get(), first.get());
    // The physics query shares the cache with the render material query: it gives 11, the id of
    // m1, while the terrain already answers m2.
    EXPECT_EQ(TerrainMaterialManager::getCurrentPhysicMaterialId(Point3D(5.5f, -3.0f, 7.5f)), 11);
    EXPECT_EQ(terrain_->asked_, 1);
    // -2048.5 and -2047.5 both truncate to column 0.
    EXPECT_EQ(TerrainMaterialManager::cacheKey(Point3D(-2048.5f, 0, 0)),
              TerrainMaterialManager::cacheKey(Point3D(-2047.5f, 0, 0)));
    // At x = 6.1 the next cell begins, so the terrain is asked again and its new material appears.
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(6.1f, 0, 7.9f)).get(),
              manager_->getDefaultRenderMaterial(2).get());
    TerrainMaterialManager::getCacheHits(hits, misses, true);
    // Four queries were made: the first and the last missed, the two between them hit. Computing a
    // key alone counts as neither.
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(misses, 2);
    TerrainMaterialManager::getCacheHits(hits, misses, false);
    // The read before this one reset both counters, and no query has been made since.
    EXPECT_EQ(hits + misses, 0);
    // Clearing forgets the answers.
    manager_->clear();
    // This cell answered m1 before. Now it gives m2, because the terrain had to be asked anew.
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(5.2f, 0, 7.9f)).get(),
              manager_->getDefaultRenderMaterial(2).get());
}

TEST_F(GroundQueryTest, TheSeaIsAskedFirstAndNeverCached) {
    // Creating and enabling the sea is enough for the static queries to find it; it is not handed
    // to the manager.
    ref_ptr<SeaWaterLevel> sea(new SeaWaterLevel());
    sea->setEnabled(true);
    sea->setLevelHeight(2.0f);
    // Deep begins between the two levels used here, so moving the level from 2 to 1 with the same
    // ground switches from the deep material to the shallow one.
    sea->setDeepMaterialDepth(1.5f);
    sea->setDeepWaterMaterialId(3);
    sea->setShallowWaterMaterialId(2);
    // The terrain lies at 0: under 2 units of water is deep, under 1 shallow; at 2.5 the point is above the sea.
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 2.5f, 1)).get(),
              manager_->getDefaultRenderMaterial(1).get());
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 1.0f, 1)).get(),
              manager_->getDefaultRenderMaterial(3).get());
    sea->setLevelHeight(1.0f);
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 0.5f, 1)).get(),
              manager_->getDefaultRenderMaterial(2).get());
    // This query looks at decals and the sea but not at the terrain, so it answers here and finds
    // nothing once the sea is disabled.
    EXPECT_EQ(TerrainMaterialManager::getUnalignedRenderMaterialYAccurate(Point3D(1, 0.5f, 1)).get(),
              manager_->getDefaultRenderMaterial(2).get());
    sea->setEnabled(false);
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 0.5f, 1)).get(),
              manager_->getDefaultRenderMaterial(1).get());
    // All points lie in the same cell. The first query, above the sea, stored the terrain's
    // answer, and the last one reads it back. Had an answer of the sea been stored, the last query
    // would have returned a water material.
    EXPECT_EQ(terrain_->asked_, 1);
    // No decal, no sea: the unaligned and decal queries find nothing.
    EXPECT_FALSE(TerrainMaterialManager::getUnalignedRenderMaterialYAccurate(Point3D(1, 0.5f, 1)));
    // The id queries say -2 where no material is found, which keeps that apart from the -1 of a
    // material without a resolved id.
    EXPECT_EQ(TerrainMaterialManager::getCurrentDecalPhysicId(Point3D(1, 0.5f, 1)), -2);
    EXPECT_EQ(TerrainMaterialManager::getUnalignedPhysicMaterialIdYAccurate(Point3D(1, 0.5f, 1)), -2);
}

TEST_F(GroundQueryTest, WithoutATerrainNothingIsFoundOrCached) {
    AbstractTerrain::current_terrain_ = nullptr;
    EXPECT_FALSE(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 0, 1)));
    EXPECT_EQ(TerrainMaterialManager::getCurrentPhysicMaterialId(Point3D(1, 0, 1)), -2);
    // The second way to find nothing: a terrain is there but has no material at this point.
    terrain_->material_ = nullptr;
    AbstractTerrain::current_terrain_ = terrain_.get();
    EXPECT_FALSE(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 0, 1)));
    terrain_->material_ = manager_->getDefaultRenderMaterial(3);
    // The same cell found nothing twice before. An empty answer kept in the cache would hide the
    // material that the terrain now has.
    EXPECT_EQ(TerrainMaterialManager::getCurrentRenderMaterial(Point3D(1, 0, 1)).get(), terrain_->material_.get());
}

}  // namespace
