/*
 * Drives a sound manager through registered lists of sound elements and checks what FMOD then
 * plays. The manager works on the caller's own list: a test changes an element, calls update()
 * with the frame time in milliseconds, and reads the event pointer, position and remaining time
 * back from that element. Attached sounds play from the first update, touch sounds after a contact
 * is written into the element, and sub sounds from records kept per toucher. The tuning values and
 * the load and save requests are shared by the whole process, so tests that touch them restore
 * them.
 */
#include "Audio/AssetInstanceSoundManager.h"

#include "Audio/AssetSoundElement.h"
#include "FileIO/Settings.h"
#include "SoundToolsFixture.h"
#include "TestSupport/RunProgram.h"

namespace {
using audiotest::SoundToolsTest;
using sound::AssetInstanceSoundManager;

// Sets the type number and the type name from one value, so that the two cannot disagree.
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

// Validity is checked before the handle is used, because tests ask again about events the manager
// has already stopped. A null pointer, a dead handle, a failed getState and an event that is
// merely idle all come out as false.
bool playing(FMOD::Event* event) {
    if (!event || !sound::FMODSoundTools::isValidEvent(event)) return false;
    FMOD_EVENT_STATE state = 0;
    return event->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
}

float volumeOf(FMOD::Event* event) {
    // -1 is no real volume, so a failed read shows up as -1 and is not mistaken for silence.
    float volume = -1.0f;
    event->getVolume(&volume);
    return volume;
}

Point3D placed(FMOD::Event* event) {
    FMOD_VECTOR pos{};
    event->get3DAttributes(&pos, nullptr);
    return Point3D(pos.x, pos.y, pos.z);
}

class AssetInstanceSoundManagerTest : public SoundToolsTest {
protected:
    // A new manager for each test, so ids start again at 1 and list indices at 0.
    AssetInstanceSoundManager manager_;
};

TEST_F(AssetInstanceSoundManagerTest, IdsAndIndicesCountUpAndUnknownIndicesAreRefused) {
    EXPECT_EQ(manager_.createUniqueAssetInstanceID(), 1);
    EXPECT_EQ(manager_.createUniqueAssetInstanceID(), 2);
    manager_.resetUniqueAssetInstanceID();
    EXPECT_EQ(manager_.createUniqueAssetInstanceID(), 1);
    AssetInstanceSoundManager::ElementList a, b;
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&a), 0);
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&b), 1);
    // A null list is refused with -1 and uses up no index; the count below stays at 2.
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(nullptr), -1);
    EXPECT_EQ(manager_.getRegisteredListCount(), 2u);
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(0));
    EXPECT_FALSE(manager_.removeAssetInstanceSoundElementsByIndex(0));
    EXPECT_FALSE(manager_.removeAssetInstanceSoundElementsByIndex(7));
    EXPECT_EQ(manager_.addAssetInstanceSoundElements(&a), 2) << "an index is never handed out twice";
    // Index 9 was not handed out, so replacing it must not register anything. The two lists left
    // are b at index 1 and a at index 2.
    manager_.replaceSoundElements(9, &a);
    EXPECT_EQ(manager_.getRegisteredListCount(), 2u);
    manager_.setExternalParameter("speed", 3.5f);
    EXPECT_EQ(manager_.getExternalParameter("speed"), 3.5f);
    // An unknown parameter reads as 0, so a caller cannot tell it from one that was set to 0.
    EXPECT_EQ(manager_.getExternalParameter("none"), 0.0f);
}

