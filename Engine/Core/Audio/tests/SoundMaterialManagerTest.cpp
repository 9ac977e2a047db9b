/*
 * Runs a material manager against a small XML file in a temporary media folder and checks both its
 * tables and the text it writes back. SetUp() writes the file, then a test calls
 * initSoundMaterials() to read it. The contact table also needs a running device with the test
 * project loaded, because its ids come from the events in the groups. Editing needs the static
 * editor flag, which the base fixture clears before a test and after it.
 */
#include "Audio/SoundMaterialManager.h"

#include <tinyxml.h>

#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::SoundMaterialManager;

// Entries stand side by side with no root element, and TinyXML reads them as siblings. Materials
// come after four other entries, and sfx/music has no AI neighbour, unlike sfx/hud; the numbering
// and saving tests depend on both.
const char* const kMaterialFile = R"(<USE_VEHICLE_ASSET_IMPACT_AI/>
<CSG_VEHICLE_ASSET_IMPACT name="sfx/hud"/>
<CONTACT_SOUND_GROUP_AI name="sfx/hud/ai"/>
<CSG_VEHICLE_ASSET_IMPACT name="sfx/music"/>
<SOUND_MATERIAL name="metal"/>
<SOUND_MATERIAL name="asphalt"/>
<SOUND_MATERIAL name="grass"/>
)";

class SoundMaterialManagerTest : public SoundToolsTest {
protected:
    void SetUp() override {
        // The base goes first because it creates media/sound and maps it into the IO engine.
        SoundToolsTest::SetUp();
        folder_.write("media/sound/material_sound_ids.xml", kMaterialFile);
    }
    void TearDown() override {
        sound::FMODSoundTools::setIsEditor(false);
        SoundToolsTest::TearDown();
    }
    // Has to run before initSoundMaterials() when a test looks at contact ids, since that table
    // stays empty without a valid device.
    void startDevice() {
        start();
        tools().getAudioEngineLinks().valid_device = true;
    }
    // Reads the file back with TinyXML and not through the manager, so a wrong write can't be
    // hidden by the manager's own table. Names come back in file order.
    std::vector<std::string> writtenMaterials() {
        TiXmlDocument doc;
        // An ASSERT can't be used here, as it needs a function that returns void.
        EXPECT_TRUE(doc.LoadFile((folder_ / "media/sound/material_sound_ids.xml").c_str()));
        std::vector<std::string> names;
        for (const TiXmlElement* e = doc.FirstChildElement("SOUND_MATERIAL"); e;
             e = e->NextSiblingElement("SOUND_MATERIAL")) {
            names.push_back(e->Attribute("name"));
        }
        return names;
    }
    SoundMaterialManager materials_;
};

// An id is the position among the SOUND_MATERIAL entries and not among all entries: metal is the
// fifth element of the file and still gets 0.
TEST_F(SoundMaterialManagerTest, MaterialsAreNumberedInFileOrder) {
    EXPECT_FALSE(materials_.getUseVehicleAssetImpact(true)) << "before the file is read";
    materials_.initSoundMaterials();
    struct Case {
        const char* name;
        int id;
    };
    // The placeholder and an unknown name both give -1, so the id alone doesn't tell them apart.
    const Case cases[] = {{"metal", 0}, {"asphalt", 1}, {"grass", 2}, {"not_defined", -1}, {"wood", -1}};
    for (const Case& c : cases) EXPECT_EQ(materials_.getSoundMaterialID(c.name), c.id) << c.name;
    EXPECT_EQ(materials_.getSoundMaterialNameFromID(-1), "not_defined");
    EXPECT_EQ(materials_.getSoundMaterialNameFromID(1), "asphalt");
    EXPECT_EQ(materials_.getSoundMaterialNameFromID(9), "not_defined");
    // Three materials and the placeholder make four; a lookup of wood through the map's operator[]
    // would have made it five.
    EXPECT_EQ(materials_.getSoundMaterials().size(), 4u) << "lookups insert nothing";
    EXPECT_TRUE(materials_.getUseVehicleAssetImpact(true));
    // The file has just the marker ending in _AI, so the flag is set for true and clear for false.
    EXPECT_FALSE(materials_.getUseVehicleAssetImpact(false));
    EXPECT_EQ(materials_.getContactSoundMaterialGroups(), (std::vector<std::string>{"sfx/hud", "sfx/music"}));
    EXPECT_TRUE(materials_.getContactSoundMaterials().empty()) << "no audio device, no contact table";
}

