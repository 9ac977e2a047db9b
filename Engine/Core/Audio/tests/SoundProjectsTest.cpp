/*
 * Takes the sound tools through loading, releasing and reloading projects, group lookups, the
 * lists of failures, the file callbacks and the memory share. The fixture puts one project, sfx,
 * under level1/audio, and start() runs init() and loads it. Loaded projects are kept as pairs of
 * path and name; a release moves the pair to a reload list, and reloadFreedFMODProjects() empties
 * that list by loading them again. Several calls rewrite the strings passed to them, so the tests
 * use fresh variables where the original spelling matters.
 */
#include "FileIO/Settings.h"
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::FMODProjectPathAndName;

TEST_F(SoundToolsTest, AProjectLoadsFromItsMediaFolderOnce) {
    std::string path = "level1/audio", name = "sfx";
    // Without init() there is no event system, and the tools answer with their own code instead of
    // an FMOD error.
    EXPECT_EQ(tools().loadFMODEventProject(path, name, true), sound::FMOD_NOT_RUNNING);
    ASSERT_TRUE(tools().init(false));
    ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
    // Both arguments are normalised in place: the path gains the media prefix and a closing slash,
    // the name gains .fev, although the fixture's file on disk ends in .soundproject.
    EXPECT_EQ(path, "media:/level1/audio/");
    EXPECT_EQ(name, "sfx.fev");
    // Fresh strings in the short spelling show that the duplicate is found after normalising.
    std::string again = "level1/audio", againName = "sfx";
    EXPECT_EQ(tools().loadFMODEventProject(again, againName, true), FMOD_ERR_EVENT_ALREADY_LOADED);
    EXPECT_EQ(log_.count("does not load"), 0u) << "a project loaded already is no failure";
    ASSERT_EQ(tools().getCurrentlyLoadedFmodProjects(),
              (std::vector<FMODProjectPathAndName>{{"media:/level1/audio/", "sfx.fev"}}));
    std::string missing = "nowhere", missingName = "x";
    EXPECT_NE(tools().loadFMODEventProject(missing, missingName, true), FMOD_OK);
    EXPECT_EQ(log_.count("the sound project media:/nowhere/x.fev does not load"), 1u);
    EXPECT_EQ(tools().getCurrentlyLoadedFmodProjects().size(), 1u);
}

// The name sfx is the beginning of sfx_extra, so a release that matched by prefix or substring
// would take the wrong project or both.
TEST_F(SoundToolsTest, ReleasesMatchProjectNamesExactly) {
    // The same project under another name: its own name and bank's name change.
    std::string extraProject = audiotest::kSfxProject;
    // The searched text is 10 characters long with its quotes. A replaced name no longer matches
    // because the closing quote has moved, so the second pass finds the bank; the category called
    // sfx comes third and stays.
    for (int i = 0; i < 2; ++i) extraProject.replace(extraProject.find("name=\"sfx\""), 10, "name=\"sfx_extra\"");
    writeProject("level1/audio", "sfx_extra", extraProject);
    start();
    std::string path = "level1/audio", extra = "sfx_extra";
    ASSERT_EQ(tools().loadFMODEventProject(path, extra, true), FMOD_OK);
    std::string name = "sfx.fev";
    ASSERT_EQ(tools().releaseFMODEventProject(name), FMOD_OK);
    // The release takes the extension off the caller's string, the reverse of what loading does.
    EXPECT_EQ(name, "sfx");
    EXPECT_EQ(tools().getCurrentlyLoadedFmodProjects(),
              (std::vector<FMODProjectPathAndName>{{"media:/level1/audio/", "sfx_extra.fev"}}));
    EXPECT_EQ(tools().getFMODProjectsForReload(),
              (std::vector<FMODProjectPathAndName>{{"media:/level1/audio/", "sfx.fev"}}));
    std::string unknown = "nothing";
    EXPECT_EQ(tools().releaseFMODEventProject(unknown), FMOD_ERR_EVENT_NOTFOUND);
}

TEST_F(SoundToolsTest, ReleasingAllAndReloadingGivesTheSameProjectsAndKeepsTheEditorFlag) {
    start();
    EXPECT_EQ(tools().releaseAllFMODEventProjects(), FMOD_OK);
    EXPECT_FALSE(sound::FMODSoundTools::getIsEditor());
    EXPECT_TRUE(tools().getCurrentlyLoadedFmodProjects().empty());
    tools().reloadFreedFMODProjects();
    EXPECT_TRUE(tools().getFMODProjectsForReload().empty());
    EXPECT_EQ(tools().getCurrentlyLoadedFmodProjects(),
              (std::vector<FMODProjectPathAndName>{{"media:/level1/audio/", "sfx.fev"}}));
    // The list of names could be right without usable data, so a group is looked up as well.
    EXPECT_NE(tools().getSingleEventGroup("sfx/hud", false, "test"), nullptr);
}

