/*
 * Exercises the XML side of the sound tools: reading behavior descriptions and per-object flags,
 * and saving and rereading material events. SetUp() puts a shared behavior file into the fixture's
 * folder, and read() asks xml_ for the descriptions below one root element. The same read also
 * stores the engine and ground-material flags in xml_, so a flag getter reflects whichever read or
 * setter came last for that object. File names are passed by reference and come back with the
 * prefix that was really used, which several tests check. Messages that the reader logs are looked
 * up through log_.
 */
#include <tinyxml.h>

#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::SoundBehavior;

// The text has several root elements, one per object, so a lookup has to pick its root by name.
// Within turret_logic the two ENGINE and two CHECK_GROUND_MATERIALS elements contradict each other
// on purpose, which makes visible which of the pair is taken.
const char* const kBehaviorFile = R"(<FMOD_PROJECT_AND_PATH project_name="sfx"/>
<turret_logic>
  <SOUNDEVENT name="hover">
    <SOUNDBEHAVIOR name="hover_behavior" id="12abc"/>
    <EVENTPATH name="sfx/turret"/>
    <PHYSICMATERIAL name="metal"/>
    <PHYSICMATERIAL name="glass"/>
    <PHYSICMATERIAL/>
    <EVENTNAMES name="hover_up" id=" +3"/>
    <EVENTNAMES name="hover_down" id="3"/>
    <EVENTNAMES id="4"/>
    <IGNORE_INVALID_EVENT/>
    <PARAMFILENAME name="sound/hover.settings"/>
  </SOUNDEVENT>
  <SOUNDEVENT name="">
    <EVENTPATH name="sfx/dropped"/>
  </SOUNDEVENT>
  <SOUNDEVENT name="rail">
    <SOUNDBEHAVIOR name="x" id="x"/>
    <EVENTNAMES name="rail_main"/>
  </SOUNDEVENT>
  <SOUNDEVENT name="plain"/>
  <SOUNDEVENT name="no_id"><SOUNDBEHAVIOR name="n"/></SOUNDEVENT>
  <CHECK_GROUND_MATERIALS enabled="true"/>
  <CHECK_GROUND_MATERIALS enabled="false"/>
  <ENGINE enabled="true"/>
  <ENGINE enabled="false"/>
</turret_logic>
<car_logic>
  <ENGINE enabled="True"/>
  <CHECK_GROUND_MATERIALS/>
</car_logic>
<boat_logic><ENGINE enabled="true"/></boat_logic>
)";

class SoundBehaviorXMLTest : public SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        folder_.write("media/sound/behavior/turret_sound.xml", kBehaviorFile);
    }
    // The name is a fresh local on each call because the reader rewrites its argument; a shared
    // string would already carry the prefix the second time.
    std::vector<SoundBehavior> read(const std::string& object) {
        std::string file = "sound/behavior/turret_sound.xml";
        return xml_.getSoundBehaviorsFromXML(file, object, true);
    }
};

