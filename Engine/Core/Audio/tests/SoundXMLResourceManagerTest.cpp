/*
 * Checks how the XML lists of FMOD projects and preloading groups are named, read, loaded,
 * reloaded and saved. Names and flags are tested on their own; the rest write small lists into the
 * fixture's media folder and read them back through the XML manager or the tools object. The
 * default list also exists as cached text held by the tools, so what a test sees there depends on
 * when the file was written and when it was cached.
 */
#include <tinyxml.h>

#include "SoundToolsFixture.h"
#include "TestSupport/LogCapture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::FMODProjectPathAndName;

TEST(SoundXMLNames, TheMediaPrefixGoesInFrontWhereMissing) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The prefix counts wherever it stands in the name, so "x/media:/a.xml" is left alone. Another
    // prefix such as userdata:/ does not count and gets media:/ put in front, and an empty name
    // becomes the bare prefix.
    const Case cases[] = {{"sound/a.xml", "media:/sound/a.xml"},
                          {"userdata:/a.xml", "media:/userdata:/a.xml"},
                          {"x/media:/a.xml", "x/media:/a.xml"},
                          {"", "media:/"}};
    for (const Case& c : cases) {
        std::string name = c.in;
        sound::SoundXMLResourceManager::normaliseName(name);
        EXPECT_EQ(name, c.out);
    }
}

TEST(SoundXMLFlags, OnlyFalseOrMissingIsFalse) {
    TiXmlDocument doc;
    // The comparison is exact and minds case: "False", "0" and even an empty value read as true.
    doc.Parse(R"(<G a="false" b="False" c="0" d=""/>)");
    const TiXmlElement* e = doc.FirstChildElement("G");
    EXPECT_FALSE(sound::xmlFlag(e, "a"));
    EXPECT_TRUE(sound::xmlFlag(e, "b"));
    EXPECT_TRUE(sound::xmlFlag(e, "c"));
    EXPECT_TRUE(sound::xmlFlag(e, "d"));
    EXPECT_FALSE(sound::xmlFlag(e, "missing"));
    EXPECT_EQ(sound::xmlAttribute(e, "missing"), "");
}

TEST_F(SoundToolsTest, ListsReadTopLevelEntriesOnly) {
    folder_.write("media/sound/wrapped.xml",
                  R"(<root><FMOD_PROJECT_AND_PATH project_name="sfx" pc_project_path="level1/audio"/></root>)");
    std::string wrapped = "sound/wrapped.xml";
    // The entry sits inside a root element, so the reader passes over it. The name is still
    // rewritten in place, as the next check shows.
    EXPECT_TRUE(xml_.getFMODProjcetPathAndNameFromXML(wrapped).empty());
    EXPECT_EQ(wrapped, "media:/sound/wrapped.xml");
    folder_.write("media/sound/list.xml", R"(<FMOD_PROJECT_AND_PATH project_name="sfx"/>
<FMOD_PRELOADING_GROUP group_name="sfx/hud" use_events="true"/>
<FMOD_PRELOADING_GROUP group_name="sfx/hud" use_events="false" use_am="yes"/>
<OTHER/>)");
    std::string list = "sound/list.xml";
    const sound::FMOD_ProjectAndPreloadGroups read = xml_.getFMODProjectAndPreloadingGroupsFromXML(list);
    // Both entries name the same group and the map holds one value for it. This reader ends with
    // false, while the groups-only reader below gives true for the same file.
    EXPECT_EQ(read.preload_groups_, (std::map<std::string, bool>{{"sfx/hud", false}}));
    EXPECT_EQ(read.projects_, (std::vector<FMODProjectPathAndName>{{"", "sfx"}})) << "an absent path reads \"\"";
    EXPECT_EQ(xml_.getPreloadingEventGroupsFromXML(list), (std::map<std::string, bool>{{"sfx/hud", true}}));
    // A missing file reads as an empty list, and loading it fails.
    std::string missing = "sound/none.xml";
    EXPECT_TRUE(xml_.getFMODProjcetPathAndNameFromXML(missing).empty());
    EXPECT_FALSE(xml_.loadFMODProjcetFromXML(missing, true, false, false));
}

TEST_F(SoundToolsTest, TheDefaultListNestedTooDeepIsRefusedLikeAnyOtherList) {
    // Far deeper than the XML library's recursion can follow on a thread's stack.
    std::string deep = R"(<FMOD_PROJECT_AND_PATH project_name="sfx" pc_project_path="a"/>)";
    for (int i = 0; i < 100000; ++i) deep += "<FMOD_PRELOADING_GROUP>";
    folder_.write("media/sound/fmod_projects.xml", deep);
    // Refreshes the cached text after the file was replaced, so the deep list is what the reader
    // gets.
    tools().reloadDefaultProjectXML();
    LogCapture log;
    std::string list = "sound/fmod_projects.xml";
    ASSERT_EQ(tools().getDefaultProjectXMLPathAndFilename(), "media:/" + list) << "the list read from its cached text";
    EXPECT_TRUE(xml_.getFMODProjcetPathAndNameFromXML(list).empty());
    EXPECT_TRUE(log.has({"fmod_projects.xml", "nested deeper than"}));
}

