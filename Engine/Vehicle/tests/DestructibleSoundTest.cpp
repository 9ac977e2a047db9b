/*
 * Checks the sounds of destructible pieces against a real FMOD event project that each test builds
 * in its own folder. SetUp writes collision meshes, a bank holding one generated tone and a
 * project with three events, then loads the project into the SoundTools singleton. The tests reach
 * the sounds in two ways: touch() hands a contact straight to a piece, which queues a request that
 * triggerContactSound plays, while a change of state plays its sound during frames(). The compound
 * holds FMOD events from that singleton, so it must go before SoundTools is deleted.
 */
#include <gtest/gtest.h>

#include <fmod_event.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "Audio/SoundTools.h"
#include "DestructibleTestSupport.h"
#include "platform_fmod/SoundBank.h"

using namespace physx;
using destructible_test::DestructibleFixture;
using destructible_test::objBox;

namespace {

// Of the three events "hit" alone has an intensity parameter. Its range of 0 to 100 holds the
// speeds the tests use, 2 to 9, so they read back unclamped. Its two playbacks let a pair of
// pieces sound together.
const char* const kProject = R"(<soundproject name="parts">
  <bank name="parts"/>
  <category name="sfx"/>
  <group name="cars">
    <event name="hit" sound="tone" category="sfx" mode="3d" max_playbacks="2" behavior="steal_quietest">
      <parameter name="intensity" min="0" max="100"/>
    </event>
    <event name="dent" sound="tone" category="sfx" mode="3d"/>
    <event name="off" sound="tone" category="sfx" mode="3d"/>
  </group>
</soundproject>)";

std::vector<float> tone() {
    // 4800 samples at 48000 per second last a tenth of a second, which holds 44 whole periods of
    // the 440 Hz sine.
    std::vector<float> s(4800);
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * i / 48000.0f);
    return s;
}

class DestructibleSoundTest : public DestructibleFixture {
protected:
    void SetUp() override {
        DestructibleFixture::SetUp();
        folder_.write("media/cars/base.obj", objBox(Point3D(0, 0, 0), Point3D(0.8f, 0.3f, 1.8f)));
        folder_.write("media/cars/door.obj", objBox(Point3D(0, 0, 0), Point3D(0.05f, 0.4f, 0.5f)));
        platform::fmod::SoundBankBuilder bank;
        bank.add("tone", platform::fmod::encodeWav(tone(), 1, 48000, true));
        // The placeholder goes into the folder before the bank is written to a path inside it.
        folder_.write("media/sound/parts/.keep", "");
        bank.write(folder_ / "media/sound/parts/parts.soundbank");
        folder_.write("media/sound/parts/parts.soundproject", kProject);
        sound::SoundTools::createInstance();
        sound::SoundTools::setIsEditor(false);
        ASSERT_TRUE(sound::SoundTools::instance().init(false));
        std::string path = "sound/parts", name = "parts";
        ASSERT_EQ(sound::SoundTools::instance().loadFMODEventProject(path, name, true), FMOD_OK);
    }
    void TearDown() override {
        // Dropped while SoundTools still exists, because the sound definitions of the compound and
        // its pieces refer to events of the loaded project.
        compound_ = nullptr;
        sound::SoundTools::deleteInstance();
        DestructibleFixture::TearDown();
    }
    // Group and event name join with a slash, so "parts/cars" and "hit" give the key
    // "parts/cars/hit". No contact group is set, which leaves the fallback to the plain group in
    // force. The extra text lands inside the braces and so must be whole lines.
    static std::string soundPiece(int index, const std::string& name, const std::string& extra = "") {
        return "DestructiblePiece[" + std::to_string(index) + "]\n{\nname=\"" + name +
               "\"\nmass=5\ncol_filename=\"cars/door.obj\"\nfmod_event_group=\"parts/cars\"\n"
               "fmod_event_name_contact=\"hit\"\nfmod_event_name_damaged=\"dent\"\n"
               "fmod_event_name_detached=\"off\"\n" +
               extra + "}\n";
    }
    void load(const std::string& text) {
        compound_ = new DestructibleCompound();
        ASSERT_TRUE(compound_->createDestrucablePiecesFromSettings(
            parse("Base[0]\n{\nmass=100\nname=\"shell\"\ncol_filename=\"cars/base.obj\"\n}\n" + text), matrix_t()));
    }
    // A first touch of the piece with the base body while the piece moves at the speed.
    void touch(DestructiblePiece* piece, float speed) {
        // The contact is made by hand, so no shapes have to overlap; the speed set here is what
        // the request later reports as its intensity.
        piece->getActor()->setLinearVelocity(PxVec3(speed, 0.0f, 0.0f));
        PhysicContact contact;
        contact.own_actor = piece->getCollisionMesh()->getActors().at(0);
        // The contact wants the engine's own actor object, which the PhysX body carries in its
        // userData.
        contact.other_actor = static_cast<PhysicActor*>(compound_->getBaseActor()->userData);
        contact.events = PxPairFlag::eNOTIFY_TOUCH_FOUND;
        piece->notifyCollide(contact);
    }
    static float intensityOf(FMOD::Event* event) {
        FMOD::EventParameter* p = sound::SoundTools::instance().getSingleParameter(event, "intensity");
        // Stays at -1 when the event lacks the parameter; that lies below the range's minimum of 0
        // and cannot pass for a real reading.
        float value = -1.0f;
        if (p) p->getValue(&value);
        return value;
    }
    static bool playing(FMOD::Event* event) {
        FMOD_EVENT_STATE state = 0;
        // A null event counts as not playing. The state is compared as a whole, so an event with
        // any other combination of state bits does not count either.
        return event && event->getState(&state) == FMOD_OK && state == 24;
    }
};