TEST_F(SoundToolsTest, GroupLookupsUseTheCacheAndRecordFailuresOnce) {
    // Written before start(), because init() is what reads the settings.
    folder_.write("media/sound/fmod.settings", "cache_event_groups = true\n");
    start();
    // Held by reference, so the last check of this test sees the same map after the release.
    const auto& cache = tools().getCachedFMODEventGroups();
    EXPECT_EQ(cache.count("sfx/hud"), 1u);
    EXPECT_EQ(cache.count("sfx/weapons"), 0u) << "a group without events of its own is not cached";
    EXPECT_EQ(cache.count("sfx/weapons/guns"), 1u);
    FMOD::EventGroup* guns = tools().getSingleEventGroup("sfx/weapons/guns", false, "test");
    EXPECT_EQ(guns, cache.at("sfx/weapons/guns"));
    // The flag decides whether the project name leads the path.
    EXPECT_EQ(tools().getGroupName(guns, true), "sfx/weapons/guns");
    EXPECT_EQ(tools().getGroupName(guns, false), "weapons/guns");
    // NONE and the empty name mean that no group is wanted: they give null and leave no entry in
    // the failure list.
    EXPECT_EQ(tools().getSingleEventGroup("NONE", false, "test"), nullptr);
    EXPECT_EQ(tools().getSingleEventGroup("", false, "test"), nullptr);
    EXPECT_TRUE(tools().getTempVector().empty());
    const std::string tag = "sound::FMODSoundTools::getFMODEventDefinition";
    EXPECT_EQ(tools().getSingleEventGroup("sfx/nothing", false, tag), nullptr);
    // The repeated lookup fails the same way and produces an equal text, which isn't stored again.
    EXPECT_EQ(tools().getSingleEventGroup("sfx/nothing", false, tag), nullptr);
    ASSERT_EQ(tools().getTempVector().size(), 1u);
    EXPECT_EQ(tools().getTempVector()[0], "group: sfx/nothing event: not defined file: " + tag +
                                              " cause: getSingleEventGroup() - [" +
                                              std::to_string(FMOD_ERR_EVENT_NOTFOUND) + "]");
    std::vector<std::string> names;
    tools().getSoundGroupNames(names, "sfx");
    // Parents come before their children, in project order. The group sfx/weapons is listed here
    // although the cache leaves it out.
    EXPECT_EQ(names, (std::vector<std::string>{"sfx/hud", "sfx/weapons", "sfx/weapons/guns", "sfx/music"}));
    std::string name = "sfx";
    tools().releaseFMODEventProject(name);
    EXPECT_TRUE(cache.empty());
}

TEST_F(SoundToolsTest, FreeingAGroupMakesItsEventsStale) {
    start();
    FMOD::Event* tone = nullptr;
    ASSERT_EQ(tools().getEventSystem()->getEvent("sfx/hud/tone", FMOD_EVENT_DEFAULT, &tone), FMOD_OK);
    EXPECT_EQ(tools().freeSoundGroup("sfx/hud", true), FMOD_OK);
    bool mute = false;
    // The pointer was obtained before the group was freed. FMOD answers with an error for such a
    // handle, so holders have to fetch the event again.
    EXPECT_EQ(tone->getMute(&mute), FMOD_ERR_INVALID_HANDLE);
    EXPECT_NE(tools().freeSoundGroup("sfx/none", true), FMOD_OK);
    EXPECT_EQ(tools().getNumEvents("sfx/weapons/guns"), 1);
    // A freed group isn't lost: its data can be loaded again by name.
    EXPECT_EQ(tools().loadEventDataByGroupName("sfx/hud", FMOD_EVENT_RESOURCE_STREAMS_AND_SAMPLES, 0), FMOD_OK);
    EXPECT_EQ(tools().loadSampleData("sfx/weapons", true, false), FMOD_OK);
    EXPECT_EQ(tools().loadSampleData("sfx/weapons", true, true), FMOD_OK);
    tools().releaseFMODEventSystem();
    EXPECT_EQ(tools().freeSoundGroup("sfx/hud", true), sound::FMOD_NOT_RUNNING);
}

// The count is 3 but key 1 is absent. The gap is left out and reading goes on to key 2, so the
// list has two names. The first call, made before the file exists, gives an empty list and doesn't
// stop a later call from reading it.
TEST_F(SoundToolsTest, TheUnloadListSkipsEmptyEntries) {
    EXPECT_TRUE(tools().getUnloadEventGroups().empty());
    folder_.write("media/sound/unload_sound_groups.txt", "num_entries = 3\n0 = \"sfx/hud\"\n2 = \"sfx/music\"\n");
    EXPECT_EQ(tools().getUnloadEventGroups(), (std::vector<std::string>{"sfx/hud", "sfx/music"}));
}