TEST_F(AssetInstanceSoundManagerTest, AttachedSoundStartsFollowsItsPositionAndStopsOnRemoval) {
    start();
    AssetInstanceSoundManager::ElementList list{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(1, 2, 3))};
    const int32_t index = manager_.addAssetInstanceSoundElements(&list);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr) << "nothing plays before the frame";
    manager_.update(25.0f);
    // Kept in a local so that later checks can tell whether the manager moved this very event or
    // started another one.
    FMOD::Event* event = list[0].event_definition_.event_;
    ASSERT_TRUE(playing(event));
    EXPECT_EQ(placed(event).x, 1.0f);
    EXPECT_EQ(placed(event).z, 3.0f);

    list[0].position_ = Point3D(-4, 0, 8);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, event) << "a playing attached sound is moved, not restarted";
    EXPECT_EQ(placed(event).x, -4.0f);
    EXPECT_EQ(placed(event).z, 8.0f);

    // Removal has to stop the sound by itself; no update runs between this call and the next
    // check.
    ASSERT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(index));
    EXPECT_FALSE(playing(event));
    manager_.update(25.0f);
    EXPECT_FALSE(playing(event)) << "a removed list is not played again";
}

TEST_F(AssetInstanceSoundManagerTest, ReplacedListIsPlayedInsteadOfTheOld) {
    start();
    AssetInstanceSoundManager::ElementList old{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(1, 0, 0))};
    AssetInstanceSoundManager::ElementList fresh{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D(2, 0, 0))};
    const int32_t index = manager_.addAssetInstanceSoundElements(&old);
    // Swapped before the first update, so the old list has had no chance to start. The index stays
    // the same and still removes the new list at the end.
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
    // One list holds three separate failures: a group that does not exist, an event missing from a
    // real group, and a position that is not a number. None of them may keep the manager from
    // going through the rest.
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(25.0f);
    for (const auto& e : list) EXPECT_EQ(e.event_definition_.event_, nullptr) << e.group_ << " " << e.event_name_;
}

// Leaves out start(), which the other playing tests call first, so update() runs with no sound
// library behind it. The list can still be registered and removed.
TEST_F(AssetInstanceSoundManagerTest, NothingPlaysWithoutTheSoundLibrary) {
    AssetInstanceSoundManager::ElementList list{element(ASSET_ATTACHED_SOUND, "sfx/hud", "tone", Point3D())};
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(25.0f);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr);
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(0));
}

// The tuning values are process-wide: each test that changes them puts the defaults back.
struct TuningRestorer {
    // Done in a destructor so that it also happens when an ASSERT leaves the test early. Clearing
    // the two requests keeps a pending load or save from being carried out by the next test's
    // update.
    ~TuningRestorer() {
        sound::AssetInstanceSoundManager::tuning() = sound::AssetInstanceSoundManager::Tuning{};
        sound::AssetInstanceSoundManager::loadRequest() = 0;
        sound::AssetInstanceSoundManager::saveRequest() = 0;
    }
};

// What the asset instance writes on a contact above the threshold.
void touch(AssetDefinitionFileElementSounds& e, const Point3D& at) {
    // Restarts the countdown from stop_timer_ and leaves position_ alone; moving the sound to the
    // contact point is the manager's work in update().
    e.event_definition_.active_ = true;
    e.remaining_time_ = e.stop_timer_;
    e.contact_point_ = at;
    e.contact_received_ = true;
}

