/*
 * Drives an AudioEngine with a small sound project and checks the name lists it returns and the
 * text it draws on screen. The fixture sets up the engine without starting it, and startAndLoad
 * then runs init and loads the project into the shared FMODSoundTools singleton. Key presses reach
 * the engine through an action query that reads pressed_, and drawn text comes back through the
 * recording draw object, so frame ties one set of presses to the texts of that frame. The listing
 * calls append to the caller's vector, which several tests rely on.
 */
#include <set>

#include "Audio/AudioEngine.h"
#include "RecordingDraw.h"
#include "SoundToolsFixture.h"

namespace {
// P/G holds an event, P/G/S none, P/G/S/T one; a second project Q lists after it.
const char* const kListedProject = R"(<soundproject name="P">
  <bank name="P"/>
  <category name="sfx"><category name="weapons"/></category>
  <reverb name="cave"/>
  <reverb name="hall"/>
  <group name="G">
    <event name="g1" sound="tone"/>
    <event name="g2" sound="tone"/>
    <group name="S">
      <group name="T"><event name="t1" sound="tone"/></group>
    </group>
  </group>
  <group name="E"/>
</soundproject>)";

using audiotest::RecordingDraw;

// The engine holds a pointer to draw_ and a callback that captures the fixture, so both must
// outlive engine_. TearDown resets it early, and the member order, with engine_ last, gives the
// same result.
class AudioListingsTest : public audiotest::SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        // Dropping the singleton before the engine is made keeps a volume or mute state set
        // earlier out of this test.
        sound::FMODSoundTools::deleteInstance();
        writeProject("listed", "P", kListedProject);
        engine_ = std::make_unique<AudioEngine>();
        engine_->setDebugDraw(&draw_);
        engine_->setActionQuery([this](const std::string& action, bool consume) {
            EXPECT_TRUE(consume);
            // erase returns 1 for a pressed action and 0 otherwise, so a press answers true once
            // and is then used up, as the consume flag demands.
            return pressed_.erase(action) != 0;
        });
    }
    void TearDown() override {
        // The engine goes first, while the sound tools and folder of the base fixture still exist.
        engine_.reset();
        SoundToolsTest::TearDown();
    }
    // A failed ASSERT here returns from this helper and not from the calling test, whose later
    // checks would then fail as well.
    void startAndLoad() {
        ASSERT_TRUE(engine_->init());
        std::string path = "listed", name = "P";
        ASSERT_EQ(sound::FMODSoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    }
    // One frame with the given actions pressed; the texts drawn in it.
    std::vector<RecordingDraw::Text> frame(std::set<std::string> actions) {
        // Replacing the set drops any press the engine did not ask about in the frame before.
        pressed_ = std::move(actions);
        draw_.texts.clear();
        engine_->FrameMove(nullptr, 20.0f);
        return draw_.texts;
    }
    int level() { return sound::FMODSoundTools::instance().getMasterVolume(); }

    RecordingDraw draw_;
    std::set<std::string> pressed_;
    std::unique_ptr<AudioEngine> engine_;
};

TEST_F(AudioListingsTest, GroupPathsListOnlyGroupsWithEventsDepthFirst) {
    // The entry put in beforehand shows that the call appends and leaves existing names alone,
    // both before init and after loading.
    std::vector<std::string> names{"kept"};
    engine_->getSoundGroupNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"kept"}) << "nothing without the library";
    startAndLoad();
    engine_->getSoundGroupNames(names);
    // P/G/S has no event of its own and is left out, yet the walk still goes down into it and
    // finds P/G/S/T. The empty group E is left out too.
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "P/G", "P/G/S/T"}));
}

TEST_F(AudioListingsTest, EventCategoryAndReverbNames) {
    startAndLoad();
    std::vector<std::string> events;
    engine_->getSoundEventNames(events, "P/G");
    // A group path that does not exist adds nothing, so the two events of P/G remain the whole
    // list.
    engine_->getSoundEventNames(events, "P/none");
    EXPECT_EQ(events, (std::vector<std::string>{"g1", "g2"}));
    std::vector<std::string> categories;
    engine_->getCategoryNames(categories);
    // The root "master" is listed although the project does not declare it. Nested categories
    // follow their parent with the full path joined by slashes.
    EXPECT_EQ(categories, (std::vector<std::string>{"master", "master/sfx", "master/sfx/weapons"}));
    std::vector<std::string> reverbs;
    engine_->getReverbEventNames(reverbs);
    EXPECT_EQ(reverbs, (std::vector<std::string>{"cave", "hall"}));
}

