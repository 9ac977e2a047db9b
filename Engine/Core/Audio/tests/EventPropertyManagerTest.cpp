/*
 * Checks how the property manager reads custom values and presets from a settings file, applies
 * them to an event and answers lookups in its tables. The fixture writes the settings file before
 * each of its tests, but the manager knows nothing of it until init() is called. Presets need a
 * second step after that: createCustomProperties() builds those of one selector, and the category
 * lookups and the event then use them. The table checks at the end need neither file nor sound
 * system and so use a plain manager.
 */
#include "Audio/FMODEventPropertyManager.h"

#include "Audio/fmodex/FMOD_EventDefinition.h"
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::FMODEventPropertyManager;

// The two custom_prop entries at the top list the names that may hold a value, and the second gets
// none so that the default can be tested. Environment is a category without a block and
// SINGLE_HUMAN_TURRET_PLAYER a selector without one, which gives the tests their empty cases.
const char* const kPropertyFile = R"(custom_prop[0] = "HT_powerup_shot_min_rolloff"
custom_prop[1] = "listed_without_value"
HT_powerup_shot_min_rolloff = 12.5
prop_category[0] = "Vehicle"
prop_category[1] = "Turret"
prop_category[2] = "Environment"
prop_selector[0] = "SINGLE_HUMAN_VEHICLE_PLAYER"
prop_selector[1] = "SINGLE_HUMAN_TURRET_PLAYER"
SINGLE_HUMAN_VEHICLE_PLAYER
{
    Vehicle
    {
        custom_prop[0] = "FMOD_EVENTPROPERTY_VOLUME"
        custom_prop[1] = "FMOD_EVENTPROPERTY_3D_MINDISTANCE"
        custom_prop[2] = "FMOD_EVENTPROPERTY_NOT_A_PROPERTY"
        FMOD_EVENTPROPERTY_VOLUME = 0.5
        FMOD_EVENTPROPERTY_3D_MINDISTANCE = 7
    }
    Turret
    {
        custom_prop[0] = "FMOD_EVENTPROPERTY_PITCH"
    }
}
)";

class EventPropertyManagerTest : public SoundToolsTest {
protected:
    void SetUp() override {
        SoundToolsTest::SetUp();
        // Written after the base SetUp() and before any init(), so a test can still remove the
        // file to get the missing-file case.
        folder_.write("media/sound/custom_property_values.settings", kPropertyFile);
    }
    FMODEventPropertyManager manager_;
};

TEST_F(EventPropertyManagerTest, CustomValuesComeFromTheFileAndUnknownNamesAnswer54) {
    EXPECT_EQ(manager_.getCustomPropertyValue("HT_powerup_shot_min_rolloff"), 54.0f) << "nothing read yet";
    manager_.init();
    EXPECT_EQ(manager_.getCustomPropertyValue("HT_powerup_shot_min_rolloff"), 12.5f);
    // A listed name is known even without a value, so it answers 0 and not the 54 of an unknown
    // name.
    EXPECT_EQ(manager_.getCustomPropertyValue("listed_without_value"), 0.0f);
    EXPECT_EQ(manager_.getCustomPropertyValue("not_listed"), 54.0f);
    manager_.setCustomPropertyValue("not_listed", 3.0f);
    EXPECT_EQ(manager_.getCustomPropertyValue("not_listed"), 54.0f) << "setting does not add a name";
    // Being listed is enough for a set to take hold, although the file gave this name no value.
    manager_.setCustomPropertyValue("listed_without_value", 3.0f);
    EXPECT_EQ(manager_.getCustomPropertyValue("listed_without_value"), 3.0f);
    EXPECT_EQ(manager_.getCustomPropertyCategories(), (std::vector<std::string>{"Vehicle", "Turret", "Environment"}));
    EXPECT_EQ(manager_.getCustomPropertySelectors().size(), 2u);
}

TEST_F(EventPropertyManagerTest, SaveWritesCurrentValuesThatReadBack) {
    manager_.init();
    manager_.setCustomPropertyValue("HT_powerup_shot_min_rolloff", 2.25f);
    ASSERT_TRUE(manager_.save());
    // A second manager reads the file back, so the check covers the written text and not the first
    // manager's memory. 2.25 is exact in a float and can be compared for equality. The category
    // count shows that save() keeps the lists too.
    FMODEventPropertyManager again;
    again.init();
    EXPECT_EQ(again.getCustomPropertyValue("HT_powerup_shot_min_rolloff"), 2.25f);
    EXPECT_EQ(again.getCustomPropertyCategories().size(), 3u);
}

TEST_F(EventPropertyManagerTest, AMissingFileLeavesEveryValueUnknownAndEveryPresetEmpty) {
    std::filesystem::remove(folder_ / "media/sound/custom_property_values.settings");
    manager_.init();
    EXPECT_EQ(manager_.getCustomPropertyValue("HT_powerup_shot_min_rolloff"), 54.0f);
    manager_.createCustomProperties("SINGLE_HUMAN_VEHICLE_PLAYER");
    EXPECT_TRUE(manager_.getCustomPropertiesByCategoryName("Vehicle").empty());
}