// The fade moves by 16 / 1000 = 0.016 per update: 62 updates give 0.992 and the 63rd would give
// 1.008, which is capped at 1. The stop time runs alongside: 1500 - 93 x 16 = 12 ms are left after
// update 93, and the 94th makes it -4, so that update already lowers the volume to 0.984.
TEST_F(AssetInstanceSoundManagerTest, TouchSoundFadesInOverASecondRunsOutItsStopTimeAndFadesOut) {
    start();
    AssetInstanceSoundManager::ElementList list{element(ON_TOUCH, "sfx/hud", "tone", Point3D())};
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(16.0f);
    EXPECT_EQ(list[0].event_definition_.event_, nullptr) << "no contact, no sound";

    touch(list[0], Point3D(5, 0, 0));  // stop time 1500 ms
    std::vector<float> volumes;
    FMOD::Event* event = nullptr;
    for (int update = 1; update <= 94; ++update) {
        manager_.update(16.0f);
        event = list[0].event_definition_.event_;
        ASSERT_TRUE(playing(event)) << update;
        volumes.push_back(volumeOf(event));
    }
    EXPECT_FLOAT_EQ(volumes[0], 0.016f);
    EXPECT_FLOAT_EQ(volumes[61], 0.992f);
    EXPECT_FLOAT_EQ(volumes[62], 1.0f) << "full on the 63rd update";
    EXPECT_FLOAT_EQ(volumes[93], 0.984f) << "the 94th turns the time negative and starts the fade";
    EXPECT_LT(list[0].remaining_time_, 0.0f);
    // Starts at 2 because the 94th update above was the first fading one. The sound must stay
    // active through the 62nd, where 1 - 62 x 0.016 = 0.008 is left.
    for (int fading = 2; fading <= 62; ++fading) {
        manager_.update(16.0f);
        ASSERT_TRUE(list[0].event_definition_.active_) << fading;
    }
    // Compared with a tolerance because 62 small subtractions add up their rounding errors.
    EXPECT_NEAR(volumeOf(event), 0.008f, 1e-6f);
    manager_.update(16.0f);  // the 63rd fading update: the fade level turns negative
    EXPECT_FALSE(list[0].event_definition_.active_);
    EXPECT_FALSE(list[0].contact_received_);
    EXPECT_FALSE(playing(event));
}

TEST_F(AssetInstanceSoundManagerTest, ATouchSoundJumpsToItsFirstContactThenGlidesAndANewContactRevivesTheFade) {
    start();
    AssetInstanceSoundManager::ElementList list{element(ON_TOUCH, "sfx/hud", "tone", Point3D())};
    // Short enough to reach the fade quickly: six updates leave 100 - 96 = 4 ms and the seventh
    // makes it -12.
    list[0].stop_timer_ = 100.0f;
    manager_.addAssetInstanceSoundElements(&list);
    touch(list[0], Point3D(10, 0, 0));
    manager_.update(16.0f);
    EXPECT_FLOAT_EQ(list[0].position_.x, 10.0f) << "the first update jumps";
    EXPECT_FLOAT_EQ(placed(list[0].event_definition_.event_).x, 10.0f);
    // Moves the contact without calling touch(), so the countdown is not restarted. The glide is
    // then 10 + 0.03 x (20 - 10) = 10.3.
    list[0].contact_point_ = Point3D(20, 0, 0);
    manager_.update(16.0f);
    EXPECT_FLOAT_EQ(list[0].position_.x, 10.3f) << "later ones glide by 0.03 of the way";
    FMOD::Event* event = list[0].event_definition_.event_;
    for (int i = 0; i < 5; ++i) manager_.update(16.0f);  // 112 ms: fading
    // Six rising updates reach 0.096 and the seventh falls to 0.08, hence below 0.1. The update
    // after the new contact rises again from that level, without starting from 0.
    const float fading = volumeOf(event);
    EXPECT_LT(fading, 0.1f);
    touch(list[0], Point3D(20, 0, 0));
    manager_.update(16.0f);
    EXPECT_EQ(list[0].event_definition_.event_, event) << "the same sound goes on";
    EXPECT_GT(volumeOf(event), fading) << "back to playing at its fade level";
    EXPECT_TRUE(playing(event));
}