TEST_F(SoundBehaviorXMLTest, DescriptionsAreReadInDocumentOrderWithTheirChildren) {
    const std::vector<SoundBehavior> read_ = read("turret_logic");
    ASSERT_EQ(read_.size(), 4u) << "the event without a name is dropped";
    const SoundBehavior& hover = read_[0];
    EXPECT_EQ(hover.name, "hover");
    EXPECT_EQ(hover.owner_name, "turret_logic");
    EXPECT_EQ(hover.event_path, "sfx/turret");
    EXPECT_EQ(hover.physic_materials, (std::vector<std::string>{"metal", "glass"}));
    EXPECT_TRUE(log_.has({"PHYSICMATERIAL", "without \"name\""}));
    EXPECT_EQ(hover.behavior_id, 12) << "\"12abc\" reads as 12";
    EXPECT_EQ(hover.behavior_name, "hover_behavior");
    EXPECT_EQ(hover.param_filename, "sound/hover.settings");
    EXPECT_TRUE(hover.ignore_invalid_event);
    // Entry 0 starts as the event's own name, "hover". The id " +3" parses as 3 and stores
    // "hover_up" there, then the element with id "3" overwrites it with "hover_down". The element
    // with id 4 has no name, so no key 4 appears.
    EXPECT_EQ(hover.event_names, (std::map<int, std::string>{{0, "hover"}, {3, "hover_down"}}));
    EXPECT_TRUE(log_.has({"EVENTNAMES", "without \"name\""}));

    const SoundBehavior& rail = read_[1];
    EXPECT_EQ(rail.behavior_id, 0) << "\"x\" reads as 0";
    EXPECT_EQ(rail.event_names, (std::map<int, std::string>{{0, "rail_main"}})) << "no id replaces entry 0";
    EXPECT_FALSE(rail.ignore_invalid_event);
    EXPECT_EQ(read_[2].behavior_id, -1) << "no SOUNDBEHAVIOR";
    // With no EVENTNAMES children, the default entry 0 holding the event's name is all that
    // remains.
    EXPECT_EQ(read_[2].event_names, (std::map<int, std::string>{{0, "plain"}}));
    EXPECT_EQ(read_[3].behavior_id, 0) << "a SOUNDBEHAVIOR without id";
}

// Covers how repeated, oddly spelled and incomplete flag elements are resolved. The first
// assertion has to come before any read, since it checks the value of an object that xml_ has not
// met yet.
TEST_F(SoundBehaviorXMLTest, TheLastEngineWinsAndOnlyExactTrueIsTrue) {
    EXPECT_FALSE(xml_.getEngineEnabled("turret_logic")) << "never read";
    read("turret_logic");
    EXPECT_FALSE(xml_.getEngineEnabled("turret_logic"));
    EXPECT_TRUE(xml_.getCheckGroundMaterials("turret_logic")) << "the first one counts";
    // Both flags are forced to true first so that the read's effect can be told apart: the engine
    // flag turning false proves it was written, while the ground flag staying true proves that an
    // element without its attribute leaves the old value.
    xml_.setEngineEnabled("car_logic", true);
    xml_.setCheckGroundMaterials("car_logic", true);
    // An object can have flags without any SOUNDEVENT, so an empty result does not mean that
    // nothing was read.
    EXPECT_TRUE(read("car_logic").empty());
    EXPECT_FALSE(xml_.getEngineEnabled("car_logic")) << "\"True\" is false";
    EXPECT_TRUE(xml_.getCheckGroundMaterials("car_logic")) << "an element without enabled is skipped";
    EXPECT_TRUE(log_.has({"CHECK_GROUND_MATERIALS", "without \"enabled\""}));
    read("boat_logic");
    EXPECT_TRUE(xml_.getEngineEnabled("boat_logic"));
}

TEST_F(SoundBehaviorXMLTest, UnreadableFilesAndUnknownObjectsGiveNothingAndKeepTheFlags) {
    // The flag is set to true because the real file would end with false for this object; if it is
    // still true after the failed read, the failure did not touch it.
    xml_.setEngineEnabled("turret_logic", true);
    std::string missing = "sound/behavior/none.xml";
    EXPECT_TRUE(xml_.getSoundBehaviorsFromXML(missing, "turret_logic", true).empty());
    // The prefix is written back even though the file does not exist, so callers see the full name
    // in either case.
    EXPECT_EQ(missing, "media:/sound/behavior/none.xml");
    EXPECT_TRUE(xml_.getEngineEnabled("turret_logic"));
    EXPECT_TRUE(read("nobody").empty());
    std::string unprefixed = "sound/behavior/turret_sound.xml";
    xml_.getSoundBehaviorsFromXML(unprefixed, "turret_logic", false);
    EXPECT_EQ(unprefixed, "sound/behavior/turret_sound.xml") << "without the flag the name is used as given";
}