TEST_F(SoundMaterialManagerTest, AMissingFileLeavesOnlyThePlaceholder) {
    std::filesystem::remove(folder_ / "media/sound/material_sound_ids.xml");
    materials_.initSoundMaterials();
    EXPECT_EQ(materials_.getSoundMaterials(), (std::map<std::string, int>{{"not_defined", -1}}));
}

// Numbers go on from one group to the next: sfx/hud gives tone 0 and limited 1, then sfx/music
// gives track 2.
TEST_F(SoundMaterialManagerTest, ContactIdsRunAcrossTheGroupsAndARepeatedNameKeepsTheLaterId) {
    startDevice();
    materials_.initSoundMaterials();
    EXPECT_EQ(materials_.getContactSoundMaterials(),
              (std::map<std::string, int>{{"tone", 0}, {"limited", 1}, {"track", 2}}));
    EXPECT_EQ(materials_.getContactSoundMaterialNameFromID(2), "track");
    EXPECT_EQ(materials_.getContactSoundMaterialIDFromName("shot"), -1);
    materials_.addContactSoundMaterialGroup("sfx/weapons/guns");
    materials_.addContactSoundMaterialGroup("sfx/hud");
    EXPECT_EQ(materials_.getContactSoundMaterialGroups().size(), 3u) << "an equal path is not added twice";
    EXPECT_EQ(materials_.getContactSoundMaterialIDFromName("shot"), 3);
    // Pushing into the returned list goes past the check for equal paths, which is how the
    // repeated group gets in.
    materials_.getContactSoundMaterialGroups().push_back("sfx/hud");
    // The groups are now hud, music, guns, hud. Counting runs tone 0, limited 1, track 2, shot 3,
    // and the second hud gives tone 4, which replaces 0.
    materials_.createContactSoundMaterialsByGroupNames();
    EXPECT_EQ(materials_.getContactSoundMaterialIDFromName("tone"), 4) << "the later number";
    std::string hud = "sfx/hud";
    EXPECT_TRUE(materials_.removeContactSoundMaterialGroupName(hud));
    EXPECT_EQ(materials_.getContactSoundMaterialGroups(), (std::vector<std::string>{"sfx/music", "sfx/weapons/guns"}))
        << "both entries go";
    EXPECT_EQ(materials_.getContactSoundMaterialIDFromName("tone"), -1);
    EXPECT_FALSE(materials_.removeContactSoundMaterialGroupName(hud));
}

TEST_F(SoundMaterialManagerTest, EditingIsRefusedOutsideTheSoundTools) {
    materials_.initSoundMaterials();
    // Read after the manager has loaded, so the comparison below covers just the refused calls.
    const std::string before = folder_.read("media/sound/material_sound_ids.xml");
    std::string wood = "wood", metal = "metal";
    EXPECT_FALSE(materials_.addSoundMaterial(wood));
    EXPECT_FALSE(materials_.removeSoundMaterial(metal));
    EXPECT_FALSE(materials_.saveContactSoundMaterialGroups());
    EXPECT_EQ(materials_.getSoundMaterialID("wood"), -1);
    EXPECT_EQ(materials_.getSoundMaterialID("metal"), 0);
    EXPECT_EQ(folder_.read("media/sound/material_sound_ids.xml"), before);
    EXPECT_TRUE(log_.has({"sound tools", "refused"}));
}