TEST_F(SoundToolsTest, LoadingAListTwiceFailsAndReloadLoadsAgain) {
    ASSERT_TRUE(tools().init(false));
    folder_.write("media/sound/level.xml", R"(<FMOD_PROJECT_AND_PATH project_name="sfx" pc_project_path="level1/audio"/>
<FMOD_PRELOADING_GROUP group_name="sfx/hud" use_jbx="true"/>)");
    std::string list = "sound/level.xml";
    EXPECT_TRUE(xml_.loadFMODProjcetFromXML(list, true, false, false));
    // The project is already loaded, so this call returns false. The next one, with the last flag
    // set, also returns false although it has loaded the project again; the count of 1 shows the
    // result.
    EXPECT_FALSE(xml_.loadFMODProjcetFromXML(list, false, false, false));
    EXPECT_FALSE(xml_.loadFMODProjcetFromXML(list, false, false, true));
    EXPECT_EQ(tools().getCurrentlyLoadedFmodProjects().size(), 1u) << "released and loaded once more";
    EXPECT_EQ(tools().getFMODProjectsForReload().size(), 1u);
    EXPECT_TRUE(xml_.preloadFMODEventGroupFromXML(list));
    EXPECT_TRUE(xml_.unloadFMODEventGroupFromXML(list));
    EXPECT_TRUE(xml_.releaseFMODProjectFromXML(list, true));
    EXPECT_TRUE(tools().getCurrentlyLoadedFmodProjects().empty());
    // A list with a preloading group but no project gives the loader nothing to load, which counts
    // as failure.
    folder_.write("media/sound/empty.xml", R"(<FMOD_PRELOADING_GROUP group_name="sfx/hud" use_jbx="true"/>)");
    std::string empty = "sound/empty.xml";
    EXPECT_FALSE(xml_.loadFMODProjcetFromXML(empty, true, false, false));
}

TEST_F(SoundToolsTest, SavingRewritesTheProjectEntriesOfTheDocument) {
    folder_.write("media/sound/fmod_projects.xml", R"(<FMOD_PROJECT_AND_PATH project_name="old1" pc_project_path="a"/>
<FMOD_PRELOADING_GROUP group_name="sfx/hud"/>
<FMOD_PROJECT_AND_PATH project_name="old2" pc_project_path="b"/>)");
    // The cached text of the default list is stale: it counts one entry, the file two.
    tools().getDefaultProjectXML();
    // The cached text was taken while the file had two project entries, and now it has three. A
    // save that worked from the cache would miscount the entries to replace.
    folder_.write("media/sound/fmod_projects.xml", R"(<FMOD_PROJECT_AND_PATH project_name="old1" pc_project_path="a"/>
<FMOD_PRELOADING_GROUP group_name="sfx/hud"/>
<FMOD_PROJECT_AND_PATH project_name="old2" pc_project_path="b"/>
<FMOD_PROJECT_AND_PATH project_name="old3" pc_project_path="c"/>)");
    // Only the first project may reach the file; editor_only.fev is left out. Its pc_fsb path also
    // yields the xbox_fsb path checked below.
    std::vector<FMODProjectPathAndName> projects{{"media:/sound/pc_fsb/", "sfx.fev"}, {"x", "editor_only.fev"}};
    std::string list = "sound/fmod_projects.xml";
    ASSERT_TRUE(xml_.saveCurrentlyLoadedFMODProjectsToXML(list, projects));
    TiXmlDocument doc;
    doc.Parse(folder_.read("media/sound/fmod_projects.xml").c_str());
    int entries = 0;
    for (const TiXmlElement* e = doc.FirstChildElement("FMOD_PROJECT_AND_PATH"); e;
         e = e->NextSiblingElement("FMOD_PROJECT_AND_PATH")) {
        ++entries;
        EXPECT_EQ(sound::xmlAttribute(e, "project_name"), "sfx.fev");
        EXPECT_EQ(sound::xmlAttribute(e, "xbox_projec_path"), "media:/sound/xbox_fsb/");
    }
    // Three old project entries have become one, and the preloading group that stood between them
    // is still there.
    EXPECT_EQ(entries, 1);
    EXPECT_NE(doc.FirstChildElement("FMOD_PRELOADING_GROUP"), nullptr);
    std::string fresh = "sound/fresh.xml";
    std::vector<FMODProjectPathAndName> none;
    // With no projects and no file there is nothing to write, so the save fails; given projects,
    // the same name creates the file.
    EXPECT_FALSE(xml_.saveCurrentlyLoadedFMODProjectsToXML(fresh, none));
    ASSERT_TRUE(xml_.saveCurrentlyLoadedFMODProjectsToXML(fresh, projects));
    EXPECT_NE(folder_.read("media/sound/fresh.xml").find("sfx.fev"), std::string::npos);
}
}  // namespace