TEST_F(DestructibleSoundTest, ThePiecesSoundsResolveWithTheDefaultCategoryAndTheGroupAsContactFallback) {
    load(soundPiece(0, "door"));
    DestructiblePiece* door = compound_->getPieceByName("door");
    ASSERT_EQ(door->getSounds().size(), 3u);
    for (const auto& entry : door->getSounds()) EXPECT_EQ(entry.second.category_, "DestructiblePiece");
    EXPECT_EQ(door->getContactKey(), "parts/cars/hit");
    ASSERT_EQ(compound_->getContactSoundEvents().size(), 1u);
    EXPECT_EQ(compound_->getContactSoundEvents().begin()->first, "parts/cars/hit");
}

TEST_F(DestructibleSoundTest, OnlyDetachedPiecesQueueContactSoundsAndTheStrongestTouchOfAFrameWins) {
    load(soundPiece(0, "door"));
    DestructiblePiece* door = compound_->getPieceByName("door");
    frames(1);
    touch(door, 4.0f);
    // The piece is still attached, so its touch leaves nothing in the queue.
    EXPECT_TRUE(door->getContactSoundRequests().empty());
    compound_->DetachPieceNo(0);
    frames(1);
    touch(door, 3.0f);
    // The strongest touch comes between two weaker ones, so keeping the first (3) or the last (5)
    // would fail the check for 7.
    touch(door, 7.0f);
    touch(door, 5.0f);
    ASSERT_EQ(door->getContactSoundRequests().size(), 1u);
    EXPECT_NEAR(door->getContactSoundRequests().begin()->second.intensity, 7.0f, 1e-4f);
    compound_->triggerContactSound(door);
    EXPECT_TRUE(door->getContactSoundRequests().empty());
    // Looked up after the trigger, since starting a sound can put another event instance into the
    // definition.
    FMOD::Event* hit = compound_->getContactSoundEvents().at("parts/cars/hit").event_;
    EXPECT_TRUE(playing(hit));
    EXPECT_NEAR(intensityOf(hit), 7.0f, 1e-4f);
}

TEST_F(DestructibleSoundTest, PiecesSharingAContactKeyShareOneDefinitionAndEachStartsItOnce) {
    load(soundPiece(0, "left") + soundPiece(1, "right"));
    EXPECT_EQ(compound_->getContactSoundEvents().size(), 1u);
    frames(1);
    compound_->DetachPieceNo(0);
    compound_->DetachPieceNo(1);
    frames(1);
    touch(compound_->getPieceByName("left"), 2.0f);
    touch(compound_->getPieceByName("right"), 9.0f);
    compound_->triggerContactSound(compound_->getPieceByName("left"));
    // Both lookups use the same key, yet the first event must keep intensity 2 while the second
    // has 9: each start puts a fresh instance into the shared definition and leaves the earlier
    // one playing.
    FMOD::Event* first = compound_->getContactSoundEvents().at("parts/cars/hit").event_;
    EXPECT_NEAR(intensityOf(first), 2.0f, 1e-4f);
    compound_->triggerContactSound(compound_->getPieceByName("right"));
    FMOD::Event* second = compound_->getContactSoundEvents().at("parts/cars/hit").event_;
    EXPECT_NEAR(intensityOf(second), 9.0f, 1e-4f);
    EXPECT_TRUE(playing(first));
    EXPECT_TRUE(playing(second));
}

TEST_F(DestructibleSoundTest, DamagedAndDetachedSoundsPlayOnceUntilThePieceIsWholeAgain) {
    load(soundPiece(0, "door"));
    DestructiblePiece* door = compound_->getPieceByName("door");
    frames(1);
    FMOD::Event* dent = door->getSounds().at(DestructiblePiece::SOUND_DAMAGED).event_;
    EXPECT_FALSE(playing(dent));
    door->setState(DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    frames(1);
    dent = door->getSounds().at(DestructiblePiece::SOUND_DAMAGED).event_;
    EXPECT_TRUE(playing(dent));
    EXPECT_TRUE(door->getSounds().at(DestructiblePiece::SOUND_DAMAGED).active_);
    // Stopping the event by hand shows that a further frame in the same state does not start it
    // again.
    dent->stop(true);
    frames(1);
    EXPECT_FALSE(playing(dent));
    door->setState(DestructiblePiece::DESTRUCTIBLE_DETACHED);
    frames(1);
    EXPECT_TRUE(playing(door->getSounds().at(DestructiblePiece::SOUND_DETACHED).event_));
    // Restoring makes the piece whole, which rearms the damaged sound for the next time the state
    // is reached.
    compound_->RestoreCompound();
    frames(1);
    door->setState(DestructiblePiece::DESTRUCTIBLE_DAMAGED);
    frames(1);
    EXPECT_TRUE(playing(door->getSounds().at(DestructiblePiece::SOUND_DAMAGED).event_));
}

}  // namespace