TEST_F(AudioListingsTest, ABanksSoundsAreListedAndABankThatCannotOpenListsNothing) {
    startAndLoad();
    platform::fmod::SoundBankBuilder bank;
    bank.add("one", platform::fmod::encodeWav(audiotest::sine(300.0f, 0.05f, 48000), 1, 48000));
    bank.add("two", platform::fmod::encodeWav(audiotest::sine(300.0f, 0.05f, 48000), 1, 48000));
    // The bank is stored with the ending .soundbank but asked for below as .fsb, so the test also
    // covers the mapping between the two endings.
    bank.write(folder_ / "media/listed/two.soundbank");
    std::vector<std::string> names;
    engine_->getSoundBankContainingSoundNames(IO_MEDIA_PREFIX + "listed/two.fsb", names);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    folder_.write("media/listed/broken.soundbank", "not a bank");
    engine_->getSoundBankContainingSoundNames(IO_MEDIA_PREFIX + "listed/broken.fsb", names);
    // The list still holds the two names from the good bank, so a size of 2 means the broken one
    // added none.
    EXPECT_EQ(names.size(), 2u) << "the wait ends on the error state";
    EXPECT_TRUE(log_.has({"broken.fsb", "cannot be opened"}));
}

// The first press saves level 6 and sets 0; the second brings 6 back. Each text is drawn twice,
// first a shadow 2 pixels to the right with alpha 0.7, then the text itself, so index 1 is the
// readable one. The x position depends on the message: 570 for "Mute" and 540 for "Volume 6".
TEST_F(AudioListingsTest, MuteAtSixTwiceShowsMuteThenVolumeSix) {
    startAndLoad();
    sound::FMODSoundTools::instance().setMasterVolume(6);
    std::vector<RecordingDraw::Text> texts = frame({"MuteGame"});
    EXPECT_EQ(level(), 0);
    ASSERT_EQ(texts.size(), 2u) << "shadow, then text";
    EXPECT_EQ(texts[1].text, "Mute");
    EXPECT_EQ(texts[1].x, 640 - 70);
    EXPECT_EQ(texts[1].y, 360);
    EXPECT_EQ(texts[0].x, texts[1].x + 2);
    EXPECT_FLOAT_EQ(texts[0].colour.a, 0.7f);
    EXPECT_EQ(texts[1].size, 32);
    texts = frame({"MuteGame"});
    EXPECT_EQ(level(), 6);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].text, "Volume 6");
    EXPECT_EQ(texts[1].x, 640 - 100);
}

// The level runs 10, 10 (up), 0 (mute), 1 (up), 0 (mute), 1 (unmute), 1 (down and up). A volume
// key during mute counts from 0 and ends the mute, so the next MuteGame press mutes again instead
// of restoring 10.
TEST_F(AudioListingsTest, VolumeKeysClampCancelMuteAndTheDisplayLastsFiftyFrames) {
    startAndLoad();
    sound::FMODSoundTools::instance().setMasterVolume(10);
    frame({"VolumeUp"});
    EXPECT_EQ(level(), 10) << "kept at 10";
    frame({"MuteGame"});
    EXPECT_EQ(level(), 0);
    std::vector<RecordingDraw::Text> texts = frame({"VolumeUp"});
    EXPECT_EQ(level(), 1) << "0 + 1, the saved level is not restored";
    EXPECT_FALSE(sound::FMODSoundTools::instance().getMuteAudio());
    EXPECT_EQ(texts.back().text, "Volume 1");
    frame({"MuteGame"});
    EXPECT_EQ(level(), 0) << "mutes again, saving 1";
    frame({"MuteGame"});
    EXPECT_EQ(level(), 1);
    frame({"VolumeDown", "VolumeUp"});
    EXPECT_EQ(level(), 1) << "both in one frame";
    // The last key press restarted the display. The loop counts 49 more frames that draw without
    // any key, and the first empty one ends it, which makes 50.
    int shown = 1;  // the frame above drew
    while (!frame({}).empty()) ++shown;
    EXPECT_EQ(shown, 50);
}

TEST_F(AudioListingsTest, TheOverlayListsTheSwitchedOffManagers) {
    // The switches have to be on disk before startAndLoad, since the managers are set up from them
    // there.
    folder_.write("media/sound/fmod_projects.xml", R"(<SETTING use_am="false" use_pism="false" use_sevm="false"/>)");
    startAndLoad();
    // The action toggles the overlay, so it stays visible in later frames without a press until
    // the action comes again. Its lines have no shadow, so each text is one line, 20 pixels below
    // the one before: y is 40, 60 and 80.
    std::vector<RecordingDraw::Text> texts = frame({"showInactiveSM"});
    std::vector<std::string> lines;
    for (const auto& t : texts) {
        lines.push_back(t.text);
        EXPECT_EQ(t.x, 20);
        EXPECT_EQ(t.size, 16);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"SoundManagerAnnouncer INACTIVE!", "SoundEventVISManager INACTIVE!",
                                               "ParticleInstanceSoundManager INACTIVE!"}));
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].y, 40);
    EXPECT_EQ(texts[2].y, 80);
    // Editor mode adds a fourth line at the end, at y 100, without another key press.
    sound::FMODSoundTools::setIsEditor(true);
    texts = frame({});
    EXPECT_EQ(texts.back().text, "AUDIO EDITOR MODE!");
    EXPECT_EQ(texts.back().y, 100);
    EXPECT_TRUE(frame({"showInactiveSM"}).empty()) << "toggled off";
}
}  // namespace
