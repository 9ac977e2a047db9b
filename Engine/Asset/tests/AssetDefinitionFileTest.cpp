/*
 * Pins down the XML form of an asset definition: the exact text written, the defaults taken for
 * absent or odd values, and the refusal of damaged input. Most tests either parse a string and
 * inspect the lists, or fill the lists and compare the text, and several do both to show that
 * written text reads back to the same text. A failed read must leave the document unchanged, while
 * a successful one replaces every list. The fixture tests at the end add real files, change stamps
 * and a second XML parser.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdio>
#include <locale>

#include "AssetDefinitionTestSupport.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "TestSupport/LogCapture.h"

namespace {

// The three points differ on purpose: one is complete, one has coordinates only, and one has a
// time but no coordinates.
const char* const kAssetDefinitionFilePathXML =
    "<PATH3D name=\"rail\">\n"
    "  <PIVOT_MESH name=\"lid\"/>\n"
    "  <LOCAL_POSE matrix=\"1 0 0 0 0 1 0 0 0 0 1 0 2 3 4 1\"/>\n"
    "  <POINT3D coords=\"0 0 0\" timestamp=\"0\" userstring=\"start\" />\n"
    "  <POINT3D coords=\"1 2 3\" />\n"
    "  <POINT3D timestamp=\"9\" />\n"
    "</PATH3D>\n";

ref_ptr<AssetDefinitionFile> fromText(const std::string& text) {
    ref_ptr<AssetDefinitionFile> d(new AssetDefinitionFile());
    // A non-fatal check is needed because the fatal gtest macros can only be used in functions
    // returning void. After a failed parse the caller still gets a document, just not a filled
    // one.
    EXPECT_TRUE(d->readXMLString(text)) << text;
    return d;
}

TEST(AssetDefinitionFileTest, RawPathsBecomeMediaRelativeNames) {
    // Everything up to and including "media" and its separator is dropped, and backslashes become
    // slashes. The match may sit inside a word, so "multimedia" and "pmedia" count as well, and a
    // path without it only has its slashes turned. Letter case is kept.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"media:/assets/rock.xml", "assets/rock.xml"},
                 {"assets\\rock.xml", "assets/rock.xml"},
                 {"C:\\game\\media\\assets\\rock.xml", "assets/rock.xml"},
                 {"D:\\multimedia\\x\\y.xml", "x/y.xml"},
                 {"pmedia:/Assets\\Rock.XML", "Assets/Rock.XML"},
                 {"media", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(AssetDefinitionFile::convertRawFilePath(c.in), c.out) << c.in;
}

TEST(AssetDefinitionFileTest, PhysicsShortcutsReadOnlyTheFirstElementsFiles) {
    AssetDefinitionFile d;
    EXPECT_FALSE(d.isLoaded());
    EXPECT_FALSE(d.isDynamic());
    // Without a physics element every question gets false or an empty string, even though a file
    // entry is convex by default.
    EXPECT_FALSE(d.isConvex(0));
    EXPECT_EQ(d.getActorGroup(), "");
    d.setActorGroup("x");  // nothing to set
    EXPECT_EQ(d.getActorGroup(), "");
    AssetDefinitionFileElementSimplePhysic physic;
    physic.files_.resize(2);
    physic.files_[1].convex_ = false;
    d.setSimplePhysicElements({physic});
    EXPECT_TRUE(d.isConvex(0));
    EXPECT_FALSE(d.isConvex(1));
    // Index 2 is one past the two files, so it is answered with false instead of being read.
    EXPECT_FALSE(d.isConvex(2));
    // Setting past the end is ignored and must not lengthen the file list.
    d.setConvex(2, true);
    EXPECT_EQ(d.getSimplePhysicElements()[0].files_.size(), 2u);
    d.setConvex(1, true);
    EXPECT_TRUE(d.isConvex(1));
}

TEST(AssetDefinitionFileTest, AnEmptyDocumentIsThreeLines) {
    AssetDefinitionFile d;
    // The NAME option is written even when it is empty; the other blocks appear only when their
    // lists have content.
    EXPECT_EQ(d.toXMLString(), "<Entity>\n  <OPTION name=\"NAME\" value=\"\" />\n</Entity>\n");
}

TEST(AssetDefinitionFileTest, ModelLevelsKeepTheirBlanksAndWriteOnlySetFlags) {
    AssetDefinitionFileElementM3D lod;
    // Near is left alone and comes out as 0. An element built in code starts from 0, whereas a LOD
    // read from text without a near attribute gets -1.
    lod.far_ = 80.0f;
    lod.model_path_ = "assets/yard/lamp.ms3d";
    lod.scale_ = 0.55f;
    lod.default_effect_name_ = "metal";
    lod.override_ = true;
    lod.disable_terrain_occlusion_ = true;
    lod.load_animation_ = true;
    AssetDefinitionFile d;
    d.setM3DElements({lod});
    // The doubled blanks on the LOD line are part of the expected text, so the comparison is exact
    // to the character. Flags left false, such as the pivot reset, produce no element at all.
    EXPECT_EQ(d.toXMLString(),
              "<Entity>\n"
              "  <OPTION name=\"NAME\" value=\"\" />\n"
              "<MODEL>\n"
              "  <LOD near=\"0\" far=\"80\"  lod_type=\"0\"  >\n"
              "    <MODEL number=\"1\" path=\"assets/yard/lamp.ms3d\" />\n"
              "    <SCALE value=\"0.55\" />\n"
              "    <DEFAULT_EFFECT name=\"metal\" override=\"true\"/>\n"
              "    <DISABLE_TERRAIN_OCCLUSION value=\"true\" />\n"
              "    <LOAD_ANIMATION value=\"true\" />\n"
              "  </LOD>\n"
              "</MODEL>\n"
              "</Entity>\n");
}

// Sounds whose type names are no element names cannot be written; a block of only such sounds is left out,
// so the text reads back as it was written.
TEST(AssetDefinitionFileTest, ABlockOfOnlyUnwritableSoundsIsLeftOut) {
    AssetDefinitionFile d;
    std::vector<AssetDefinitionFileElementSounds> sounds(2);
    sounds[0].type_name_ = "";
    // The hex escape ends at 7f because T is not a hex digit, so the name holds one DEL character,
    // which an element name cannot contain.
    sounds[1].type_name_ = "ON\x7fTOUCH";
    d.setSoundsElements(sounds);
    const std::string written = d.toXMLString();
    // Writing the block's tags around nothing would leave an empty block in the text, so the tags
    // must be left out too.
    EXPECT_EQ(written.find("SOUNDS"), std::string::npos);
    ref_ptr<AssetDefinitionFile> again(new AssetDefinitionFile());
    ASSERT_TRUE(again->readXMLString(written));
    EXPECT_EQ(again->toXMLString(), written);
}

TEST(AssetDefinitionFileTest, SoundsWriteTheirAttributesWithTrailingBlanksAndStreamsInNameOrder) {
    AssetDefinitionFile d;
    std::vector<AssetDefinitionFileElementSounds> sounds(4);
    sounds[0].type_name_ = "ON_ANIM_START_STREAM";
    sounds[0].group_ = "g";
    sounds[0].event_name_ = "e";
    sounds[0].stop_on_anim_end_ = true;
    sounds[0].stream_file_path_ = "sound/a.fsb";
    // The container sorts by name, so "a" is written before "b" whatever order they are added in.
    // Both lines repeat the one stream path, because it belongs to the sound and not to the
    // stream.
    sounds[0].stream_elements_ = {{"b", 2}, {"a", 1}};
    sounds[1].type_name_ = "SOUND_MATERIAL_ID";
    sounds[1].sound_material_name_ = "stone";
    sounds[2].type_name_ = "";  // skipped
    sounds[3].type_name_ = "ON_TOUCH";
    sounds[3].force_threshold_ = 0.2f;
    d.setSoundsElements(sounds);
    // The type name decides the shape. Only the anim-start sound gets stop_on_anim_end and nested
    // streams, the material sound writes just its two names, and the touch sound is a single tag.
    // The unset contact name appears as "not_defined", and the nameless third sound leaves no
    // trace.
    EXPECT_EQ(d.toXMLString(),
              "<Entity>\n"
              "  <OPTION name=\"NAME\" value=\"\" />\n"
              "  <SOUNDS>\n"
              "    <ON_ANIM_START_STREAM group=\"g\" fmod_event_mode=\"0\" stop_on_anim_end=\"1\" is_loop=\"0\" "
              "contact_sound_per_bullet=\"0\" force_threshold=\"0\" stop_timer=\"1500\" name=\"e\" >\n"
              "    <STREAM_ELEMENT name=\"a\" id=\"1\" fsb_path=\"sound/a.fsb\"/>\n"
              "    <STREAM_ELEMENT name=\"b\" id=\"2\" fsb_path=\"sound/a.fsb\"/>\n"
              "    </ON_ANIM_START_STREAM>\n"
              "    <SOUND_MATERIAL_ID name=\"stone\" contact_sm_name=\"not_defined\"  /> \n"
              "    <ON_TOUCH group=\"\" fmod_event_mode=\"0\" is_loop=\"0\" contact_sound_per_bullet=\"0\" "
              "force_threshold=\"0.2\" stop_timer=\"1500\" name=\"\"  /> \n"
              "  </SOUNDS>\n"
              "</Entity>\n");
}

TEST(AssetDefinitionFileTest, AnEmptyPathElementIsFourLines) {
    // The element still counts as a path although it has no attributes or children, and its pose
    // falls back to the identity matrix.
    ref_ptr<AssetDefinitionFile> d = fromText("<Entity><PATH3D/></Entity>");
    const auto& paths = AssetDefinitionFileTestAccess::paths(*d);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].getPath()->getName(), "");
    EXPECT_EQ(paths[0].getPath()->getNumControlPoints(), 0);
    EXPECT_EQ(paths[0].getPivotMesh(), "");
    std::ostringstream out;
    paths[0].writeXML(out);
    EXPECT_EQ(out.str(),
              "<PATH3D name=\"\">\n"
              "  <PIVOT_MESH name=\"\"/>\n"
              "  <LOCAL_POSE matrix=\"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\"/>\n"
              "</PATH3D>\n");
}

TEST(AssetDefinitionFileTest, PathPointsNeedCoordsAndTakeDefaultTimesAndIds) {
    ref_ptr<AssetDefinitionFile> d = fromText(std::string("<Entity>") + kAssetDefinitionFilePathXML + "</Entity>");
    const auto& paths = AssetDefinitionFileTestAccess::paths(*d);
    ASSERT_EQ(paths.size(), 1u);
    const Path& path = *paths[0].getPath();
    EXPECT_EQ(path.getName(), "rail");
    // Two points remain out of three: the one with only a timestamp is dropped, since a point
    // without coordinates has no place on the path.
    ASSERT_EQ(path.getNumControlPoints(), 2);
    EXPECT_EQ(path.getStringId(0), "start");
    EXPECT_EQ(path.getControlPoint(1).z, 3.0f);
    // A missing time reads as 0, and is not derived from the point before it.
    EXPECT_EQ(path.getControlTime(1), 0.0f);
    EXPECT_EQ(path.getStringId(1), "");
    EXPECT_EQ(paths[0].getPivotMesh(), "lid");
    // The translation 2 3 4 fills the thirteenth to fifteenth numbers of the matrix, so x lands at
    // index 12.
    EXPECT_EQ(paths[0].getLocalPose().m[12], 2.0f);
}

TEST(AssetDefinitionFileTest, CopiesOwnTheirPaths) {
    ref_ptr<AssetDefinitionFile> d = fromText(std::string("<Entity>") + kAssetDefinitionFilePathXML + "</Entity>");
    AssetDefinitionFile copy(*d);
    const Path* original = AssetDefinitionFileTestAccess::paths(*d)[0].getPath().get();
    const Path* copied = AssetDefinitionFileTestAccess::paths(copy)[0].getPath().get();
    // Each document must hold its own path object; with a shared pointer, editing the copy would
    // also change the original.
    EXPECT_NE(original, copied);
    AssetDefinitionFileElementPath3D element = AssetDefinitionFileTestAccess::paths(copy)[0];
    // Copying a single element out of the list duplicates its path too, so emptying it here leaves
    // the two documents with their two points.
    element.readXML(nullptr);  // empties the element's own path only
    EXPECT_EQ(element.getPath()->getNumControlPoints(), 0);
    EXPECT_EQ(copied->getNumControlPoints(), 2);
    EXPECT_EQ(original->getNumControlPoints(), 2);
    EXPECT_EQ(copy.toXMLString(), d->toXMLString());
}

TEST(AssetDefinitionFileTest, ReaderDefaultsFollowTheAuthoringRules) {
    // The root's name does not matter, as "Root" is accepted as readily as "Entity". Each odd
    // value below stands for one rule, and the rules differ between elements that look alike.
    ref_ptr<AssetDefinitionFile> d = fromText(
        "<Root>"
        "<OPTION name=\"NAME\" value=\"first\"/><OPTION name=\"OTHER\" value=\"x\"/><OPTION name=\"NAME\"/>"
        "<MODEL><LOD><SCALE/></LOD><LOD near=\"2\" far=\"12abc\"><MODEL/><CAST_STATIC_SHADOW value=\"True\"/>"
        "<RESET_PIVOTS value=\"true\"/></LOD></MODEL><MODEL><LOD/></MODEL>"
        "<SIMPLEPHYSIC><FILE name=\"a\" convex=\"False\"/><FILE name=\"b\" convex=\"0\" load_animation=\"\"/>"
        "<FILE name=\"c\" convex=\"\"/><FILE convex=\"false\" load_animation=\"yes\"/><SCALE/><DYNAMIC value=\"TRUE\"/>"
        "</SIMPLEPHYSIC><SIMPLEPHYSIC/>"
        "<LIGHTS><LIGHT has_shadow=\"false\" visualize_cone=\"1\" color=\"0.5 0.25\"/>"
        "<LIGHT has_shadow=\"true\" orientation_axis=\"-2.9\"/></LIGHTS>"
        "<SLIDEWAYPOINTS><FILE name=\"one\"/><FILE name=\"two\"/></SLIDEWAYPOINTS>"
        "<TYPE><OPTION/></TYPE>"
        "</Root>");
    EXPECT_TRUE(d->isLoaded());
    EXPECT_EQ(d->getNameInfo(), "");  // the last NAME wins; its absent value reads as empty
    // Only the first MODEL block supplies levels, two of them; the LOD in the second block is
    // ignored. The SIMPLEPHYSIC blocks, in contrast, are all kept.
    ASSERT_EQ(d->getM3DElements().size(), 2u);
    const AssetDefinitionFileElementM3D& bare = d->getM3DElements()[0];
    // Absent distances become -1, and a LOD without a MODEL child keeps model number 1, while a
    // MODEL child that lacks its number attribute gives 0 in the second level.
    EXPECT_EQ(bare.near_, -1.0f);
    EXPECT_EQ(bare.far_, -1.0f);
    EXPECT_EQ(bare.model_number_, 1);
    EXPECT_EQ(bare.scale_, 1.0f);
    const AssetDefinitionFileElementM3D& second = d->getM3DElements()[1];
    // The leading number of "12abc" is used and the rest is dropped.
    EXPECT_EQ(second.far_, 12.0f);
    EXPECT_EQ(second.model_number_, 0);
    // Flags here need the exact word "true", so "True" stays off.
    EXPECT_FALSE(second.cast_static_shadow_);
    EXPECT_TRUE(second.reset_pivots_);
    ASSERT_EQ(d->getSimplePhysicElements().size(), 2u);
    const AssetDefinitionFileElementSimplePhysic& physic = d->getSimplePhysicElements()[0];
    ASSERT_EQ(physic.files_.size(), 4u);
    // Convex works the other way round: it is on unless the value is exactly "false". So "False",
    // "0" and the empty string all leave it on.
    EXPECT_TRUE(physic.files_[0].convex_);
    EXPECT_TRUE(physic.files_[1].convex_);
    EXPECT_TRUE(physic.files_[2].convex_);
    EXPECT_FALSE(physic.files_[3].convex_);
    EXPECT_FALSE(physic.files_[0].load_animation_);
    // An empty attribute already switches the animation on, whereas leaving the attribute out
    // keeps it off.
    EXPECT_TRUE(physic.files_[1].load_animation_);
    EXPECT_TRUE(physic.files_[3].load_animation_);
    EXPECT_EQ(physic.files_[3].name_, "");
    // A SCALE without a value gives 0 for physics, although the same bare element leaves a model's
    // scale at 1. With no SCALE element at all, physics has 1.
    EXPECT_EQ(physic.scale_factor_, 0.0f);
    EXPECT_FALSE(physic.dynamic_);
    EXPECT_EQ(d->getSimplePhysicElements()[1].scale_factor_, 1.0f);
    ASSERT_EQ(d->getLightElements().size(), 2u);
    EXPECT_FALSE(d->getLightElements()[0].has_shadow_);
    // "1" is not the word "true", so the cone stays hidden.
    EXPECT_FALSE(d->getLightElements()[0].visualize_cone_);
    EXPECT_EQ(d->getLightElements()[0].color_.x, 1.0f);  // two numbers are not a colour
    EXPECT_TRUE(d->getLightElements()[1].has_shadow_);
    // The fraction is cut towards zero: -2.9 becomes -2, not -3.
    EXPECT_EQ(d->getLightElements()[1].orientation_axis_, -2);
    // There is room for one path only, and the last FILE wins.
    EXPECT_EQ(d->getSlidePath(), "two");
    ASSERT_EQ(d->getTypes().size(), 1u);
    EXPECT_EQ(d->getTypes()[0].getName(), "");
    // An OPTION with neither name nor value still makes an entry, a pair of empty strings, so
    // entries are not lost on the way.
    ASSERT_EQ(d->getTypes()[0].getParams().size(), 1u);
    EXPECT_EQ(d->getTypes()[0].getParams()[0], std::make_pair(std::string(), std::string()));
}

TEST(AssetDefinitionFileTest, SoundsAreReadGroupedByTypeNameWhateverTheAudioDevice) {
    ref_ptr<AssetDefinitionFile> d = fromText(
        "<Entity><SOUNDS>"
        "<ON_TOUCH group=\"g\" name=\"second\" is_loop=\"2\"/>"
        "<ASSET_ATTACHED_SOUND group=\"h\" name=\"hum\" stop_timer=\"12.5\"/>"
        "<ON_TOUCH group=\"g\" name=\"third\"/>"
        "<SOUND_MATERIAL_ID name=\"stone\"/>"
        "<CONTACT_SOUND_MATERIAL_ID name=\"gravel\"/>"
        "<ON_ANIM_START_EVENT group=\"a\" name=\"open\" stop_on_anim_end=\"0\">"
        "<STREAM_ELEMENT name=\"x\" id=\"1\" fsb_path=\"one.fsb\"/><STREAM_ELEMENT name=\"x\" id=\"5\" "
        "fsb_path=\"two.fsb\"/>"
        "</ON_ANIM_START_EVENT>"
        "</SOUNDS></Entity>");
    // Joining type and event name shows both orders at once: the groups follow the alphabet by
    // type name, and inside a group the order of the text holds, so "second" stays before "third".
    // Code that relies on an index must expect this order, not that of the file.
    std::vector<std::string> order;
    for (const auto& s : d->getSoundsElements()) order.push_back(s.type_name_ + ":" + s.event_name_);
    EXPECT_EQ(order, (std::vector<std::string>{"ASSET_ATTACHED_SOUND:hum",
                                               "CONTACT_SOUND_MATERIAL_ID:", "ON_ANIM_START_EVENT:open",
                                               "ON_TOUCH:second", "ON_TOUCH:third", "SOUND_MATERIAL_ID:"}));
    const auto& s = d->getSoundsElements();
    EXPECT_EQ(s[0].sound_type_, ASSET_ATTACHED_SOUND);
    EXPECT_EQ(s[0].stop_timer_, 12.5f);
    EXPECT_TRUE(s[0].stop_on_anim_end_);  // set for every type but the anim-start ones
    EXPECT_EQ(s[0].stream_file_path_, "NONE");
    EXPECT_EQ(s[1].contact_sound_material_name_, "gravel");
    EXPECT_FALSE(s[2].stop_on_anim_end_);
    // A repeated stream name keeps the later id, 5 instead of 1, and the sound's single stream
    // path is likewise taken from the last element, "two.fsb".
    EXPECT_EQ(s[2].stream_elements_, (std::map<std::string, int32_t>{{"x", 5}}));
    EXPECT_EQ(s[2].stream_file_path_, "two.fsb");
    // Any non-zero number switches looping on, so "2" counts.
    EXPECT_TRUE(s[3].is_loop_);
    EXPECT_EQ(s[5].sound_material_name_, "stone");
    // Without a contact name, the material's own name is used for contact as well.
    EXPECT_EQ(s[5].contact_sound_material_name_, "stone");
    // Every type name written reads back.
    EXPECT_EQ(fromText(d->toXMLString())->toXMLString(), d->toXMLString());
}

TEST(AssetDefinitionFileTest, MarkupInValuesIsEscapedAndReadsBack) {
    AssetDefinitionFile d;
    // Newline and tab are in the value because a conforming XML parser turns raw ones inside an
    // attribute into blanks; only character references bring them back intact.
    d.setNameInfo("a<b & \"c\" 'd'\n\te>");
    AssetDefinitionFileTypeElement type("T&T");
    type.getParams().emplace_back("k<", "v\"");
    d.setTypes({type});
    const std::string text = d.toXMLString();
    EXPECT_NE(text.find("value=\"a&lt;b &amp; &quot;c&quot; &apos;d&apos;&#x0A;&#x09;e&gt;\""), std::string::npos);
    ref_ptr<AssetDefinitionFile> back = fromText(text);
    EXPECT_EQ(back->getNameInfo(), d.getNameInfo());
    EXPECT_EQ(back->getTypes(), d.getTypes());

    // Control bytes travel as references; a sound whose type name is no element name is not written.
    d.setNameInfo(std::string("bell\x01\x1f"));
    std::vector<AssetDefinitionFileElementSounds> sounds(2);
    // A blank or angle bracket cannot be escaped within an element name, as it can in an attribute
    // value, so sounds with such type names are dropped from the text.
    sounds[0].type_name_ = "ON TOUCH";
    sounds[1].type_name_ = "<ON_TOUCH>";
    d.setSoundsElements(sounds);
    const std::string controlled = d.toXMLString();
    EXPECT_NE(controlled.find("bell&#x01;&#x1F;"), std::string::npos);
    EXPECT_EQ(controlled.find("ON TOUCH"), std::string::npos);
    EXPECT_EQ(fromText(controlled)->getNameInfo(), d.getNameInfo());
}

TEST(AssetDefinitionFileTest, NumbersDoNotFollowTheUsersLocale) {
    struct CommaDecimals : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // Both directions run under this locale. Streams following it would write 0.55 as "0,55" and
    // would stop at the point when reading, turning 1.5 into 1 and 2.25 into 2.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    AssetDefinitionFileElementM3D lod;
    lod.scale_ = 0.55f;
    AssetDefinitionFile d;
    d.setM3DElements({lod});
    const std::string text = d.toXMLString();
    ref_ptr<AssetDefinitionFile> back =
        fromText("<E><MODEL><LOD far=\"1.5\"><SCALE value=\"2.25\"/></LOD></MODEL></E>");
    // Restored before the checks, so that the altered locale does not reach later tests.
    std::locale::global(previous);
    EXPECT_NE(text.find("<SCALE value=\"0.55\" />"), std::string::npos) << text;
    EXPECT_EQ(back->getM3DElements()[0].far_, 1.5f);
    EXPECT_EQ(back->getM3DElements()[0].scale_, 2.25f);
}

TEST(AssetDefinitionFileTest, WrittenTextReadsBackToTheSameText) {
    ref_ptr<AssetDefinitionFile> d = fullDefinitionWithPath(kAssetDefinitionFilePathXML);
    const std::string text = d->toXMLString();
    ref_ptr<AssetDefinitionFile> back = fromText(text);
    // Comparing text with text would miss a block that is lost on the first write, since it is
    // then missing from both. The counts below guard against that for three of the lists.
    EXPECT_EQ(back->toXMLString(), text);
    EXPECT_EQ(back->getGrannyElements().size(), 1u);
    EXPECT_EQ(back->getGrannyExtendedElements().size(), 1u);
    EXPECT_EQ(back->getSimplePhysicElements()[0].files_.size(), 3u);
}

TEST(AssetDefinitionFileTest, ANegativeEventModeIsWrittenAsReadAndReadsBack) {
    ref_ptr<AssetDefinitionFile> d = fromText(
        "<Entity>\n  <SOUNDS>\n    <ON_TOUCH group=\"g\" fmod_event_mode=\"-4\" is_loop=\"1\" "
        "contact_sound_per_bullet=\"0\" force_threshold=\"1.5\" stop_timer=\"250\" name=\"scrape\" />\n"
        "  </SOUNDS>\n</Entity>\n");
    const std::string text = d->toXMLString();
    // The sign must survive, because treating the mode as unsigned would write a large positive
    // number instead of -4.
    EXPECT_NE(text.find("fmod_event_mode=\"-4\""), std::string::npos) << text;
    EXPECT_EQ(fromText(text)->toXMLString(), text);
}

TEST(AssetDefinitionFileTest, ReadingAgainReplacesEveryList) {
    ref_ptr<AssetDefinitionFile> d = fullDefinitionWithPath(kAssetDefinitionFilePathXML);
    const std::string text = d->toXMLString();
    // Two more readings of the same text must not double anything: there are still three sounds
    // and one path.
    ASSERT_TRUE(d->readXMLString(text));
    ASSERT_TRUE(d->readXMLString(text));
    EXPECT_EQ(d->toXMLString(), text);
    EXPECT_EQ(d->getSoundsElements().size(), 3u);
    EXPECT_EQ(AssetDefinitionFileTestAccess::paths(*d).size(), 1u);
    d->reset();
    EXPECT_EQ(d->toXMLString(), AssetDefinitionFile().toXMLString());
    // Reset clears the content but keeps the file name, which is the document's link to its file
    // and not something the text carries.
    EXPECT_EQ(d->getFileName(), "assets/yard/crate.xml");
}

TEST(AssetDefinitionFileTest, DamagedTextIsRefusedWithALogAndChangesNothing) {
    const std::string good = fullDefinition()->toXMLString();
    // Each case breaks a different rule. In the UTF-8 case C4 B0 is a valid pair and the B1 after
    // it is a stray continuation byte. The NUL case passes its length of 18 explicitly, or the
    // string would end at the NUL. The oversized text has as many blanks as the limit allows, so
    // its tags push it over.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut", good.substr(0, good.size() / 2)},
        {"unclosed attribute", "<Entity><OPTION name=\"NAME value=\"x\" /></Entity>"},
        {"mismatched tags", "<Entity><MODEL></LOD></Entity>"},
        {"NUL byte", std::string("<Entity>\0</Entity>", 18)},
        {"not UTF-8", "<Entity><SOUNDS>\xC4\xB0\xB1<SOUND name=\"x\"/></SOUNDS></Entity>"},
        {"no element", "<!-- only a comment -->"},
        {"stray markup", std::string(100000, '<')},
        {"deep elements",
         [] {
             std::string s;
             for (int i = 0; i < 5000; ++i) s += "<a>";
             return s;
         }()},
        {"oversized", "<Entity>" + std::string(AssetDefinitionFile::kMaxXMLTextBytes, ' ') + "</Entity>"},
    };
    // One filled document goes through all the cases, so a partial change caused by any of them
    // would show in the text comparison.
    ref_ptr<AssetDefinitionFile> d = fromText(good);
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(d->readXMLString(c.text)) << c.what;
        EXPECT_TRUE(log.has({"asset definition text"})) << c.what;
        EXPECT_EQ(d->toXMLString(), good) << c.what;
    }
}

class AssetDefinitionFileIOTest : public AssetMediaFixture {};

TEST_F(AssetDefinitionFileIOTest, ReadingAFileStampsItAfterTheReadingAndNamesIt) {
    // A folder on disk under "media/" is reached through the "media:/" prefix.
    folder_.write("media/assets/Yard/rock.xml", fullDefinition()->toXMLString());
    AssetDefinitionFile d;
    // Mixed separators are accepted, and the stored name is the relative form with plain slashes.
    ASSERT_TRUE(d.readXMLFile("media:/assets\\Yard\\rock.xml"));
    EXPECT_TRUE(d.isLoaded());
    EXPECT_EQ(d.getFileName(), "assets/Yard/rock.xml");
    // The stamp has to equal the file's write time as the file layer reports it, since a stamp
    // taken from the clock would differ from it.
    EXPECT_EQ(d.getLastKnownAssetDefinitionFileChange(), io_.getLastFileWriteTime("media:/assets/Yard/rock.xml"));
    EXPECT_NE(d.getLastKnownAssetDefinitionFileChange(), 0u);
    // Read again: the stamp survives the reset that a second reading starts with.
    ASSERT_TRUE(d.readXMLFile("media:/assets/Yard/rock.xml"));
    EXPECT_NE(d.getLastKnownAssetDefinitionFileChange(), 0u);
}

TEST_F(AssetDefinitionFileIOTest, AnUnreadableOrDamagedFileLeavesTheDocumentAsItWas) {
    folder_.write("media/bad.xml", "<Entity><MODEL>");
    AssetDefinitionFile d;
    // A name and a stamp are set first, because a failed read must not leave the document claiming
    // to hold the other file.
    d.setFileName("keep.xml");
    d.setLastKnownAssetDefinitionFileChange(7);
    EXPECT_FALSE(d.readXMLFile("media:/missing.xml"));
    {
        LogCapture log;
        EXPECT_FALSE(d.readXMLFile("media:/bad.xml"));
        EXPECT_TRUE(log.has({"media:/bad.xml", "not read"}));
    }
    EXPECT_FALSE(d.isLoaded());
    EXPECT_EQ(d.getFileName(), "keep.xml");
    EXPECT_EQ(d.getLastKnownAssetDefinitionFileChange(), 7u);
}

TEST_F(AssetDefinitionFileIOTest, WritingAFileReportsTheWrite) {
    ref_ptr<AssetDefinitionFile> d = fullDefinition();
    ASSERT_TRUE(d->writeXMLFile("media:/crate_out.xml"));
    EXPECT_EQ(folder_.read("media/crate_out.xml"), d->toXMLString());
    // A plain file occupies the name "blocked", so nothing can be created beneath it and the write
    // has to report failure.
    folder_.write("media/blocked", "a file where a folder should be");
    EXPECT_FALSE(d->writeXMLFile("media:/blocked/crate.xml"));
}

// xmllint is no part of this code: its reading of the written text must agree
// with ours, value for value.
TEST_F(AssetDefinitionFileIOTest, WrittenDefinitionsAreWellFormedForAnotherParser) {
    ref_ptr<AssetDefinitionFile> d = fullDefinitionWithPath(kAssetDefinitionFilePathXML);
    ASSERT_TRUE(d->writeXMLFile("media:/crate.xml"));
    const std::string file = folder_ / "media/crate.xml";
    // Runs a shell command and returns all it printed. The pipe is drained before it is closed,
    // and a non-zero status is appended to the output, so a failed run, including one where
    // xmllint is not installed, cannot equal an expected value.
    const auto run = [](const std::string& command) {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return std::string("<popen failed>");
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        const int status = pclose(pipe);
        return status == 0 ? out : out + "<exit " + std::to_string(status) + ">";
    };
    // The error stream is merged into the output, so an empty result means no complaint and a
    // failing test shows the parser's message.
    EXPECT_EQ(run("xmllint --noout '" + file + "' 2>&1"), "");
    // XPath counts from 1, so LOD[2] is the second level. The string function takes the first
    // match in document order, which makes the first query yield the NAME option directly under
    // the root, not an option inside a TYPE. The expected "bang" is the first stream by name.
    const struct {
        const char* xpath;
        std::string expected;
    } values[] = {
        {"string(/Entity/OPTION/@value)", d->getNameInfo()},
        {"string(/Entity/MODEL/LOD[2]/@far)", "200"},
        {"string(/Entity/MODEL/LOD[1]/SCALE/@value)", "0.55"},
        {"string(/Entity/LIGHTS/LIGHT/@cylinder_length)", "3"},
        {"string(/Entity/LIGHTS/LIGHT/@color)", "1 0.5 0.25"},
        {"string(/Entity/SOUNDS/ON_ANIM_START_EVENT/STREAM_ELEMENT[1]/@name)", "bang"},
        {"string(/Entity/TYPE[1]/OPTION[2]/@value)", "TRUE"},
        {"string(/Entity/PATH3D/POINT3D[2]/@coords)", "1 2 3"},
        {"count(/Entity/SIMPLEPHYSIC)", "2"},
    };
    for (const auto& v : values) {
        std::string got = run("xmllint --xpath '" + std::string(v.xpath) + "' '" + file + "' 2>&1");
        // xmllint ends its answer with a newline that is not part of the value, so exactly one is
        // removed.
        if (!got.empty() && got.back() == '\n') got.pop_back();
        EXPECT_EQ(got, v.expected) << v.xpath;
    }
}

}  // namespace
