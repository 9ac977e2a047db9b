#include "Core/Audio/AssetInstanceSoundManager.h"

#include "Core/Audio/AssetSoundElement.h"
#include "Core/FileIO/Settings.h"
#include "SoundToolsFixture.h"
#include "TestSupport/RunProgram.h"

namespace {
using audiotest::SoundToolsTest;
using sound::AssetInstanceSoundManager;

AssetDefinitionFileElementSounds element(AssetDefinitionSoundType type, const std::string& group,
                                         const std::string& event, const Point3D& at) {
    AssetDefinitionFileElementSounds e;
    e.sound_type_ = type;
    e.type_name_ = AssetInstanceSoundManager::getADFSoundTypeNameByID(type);
    e.group_ = group;
    e.event_name_ = event;
    e.position_ = at;
    return e;
}

bool playing(FMOD::Event* event) {
    if (!event || !sound::FMODSoundTools::isValidEvent(event)) return false;
    FMOD_EVENT_STATE state = 0;
    return event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
}

Point3D placed(FMOD::Event* event) {
    FMOD_VECTOR pos{};
    event->get3DAttributes(&pos, nullptr);
    return Point3D(pos.x, pos.y, pos.z);
}

class AssetInstanceSoundManagerTest : public SoundToolsTest {
protected:
    AssetInstanceSoundManager manager_;
};

TEST_F(AssetInstanceSoundManagerTest, IdsAndIndicesCountUpAndUnknownIndicesAreRefused) {
    EXPECT_EQ(manager_.createUniqueAssetInstanceID(), 0);
    EXPECT_EQ(manager_.createUniqueAssetInstanceID(), 1);
    AssetInstanceSoundManager::ElementList a, b;
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&a), 0);
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&b), 1);
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(nullptr), -1);
    EXPECT_EQ(manager_.getRegisteredListCount(), 2u);
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(0));
    EXPECT_FALSE(manager_.removeAssetInstanceSoundElementsByIndex(0));
    EXPECT_FALSE(manager_.removeAssetInstanceSoundElementsByIndex(7));
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&a), 2) << "an index is never handed out twice";
    manager_.replaceSoundElements(9, &a);
    EXPECT_EQ(manager_.getRegisteredListCount(), 2u);
    manager_.setExternalParameter("speed", 3.5f);
    EXPECT_EQ(manager_.getExternalParameter("speed"), 3.5f);
    EXPECT_EQ(manager_.getExternalParameter("none"), 0.0f);
}

TEST_F(AssetInstanceSoundManagerTest, AttachedSoundStartsFollowsItsPositionAndStopsOnRemoval) {
    start();
    AssetInstanceSoundManager::ElementList list{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(1, 2, 3))};
    const int32_t index = manager_.addAssetInstanceSoundElements(&list);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr) << "nothing plays before the frame";
    manager_.update(25.0f);
    FMOD::Event* event = list[0].event_definition_.event_;
    ASSERT_TRUE(playing(event));
    EXPECT_EQ(placed(event).x, 1.0f);
    EXPECT_EQ(placed(event).z, 3.0f);

    list[0].position_ = Point3D(-4, 0, 8);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, event) << "a playing attached sound is moved, not restarted";
    EXPECT_EQ(placed(event).x, -4.0f);
    EXPECT_EQ(placed(event).z, 8.0f);

    ASSERT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(index));
    EXPECT_FALSE(playing(event));
    EXPECT_EQ(list[0].event_definition_.event_, nullptr);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr) << "a removed list is not played again";
}

TEST_F(AssetInstanceSoundManagerTest, ReplacedListIsPlayedInsteadOfTheOld) {
    start();
    AssetInstanceSoundManager::ElementList old{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(1, 0, 0))};
    AssetInstanceSoundManager::ElementList fresh{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(2, 0, 0))};
    const int32_t index = manager_.addAssetInstanceSoundElements(&old);
    manager_.replaceSoundElements(index, &fresh);
    manager_.update(25.0f);
    EXPECT_EQ(old[0].event_definition_.event_, nullptr);
    ASSERT_TRUE(playing(fresh[0].event_definition_.event_));
    EXPECT_EQ(placed(fresh[0].event_definition_.event_).x, 2.0f);
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(index));
}

TEST_F(AssetInstanceSoundManagerTest, UnresolvableSoundsStaySilent) {
    start();
    AssetInstanceSoundManager::ElementList list{
        element(ASSET_ATTACHED_SOUND, "sfx/nowhere", "tone", Point3D()),
        element(ASSET_ATTACHED_SOUND, "sfx/hud", "missing", Point3D()),
        element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(NAN, 0, 0)),
    };
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(25.0f);
    for (const auto& e : list) EXPECT_EQ(e.event_definition_.event_, nullptr) << e.group_ << " " << e.event_name_;
}