TEST_F(SoundMaterialManagerTest, AddingKeepsFileOrderAndGivesTheNextUnusedId) {
    sound::FMODSoundTools::setIsEditor(true);
    materials_.initSoundMaterials();
    std::string wood = "wood", metal = "metal", placeholder = "not_defined";
    EXPECT_FALSE(materials_.addSoundMaterial(metal)) << "an existing name";
    EXPECT_FALSE(materials_.addSoundMaterial(placeholder));
    ASSERT_TRUE(materials_.addSoundMaterial(wood));
    EXPECT_EQ(materials_.getSoundMaterialID("wood"), 3);
    EXPECT_EQ(writtenMaterials(), (std::vector<std::string>{"metal", "asphalt", "grass", "wood"}));
    // A second manager knows nothing but the file. Since wood was appended after grass, counting
    // in file order gives it 3 again. This is compared before the removal below, which leaves a
    // gap in the ids.
    SoundMaterialManager restarted;
    restarted.initSoundMaterials();
    EXPECT_EQ(restarted.getSoundMaterials(), materials_.getSoundMaterials()) << "ids survive a restart";

    std::string asphalt = "asphalt", stone = "stone";
    ASSERT_TRUE(materials_.removeSoundMaterial(asphalt));
    EXPECT_EQ(writtenMaterials(), (std::vector<std::string>{"metal", "grass", "wood"}));
    ASSERT_TRUE(materials_.addSoundMaterial(stone));
    // Metal, grass and wood keep 0, 2 and 3. The number of materials left is three, and using it
    // as the next id would collide with wood, so stone gets 4.
    EXPECT_EQ(materials_.getSoundMaterialID("stone"), 4) << "no id already held by another material";
    EXPECT_FALSE(materials_.removeSoundMaterial(asphalt)) << "not in the table";
    const std::string text = folder_.read("media/sound/material_sound_ids.xml");
    EXPECT_NE(text.find("CSG_VEHICLE_ASSET_IMPACT"), std::string::npos) << "other entries stay";
}

// Saving moves the group entries behind the materials and writes an AI entry, the path plus /ai,
// after every group. So sfx/music gains a neighbour it didn't have in the file.
TEST_F(SoundMaterialManagerTest, ContactGroupsAreSavedWithTheirAiNeighbours) {
    sound::FMODSoundTools::setIsEditor(true);
    materials_.initSoundMaterials();
    materials_.addContactSoundMaterialGroup("sfx/weapons/guns");
    ASSERT_TRUE(materials_.saveContactSoundMaterialGroups());
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((folder_ / "media/sound/material_sound_ids.xml").c_str()));
    std::vector<std::string> entries;
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
        // The marker entry has no name, so null is an expected result and the entry is listed by
        // its tag alone.
        const char* name = e->Attribute("name");
        entries.push_back(std::string(e->Value()) + (name ? " " + std::string(name) : ""));
    }
    EXPECT_EQ(entries,
              (std::vector<std::string>{
                  "USE_VEHICLE_ASSET_IMPACT_AI", "SOUND_MATERIAL metal", "SOUND_MATERIAL asphalt",
                  "SOUND_MATERIAL grass", "CSG_VEHICLE_ASSET_IMPACT sfx/hud", "CONTACT_SOUND_GROUP_AI sfx/hud/ai",
                  "CSG_VEHICLE_ASSET_IMPACT sfx/music", "CONTACT_SOUND_GROUP_AI sfx/music/ai",
                  "CSG_VEHICLE_ASSET_IMPACT sfx/weapons/guns", "CONTACT_SOUND_GROUP_AI sfx/weapons/guns/ai"}));
}

TEST_F(SoundMaterialManagerTest, AFileNestedTooDeepIsNeitherReadNorRewritten) {
    std::string deep = kMaterialFile;
    // The 300 opening tags are matched by 300 closing ones, so depth is the one thing that sets
    // this file apart.
    for (int i = 0; i < 300; ++i) deep += "<a>";
    for (int i = 0; i < 300; ++i) deep += "</a>";
    folder_.write("media/sound/material_sound_ids.xml", deep);
    sound::FMODSoundTools::setIsEditor(true);
    materials_.initSoundMaterials();
    // Metal stands before the nested part and is still unknown: the file is turned down as a
    // whole, not read up to the deep spot.
    EXPECT_EQ(materials_.getSoundMaterialID("metal"), -1);
    std::string wood = "wood";
    // The result doesn't matter here; the file comparison at the end shows whether this call wrote
    // anything.
    materials_.addSoundMaterial(wood);
    materials_.addContactSoundMaterialGroup("sfx/weapons/guns");
    EXPECT_FALSE(materials_.saveContactSoundMaterialGroups());
    EXPECT_EQ(folder_.read("media/sound/material_sound_ids.xml"), deep) << "the file is left as it stands";
}
}  // namespace
