// Virtual events, streamed wave banks and what a first instance costs, seen through the sound tools.
#include "SoundToolsFixture.h"

using audiotest::SoundToolsTest;
using sound::FMODSoundTools;

namespace {
// The bank is marked as streamed, and that is what the mode, wave bank type and definition checks
// further down depend on.
const char* kStreamProject = R"(<soundproject name="stream">
  <bank name="stream" stream="true"/>
  <group name="music"><event name="track" sound="tone" loop="true"/></group>
</soundproject>)";
}  // namespace

// Walks one event through every answer: a null handle is not virtual, an event without channels
// is, a playing one is not, and a freed handle is not.
TEST_F(SoundToolsTest, AnEventIsVirtualWhenAllItsChannelsAre) {
    start();
    EXPECT_FALSE(tools().getFMODEventIsVirtual(nullptr));
    FMOD::EventGroup* hud = tools().getSingleEventGroup("sfx/hud", false, "t");
    FMOD::Event* tone = tools().getSingleEvent(hud, "tone", FMOD_EVENT_DEFAULT, "t");
    ASSERT_NE(tone, nullptr);
    EXPECT_TRUE(tools().getFMODEventIsVirtual(tone)) << "an event with no channel playing has none that is heard";
    tone->start();
    EXPECT_FALSE(tools().getFMODEventIsVirtual(tone));

    FMOD_ADVANCEDSETTINGS settings{};
    // FMOD requires cbsize to be filled in before the structure is passed. The current settings
    // are read first so that changing one field leaves the others as they were.
    settings.cbsize = sizeof(settings);
    tools().getSystem()->getAdvancedSettings(&settings);
    settings.vol0virtualvol = 0.25f;
    ASSERT_EQ(tools().getSystem()->setAdvancedSettings(&settings), FMOD_OK);
    // 0.2 lies below the threshold of 0.25 set above, so the channel turns virtual although its
    // volume is not zero.
    tone->setVolume(0.2f);
    EXPECT_TRUE(tools().getFMODEventIsVirtual(tone));
    EXPECT_EQ(audiotest::rms(mix(50), 0), 0.0) << "a virtual event is not heard";

    hud->freeEventData(tone);
    EXPECT_FALSE(tools().getFMODEventIsVirtual(tone)) << "a freed handle has no channels to read";
}

TEST_F(SoundToolsTest, AStreamedEventResolvedByItsGroupGetsANonBlockingInstance) {
    writeProject("level1/audio", "stream", kStreamProject);
    start();
    std::string path = "level1/audio", name = "stream";
    ASSERT_EQ(tools().loadFMODEventProject(path, name, true), FMOD_OK);
    // Group paths begin with the project name from the XML, not with the folder that the project
    // was loaded from.
    FMOD::EventGroup* music = tools().getSingleEventGroup("stream/music", false, "t");
    EXPECT_EQ(tools().getFMODEventMode(music, "track"), FMOD_EVENT_NONBLOCKING);
    EXPECT_EQ(tools().getWavebankTypeByEventName("stream/music", "track", FMOD_EVENT_DEFAULT), 0);
    sound::FMOD_EventDefinition def;
    tools().getFMODEventDefinitionByGroupHandle(def, music, "track", false, "music");
    EXPECT_EQ(def.streamed_, 1u);
    EXPECT_TRUE(FMODSoundTools::isValidEvent(def.event_));
}

TEST_F(SoundToolsTest, AFirstInstanceIsListedWithWhatItCostsThePool) {
    start();
    // Clearing the list first keeps entries from earlier fetches out of the counts below.
    tools().deleteEventMemoryUsage();
    FMOD::EventGroup* hud = tools().getSingleEventGroup("sfx/hud", false, "t");
    tools().getSingleEvent(hud, "tone", FMOD_EVENT_INFOONLY, "info");
    EXPECT_TRUE(tools().getEventMemoryUsage().empty()) << "an information-only fetch costs nothing";
    FMOD::Event* first = tools().getSingleEvent(hud, "tone", FMOD_EVENT_DEFAULT, "first");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(tools().getEventMemoryUsage().size(), 1u);
    // The last argument of getSingleEvent() ends up in the entry, so a cost can be traced to the
    // caller that caused it.
    EXPECT_NE(tools().getEventMemoryUsage()[0].find("first"), std::string::npos);
    // Releasing gives the instance's slot back, so the next fetch reuses it and adds no entry.
    first->release();
    tools().getSingleEvent(hud, "tone", FMOD_EVENT_DEFAULT, "again");
    EXPECT_EQ(tools().getEventMemoryUsage().size(), 1u) << "a slot used again costs nothing more";
}