TEST_F(AssetInstanceSoundManagerTest, NothingPlaysWithoutTheSoundLibrary) {
    AssetInstanceSoundManager::ElementList list{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D())};
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr);
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(0));
}

TEST_F(AssetInstanceSoundManagerTest, TouchSoundPlaysWhileContactsComeThenRunsOutItsStopTime) {
    start();
    AssetInstanceSoundManager::ElementList list{element(ON_TOUCH, "sfx/hud", "tone", Point3D())};
    list[0].stop_timer_ = 60.0f;
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr) << "no contact, no sound";

    list[0].play_request_ = true;
    list[0].remaining_time_ = list[0].stop_timer_;
    list[0].contact_point_ = Point3D(5, 0, 0);
    manager_.update(25.0f);
    FMOD::Event* event = list[0].event_definition_.event_;
    ASSERT_TRUE(playing(event));
    EXPECT_EQ(placed(event).x, 5.0f);
    EXPECT_FALSE(list[0].play_request_) << "each request is served once";

    manager_.update(25.0f);
    manager_.update(25.0f);
    EXPECT_TRUE(playing(event)) << "50 of 60 ms gone";
    manager_.update(25.0f);
    EXPECT_FALSE(playing(event));
    EXPECT_EQ(list[0].event_definition_.event_, nullptr);
}

TEST_F(AssetInstanceSoundManagerTest, RemovalStopsSubSoundEntries) {
    start();
    AssetInstanceSoundManager::ElementList list{element(SUB_SOUND_ELEMENT, "sfx/hud", "tone", Point3D())};
    FMOD::EventGroup* hud = tools().getSingleEventGroup("sfx/hud", false, "t");
    FMOD::Event* sub = tools().getSingleEvent(hud, "tone", 0, "t");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->start(), FMOD_OK);
    list[0].sub_elements_[0].event_definition_.event_ = sub;
    list[0].sub_elements_[0].play_request_ = true;
    const int32_t index = manager_.addAssetInstanceSoundElements(&list);
    ASSERT_TRUE(playing(sub));
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(index));
    EXPECT_FALSE(playing(sub));
    EXPECT_FALSE(list[0].sub_elements_[0].play_request_);
}
}  // namespace

namespace {
// The tuning values are process-wide: each test that changes them puts the defaults back.
struct TuningRestorer {
    ~TuningRestorer() {
        sound::AssetInstanceSoundManager::tuning() = sound::AssetInstanceSoundManager::Tuning{};
        sound::AssetInstanceSoundManager::loadRequest() = 0;
        sound::AssetInstanceSoundManager::saveRequest() = 0;
    }
};

TEST_F(AssetInstanceSoundManagerTest, TheTuningValuesLoadAndSaveOnlyWhenAToolAsks) {
    TuningRestorer restore;
    start();
    folder_.write("media/sound/aism.settings", "default_DF_on_touch = 0.5\nuse_every_actor = 1\nkept_key = 7\n");
    manager_.update(16.0f);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_TOUCH), 0.2f) << "nothing asked yet";
    AssetInstanceSoundManager::loadRequest() = 1;
    manager_.update(16.0f);
    EXPECT_EQ(AssetInstanceSoundManager::loadRequest(), 0);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_TOUCH), 0.5f);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_START_TOUCH), 4.0f) << "missing keys stay";
    EXPECT_TRUE(manager_.getUseEveryActor());
    AssetInstanceSoundManager::tuning().default_df_on_break = 6.0f;
    AssetInstanceSoundManager::saveRequest() = 1;
    manager_.update(16.0f);
    Settings saved;
    ASSERT_TRUE(saved.loadFromString(readAll(folder_ / "media/sound/aism.settings")));
    float breakForce = 0.0f;
    int kept = 0;
    EXPECT_TRUE(saved.get("default_DF_on_break", breakForce));
    EXPECT_FLOAT_EQ(breakForce, 6.0f);
    EXPECT_TRUE(saved.get("kept_key", kept)) << "keys that are not tuning values survive";
    EXPECT_EQ(kept, 7);
    std::filesystem::remove(folder_ / "media/sound/aism.settings");
    AssetInstanceSoundManager::saveRequest() = 1;
    manager_.update(16.0f);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "media/sound/aism.settings")) << "no file, no save";
}
}  // namespace