TEST_F(AssetInstanceSoundManagerTest, SubSoundsPlayPerToucherOnlyWithEveryActorOnAndStopWithoutBeingErased) {
    TuningRestorer restore;
    start();
    AssetInstanceSoundManager::ElementList list{element(SUB_SOUND_ELEMENT, "sfx/hud", "tone", Point3D())};
    list[0].stop_timer_ = 40.0f;
    for (int key : {0, 1}) {
        SubSoundElement& record = list[0].sub_elements_[key];
        // Record 0 is active and record 1 is not, while both have time left and a contact. That
        // singles out active_ as what decides. Their places are x = 1 and x = 2.
        record.event_definition_.active_ = key == 0;
        record.remaining_time_ = list[0].stop_timer_;
        record.contact_point_ = Point3D(static_cast<float>(key + 1), 0, 0);
        record.contact_received_ = true;
    }
    manager_.addAssetInstanceSoundElements(&list);
    manager_.update(16.0f);
    EXPECT_EQ(list[0].sub_elements_[0].event_definition_.event_, nullptr) << "\"use_every_actor\" is 0";

    // The update before this one must not have used up any stop time: from here on 40 ms go to 24,
    // 8 and -8, and the sound stops on the third update.
    AssetInstanceSoundManager::tuning().use_every_actor = 1;
    manager_.update(16.0f);
    FMOD::Event* first = list[0].sub_elements_[0].event_definition_.event_;
    ASSERT_TRUE(playing(first));
    EXPECT_FLOAT_EQ(placed(first).x, 1.0f);
    EXPECT_EQ(list[0].sub_elements_[1].event_definition_.event_, nullptr) << "an inactive record stays silent";
    manager_.update(16.0f);
    EXPECT_TRUE(playing(first)) << "8 ms left";
    manager_.update(16.0f);
    EXPECT_FALSE(playing(first)) << "the time turned negative";
    EXPECT_FALSE(list[0].sub_elements_[0].event_definition_.active_);
    EXPECT_EQ(list[0].sub_elements_.size(), 2u) << "stopped, not erased";
}

TEST_F(AssetInstanceSoundManagerTest, RemovalStopsSubSoundEntries) {
    start();
    AssetInstanceSoundManager::ElementList list{element(SUB_SOUND_ELEMENT, "sfx/hud", "tone", Point3D())};
    FMOD::EventGroup* hud = tools().getSingleEventGroup("sfx/hud", false, "t");
    // Started by hand and put into the record, so the test needs no update and shows that removal
    // also reaches events held in sub_elements_.
    FMOD::Event* sub = tools().getSingleEvent(hud, "tone", 0, "t");
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->start(), FMOD_OK);
    list[0].sub_elements_[0].event_definition_.event_ = sub;
    list[0].sub_elements_[0].event_definition_.active_ = true;
    const int32_t index = manager_.addAssetInstanceSoundElements(&list);
    ASSERT_TRUE(playing(sub));
    EXPECT_TRUE(manager_.removeAssetInstanceSoundElementsByIndex(index));
    EXPECT_FALSE(playing(sub));
    EXPECT_FALSE(manager_.removeAssetInstanceSoundElementsByIndex(index)) << "gone";
}

TEST_F(AssetInstanceSoundManagerTest, TheTuningValuesLoadAndSaveOnlyWhenAToolAsks) {
    TuningRestorer restore;
    start();
    folder_.write("media/sound/aism.settings", "default_DF_on_touch = 0.5\nuse_every_actor = 1\nkept_key = 7\n");
    manager_.update(16.0f);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_TOUCH), 0.2f) << "nothing asked yet";
    // A request is a flag that the next update() carries out and sets back to 0.
    AssetInstanceSoundManager::loadRequest() = 1;
    manager_.update(16.0f);
    EXPECT_EQ(AssetInstanceSoundManager::loadRequest(), 0);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_TOUCH), 0.5f);
    EXPECT_FLOAT_EQ(AssetInstanceSoundManager::getDeltaForceThreshold(ON_START_TOUCH), 4.0f) << "missing keys stay";
    EXPECT_TRUE(manager_.getUseEveryActor());
    // Changes the value in memory alone; the file still lacks this key until the save request is
    // handled.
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
    // With the file gone, a save request must not create a new one.
    std::filesystem::remove(folder_ / "media/sound/aism.settings");
    AssetInstanceSoundManager::saveRequest() = 1;
    manager_.update(16.0f);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "media/sound/aism.settings")) << "no file, no save";
}
}  // namespace