// Saving replaces one root element per requested name and appends the new one at the end. Starting
// from keep, ground(old), ground(second), the first save drops ground(old) and leaves keep,
// ground(second), ground(roll_grass), empty_root. Unrelated roots such as keep survive.
TEST_F(SoundBehaviorXMLTest, MaterialEventsSaveAndReadBackKeepingOtherElements) {
    folder_.write("media/sound/material_events.xml", R"(<keep a="1"/>
<ground><SOUNDEVENT name="old"/></ground>
<ground><SOUNDEVENT name="second"><EVENTPATH name="p"/></SOUNDEVENT></ground>)");
    SoundBehavior grass;
    grass.owner_name = "ground";
    grass.name = "roll_grass";
    grass.event_path = "sfx/ground";
    grass.physic_material = "grass";
    grass.behavior_name = "roll";
    grass.behavior_id = 7;
    grass.param_filename = "p.settings";
    // The owner "ground2" is not among the roots passed to the save, so this description must not
    // reach the file; the element order checked below contains no such root.
    SoundBehavior other = grass;
    other.owner_name = "ground2";
    std::vector<std::string> roots{"ground", "empty_root"};
    std::string file = "media:/sound/material_events.xml";
    ASSERT_TRUE(xml_.saveMaterialSoundEvents(file, {grass, other}, roots));

    // The file is loaded with TinyXML directly, so the saved layout is checked without relying on
    // the reader under test.
    TiXmlDocument doc;
    ASSERT_TRUE(doc.LoadFile((folder_ / "media/sound/material_events.xml").c_str()));
    std::vector<std::string> order;
    for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) order.push_back(e->Value());
    EXPECT_EQ(order, (std::vector<std::string>{"keep", "ground", "ground", "empty_root"}));
    EXPECT_EQ(doc.FirstChildElement("empty_root")->FirstChildElement(), nullptr);
    // The second ground element is the newly written one, because the first in the file is the
    // surviving "second" entry.
    const TiXmlElement* saved = doc.FirstChildElement("ground")->NextSiblingElement("ground")->FirstChildElement();
    std::vector<std::string> children;
    for (const TiXmlElement* c = saved->FirstChildElement(); c; c = c->NextSiblingElement())
        children.push_back(c->Value());
    EXPECT_EQ(children, (std::vector<std::string>{"EVENTPATH", "PHYSICMATERIAL", "SOUNDBEHAVIOR", "PARAMFILENAME"}));
    EXPECT_STREQ(saved->FirstChildElement("SOUNDBEHAVIOR")->Attribute("id"), "7");

    std::string relative = "sound/material_events.xml";
    const std::vector<SoundBehavior> first = xml_.getMaterialSoundEvents(relative, "ground");
    ASSERT_EQ(first.size(), 1u) << "only the first element of the name is read";
    EXPECT_EQ(first[0].name, "second");
    EXPECT_EQ(relative, "media:/sound/material_events.xml");
    // Saving again removes the ground element that is now first, the one holding "second". The
    // roll_grass element from the first save moves to the front, and that is what the next read
    // finds.
    ASSERT_TRUE(xml_.saveMaterialSoundEvents(file, {grass}, roots));
    const std::vector<SoundBehavior> again = xml_.getMaterialSoundEvents(file, "ground");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, "roll_grass");
    EXPECT_EQ(again[0].event_path, "sfx/ground");
    EXPECT_EQ(again[0].physic_material, "grass");
    // The id 7 was written to the file, as checked above, yet it comes back as -1: a round trip
    // through the material reader does not restore the behavior fields.
    EXPECT_EQ(again[0].behavior_id, -1) << "material events read only name, path and material";
}