// Four calls leave three entries, since the first two build the same text.
TEST_F(SoundToolsTest, InvalidEventsAreASetWrittenUnderUserData) {
    tools().addEntryToTempVector("zod/hud", "missing", "tag", "getEvent()", 74);
    tools().addEntryToTempVector("zod/hud", "missing", "tag", "getEvent()", 74);
    tools().addEntryToTempVector("zod/hud", "other", "tag", "getEvent()", 74);
    tools().addEntryToTempVector("zod/hud", "third", "tag", "getEvent()", 74);
    ASSERT_EQ(tools().getTempVector().size(), 3u);
    EXPECT_EQ(tools().getTempVector()[0], "group: zod/hud event: missing file: tag cause: getEvent() - [74]");
    sound::FMODSoundTools::setIsEditor(true);
    // With the editor flag set, failures aren't collected, so the size stays 3, while memory usage
    // still is.
    tools().addEntryToTempVector("zod/hud", "editor", "tag", "getEvent()", 74);
    tools().addEntryToEventMemoryUsage("zod/hud", "big", "tag", -3);
    EXPECT_EQ(tools().getTempVector().size(), 3u);
    ASSERT_EQ(tools().getEventMemoryUsage().size(), 1u);
    EXPECT_EQ(tools().getEventMemoryUsage()[0], "group: zod/hud event: big file: tag memory: -3");
    ASSERT_TRUE(tools().writeInvalidEventsFile());
    ASSERT_TRUE(tools().writeDetailedEventMemoryUsage());
    Settings written;
    ASSERT_TRUE(written.load(IO_USERDATA_PREFIX + "sound/invalid_events.file"));
    // Keys count from 0, so key 2 is the third entry.
    EXPECT_EQ(written.getString("2", ""), "group: zod/hud event: third file: tag cause: getEvent() - [74]");
    EXPECT_FALSE(folder_.exists("media/sound/invalid_events.file"));
    EXPECT_TRUE(folder_.exists("userdata/sound/detailed_memory_usage.file"));
}

TEST_F(SoundToolsTest, FileCallbacksStayInsideTheStorageFolders) {
    unsigned int size = 0;
    void* handle = nullptr;
    // Starts as a non-null value so that the check below proves the callback cleared it.
    void* user = reinterpret_cast<void*>(1);
    const std::string outside = folder_ / "media/level1/audio/sfx.soundbank";
    // This file exists on disk, but the name is a plain path without a storage prefix and is
    // therefore refused.
    EXPECT_EQ(sound::fmodFileOpenIOEngineCallback(outside.c_str(), 0, &size, &handle, &user), FMOD_ERR_FILE_NOTFOUND);
    // The prefix is right here, but the parent step would lead out of the media folder.
    EXPECT_EQ(sound::fmodFileOpenIOEngineCallback("media:/../secret", 0, &size, &handle, &user),
              FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(sound::fmodFileOpenIOEngineCallback("media:/missing.soundbank", 0, &size, &handle, &user),
              FMOD_ERR_FILE_NOTFOUND);
    ASSERT_EQ(sound::fmodFileOpenIOEngineCallback("media:/level1/audio/sfx.soundbank", 0, &size, &handle, &user),
              FMOD_OK);
    EXPECT_EQ(size, std::filesystem::file_size(outside));
    EXPECT_EQ(user, nullptr);
    char magic[4] = {};
    unsigned int got = 0;
    EXPECT_EQ(sound::fmodFileReadIOEngineCallback(handle, magic, 4, &got, nullptr), FMOD_OK);
    EXPECT_EQ(std::string(magic, 4), "TSBK");
    // The seek counts from the start of the file, not from the 4 bytes already read.
    EXPECT_EQ(sound::fmodFileSeekIOEngineCallback(handle, 1, nullptr), FMOD_OK);
    EXPECT_EQ(sound::fmodFileReadIOEngineCallback(handle, magic, 4, &got, nullptr), FMOD_OK);
    EXPECT_EQ(std::string(magic, 3), "SBK");
    std::vector<char> rest(size);
    EXPECT_EQ(sound::fmodFileReadIOEngineCallback(handle, rest.data(), size, &got, nullptr), FMOD_OK);
    // Seeking to 1 and reading 4 leaves the position at 5, so a request for size bytes gets size -
    // 5 and still returns FMOD_OK.
    EXPECT_EQ(got, size - 5) << "a read at the end gives what is left";
    EXPECT_EQ(sound::fmodFileCloseIOEngineCallback(handle, nullptr), FMOD_OK);
    EXPECT_EQ(sound::fmodFileCloseIOEngineCallback(nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound::fmodFileReadIOEngineCallback(nullptr, magic, 4, &got, nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound::fmodFileSeekIOEngineCallback(nullptr, 0, nullptr), FMOD_ERR_INVALID_PARAM);
}

// The share is a percentage cut off after two decimals. With a budget of 1000000, 123456 bytes
// give floor(1234.56) = 1234 and so 12.34.
TEST_F(SoundToolsTest, MemoryShareIsRoundedDownToHundredths) {
    tools().setAudioMemSize(1000000);
    start();
    int current = 0;
    FMOD_Memory_GetStats(&current, nullptr);
    ASSERT_GT(current, 0);
    const float expected = static_cast<float>(std::floor(current * 10000.0 / 1000000) * 0.01);
    EXPECT_FLOAT_EQ(tools().checkSoundMemory(), expected);
    EXPECT_EQ(tools().getMaxAllocedSoundMemory(), current);
    EXPECT_EQ(tools().getCurrentlyAllocedSoundMemory(), current);
}
}  // namespace