TEST_F(EventPropertyManagerTest, PresetsFollowTheSelectorAndSkipUnknownPropertyNames) {
    manager_.init();
    manager_.createCustomProperties("SINGLE_HUMAN_VEHICLE_PLAYER");
    EXPECT_EQ(manager_.getCustomPropertySelector(), "SINGLE_HUMAN_VEHICLE_PLAYER");
    const FMODEventPropertyManager::PropertyPreset vehicle = manager_.getCustomPropertiesByCategoryName("Vehicle");
    // Two of the three names listed for Vehicle remain; the unknown one is dropped with a log
    // entry and does not spoil the others.
    EXPECT_EQ(vehicle, (FMODEventPropertyManager::PropertyPreset{{FMOD_EVENTPROPERTY_VOLUME, 0.5f},
                                                                 {FMOD_EVENTPROPERTY_3D_MINDISTANCE, 7.0f}}));
    EXPECT_TRUE(log_.has({"FMOD_EVENTPROPERTY_NOT_A_PROPERTY", "skipped"}));
    EXPECT_EQ(manager_.getCustomPropertiesByCategoryName("Turret"),
              (FMODEventPropertyManager::PropertyPreset{{FMOD_EVENTPROPERTY_PITCH, 0.0f}}))
        << "a listed property without a value is 0";
    EXPECT_TRUE(manager_.getCustomPropertiesByCategoryName("Environment").empty());
    EXPECT_TRUE(manager_.getCustomPropertiesByCategoryName("Unlisted").empty());
    // Choosing a selector replaces the presets of the one before: Vehicle was filled above and
    // must not keep its old values.
    manager_.createCustomProperties("SINGLE_HUMAN_TURRET_PLAYER");
    EXPECT_TRUE(manager_.getCustomPropertiesByCategoryName("Vehicle").empty()) << "a selector without a block";
}

TEST_F(EventPropertyManagerTest, AppliedVolumeIsScaledByTheEventsOwnVolume) {
    start();
    manager_.init();
    manager_.createCustomProperties("SINGLE_HUMAN_VEHICLE_PLAYER");
    sound::FMOD_EventDefinition def;
    tools().getFMODEventDefinition(def, "sfx/hud", "tone", false, "tag", "default", FMOD_EVENT_DEFAULT);
    ASSERT_NE(def.event_, nullptr);
    // The preset's volume is multiplied by this one, 0.5 x 0.8 = 0.4, while the minimum distance
    // of 7 is passed on unscaled.
    def.volume_ = 0.8f;
    manager_.setCustomPropertiesForFMODEvent("Vehicle", def.event_, true, def);
    float volume = 0.0f, min_distance = 0.0f;
    ASSERT_EQ(def.event_->getPropertyByIndex(FMOD_EVENTPROPERTY_VOLUME, &volume, true), FMOD_OK);
    ASSERT_EQ(def.event_->getPropertyByIndex(FMOD_EVENTPROPERTY_3D_MINDISTANCE, &min_distance, true), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 0.4f);
    EXPECT_FLOAT_EQ(min_distance, 7.0f);
}

TEST(EventPropertyTables, NamesRangesAndExternalParameters) {
    FMODEventPropertyManager manager;
    EXPECT_EQ(manager.getFMODEventProperties().size(), 50u);
    // The lookup returns 53 although the table has 50 entries, so the table's size is no upper
    // bound for a property index.
    EXPECT_EQ(manager.getFMODEventPropertyFromName("FMOD_EVENTPROPERTY_USER_BASE"), 53);
    EXPECT_EQ(manager.getFMODEventPropertyFromName("FMOD_EVENTPROPERTY_STEAL_PRIORITY"), 46);
    // An unknown name answers FMOD_EVENTPROPERTY_NAME, so the result alone does not tell it from a
    // lookup of that property.
    EXPECT_EQ(manager.getFMODEventPropertyFromName("nothing"), FMOD_EVENTPROPERTY_NAME);
    const FMOD_EVENT_PROPERTY pitch = FMOD_EVENTPROPERTY_PITCH;
    // Until createFMODEventPropertyMinMax() has run, the pitch gets the default range of 0 to 100.
    // Afterwards the name property still gets that default.
    EXPECT_EQ(manager.getFMODEventPropertyMinMax(pitch), std::make_pair(0.0f, 100.0f));
    manager.createFMODEventPropertyMinMax();
    EXPECT_EQ(manager.getFMODEventPropertyMinMax(pitch), std::make_pair(-4.0f, 4.0f));
    const FMOD_EVENT_PROPERTY name = FMOD_EVENTPROPERTY_NAME;
    EXPECT_EQ(manager.getFMODEventPropertyMinMax(name), std::make_pair(0.0f, 100.0f));
    const FMOD_EVENT_PROPERTY freq = FMOD_EVENTPROPERTY_3D_AUTO_DISTANCE_CENTER_FREQ;
    EXPECT_EQ(manager.getFMODEventPropertyMinMax(freq), std::make_pair(-10.0f, 22050.0f));

    EXPECT_EQ(manager.getExternalParameter("wind"), 0.0f);
    manager.setExternalParameter("wind", 0.25f);
    manager.setExternalParameter("wind", 0.75f);
    EXPECT_EQ(manager.getExternalParameter("wind"), 0.75f);
    // Values and definitions are kept apart: setting a value for "wind" creates no definition, so
    // the index is -1 and the names are empty.
    EXPECT_EQ(manager.getExternalParameterDefIndexByName("wind"), -1);
    EXPECT_EQ(manager.getExternalParameterDefNameByIndex(0), "");
    EXPECT_TRUE(manager.getExternalParameterDefFMODParameterNames("wind").empty());
}
}  // namespace