// An empty string is replaced by the configured name and then prefixed, and the caller's variable
// receives the result.
TEST_F(SoundBehaviorXMLTest, AnEmptyMaterialFileNameMeansTheConfiguredOne) {
    xml_.setMaterialSoundXMLFilename("sound/configured.xml");
    folder_.write("media/sound/configured.xml",
                  R"(<g><SOUNDEVENT name="a"><PHYSICMATERIAL name="m"/></SOUNDEVENT></g>)");
    std::string file;
    const std::vector<SoundBehavior> read_ = xml_.getMaterialSoundEvents(file, "g");
    EXPECT_EQ(file, "media:/sound/configured.xml");
    ASSERT_EQ(read_.size(), 1u);
    EXPECT_EQ(read_[0].physic_material, "m");
}

// Leading blanks and a sign are accepted and parsing stops at the first character that is not a
// digit. Values outside the int range are pinned to its limits, and a missing attribute reads as 0
// just like an empty one.
TEST(SoundXMLInts, AttributesReadLikeAtoi) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"12abc", 12}, {"x", 0}, {"  -5", -5}, {"+9", 9}, {"", 0}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
    for (const Case& c : cases) {
        TiXmlElement e("E");
        e.SetAttribute("id", c.text);
        EXPECT_EQ(sound::xmlIntAttribute(&e, "id"), c.value) << c.text;
    }
    TiXmlElement none("E");
    EXPECT_EQ(sound::xmlIntAttribute(&none, "id"), 0);
}
TEST_F(SoundBehaviorXMLTest, DamagedCutDeepOrHugeFilesAreRefusedAndLogged) {
    // The root counts as a level: 32 nested elements inside car_logic make 33 levels and are
    // refused, while the 30 in the text below make 31 and are accepted.
    std::string deep = "<car_logic>";
    for (int i = 0; i < 32; ++i) deep += "<a>";
    for (int i = 0; i < 32; ++i) deep += "</a>";
    deep += "</car_logic>";
    std::string fine = "<car_logic><SOUNDEVENT name=\"ok\"/>";
    for (int i = 0; i < 30; ++i) fine += "<a>";
    for (int i = 0; i < 30; ++i) fine += "</a>";
    fine += "</car_logic>";
    struct Case {
        const char* name;
        std::string text;
        size_t descriptions;
        const char* logged;
    };
    // The damaged and cut texts each contain a SOUNDEVENT with a name before the fault, so a count
    // of 0 shows that a bad file yields no partial result. The oversized text is 1,048,576 blanks
    // plus 23 characters of tags, just past the limit. A null in the last field means that no
    // message is looked for.
    const Case cases[] = {
        {"damaged", "<car_logic><SOUNDEVENT name=\"a\"></car_logic>", 0, "refused"},
        {"cut", "<car_logic><SOUNDEVENT name=\"a\"/><SOUNDEV", 0, "refused"},
        {"deeper than 32", deep, 0, "deeper than 32"},
        {"over 1 MiB", "<car_logic>" + std::string(1u << 20, ' ') + "</car_logic>", 0, "larger than 1 MiB"},
        {"a missing name attribute", "<car_logic><SOUNDEVENT/><SOUNDEVENT name=\"b\"/></car_logic>", 1, nullptr},
        {"31 deep", fine, 1, nullptr},
    };
    for (const Case& c : cases) {
        folder_.write("media/sound/behavior/case.xml", c.text);
        std::string file = "sound/behavior/case.xml";
        EXPECT_EQ(xml_.getSoundBehaviorsFromXML(file, "car_logic", true).size(), c.descriptions) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log_.has({"case.xml", c.logged})) << c.name;
        }
        // The project reader gets its own copy of the name, since the call above has rewritten the
        // other one.
        std::string projects = "sound/behavior/case.xml";
        // For files that are accepted the left side is already true, so the project reader is
        // called for the refused ones alone, where it has to come back empty too.
        EXPECT_TRUE(c.descriptions > 0 || xml_.getFMODProjcetPathAndNameFromXML(projects).empty()) << c.name;
    }
}
}  // namespace
