/*
 * Follows a trigger behavior from its registration as a prototype to its use inside a playing
 * sound effect. The factory stores prototypes under a path key and hands out clones, falling back
 * to a default behavior when no key matches. Loading an effect asks for such a clone, and
 * triggering or stopping the effect forwards to it. Effects are also registered by group path
 * while they live, and their reference count decides when they leave that registry and stop their
 * event. The fade tests drive a behavior directly with a simulated frame time.
 */
#include <utility>

#include "Audio/SoundFX.h"
#include "SoundToolsFixture.h"

namespace {
using audiotest::SoundToolsTest;
using sound::TriggerSoundBehavior;
using sound::TriggerSoundBehaviorFactory;

// A behaviour that counts what it is asked to do and says which prototype it came from.
class CountingBehavior : public TriggerSoundBehavior {
public:
    // The name given to the base class is what getName() returns, which tells these objects from
    // the default behavior. The prototype flag defaults to true and is cleared in clone(), so a
    // test can tell a clone from the registered object.
    explicit CountingBehavior(std::string origin, bool prototype = true)
        : TriggerSoundBehavior("CountingBehavior"), origin_(std::move(origin)), prototype_(prototype) {}
    // A clone takes over the origin alone: its counters start at zero and fade settings made on
    // the prototype are not carried along.
    ref_ptr<TriggerSoundBehavior> clone() override { return new CountingBehavior(origin_, false); }
    // Neither override touches the event, so any change of playing state in a test that uses this
    // class comes from somewhere else.
    void stopSound(FMOD::Event*) override { ++stops_; }
    void triggerSound(void* object, FMOD::Event* event) override {
        ++triggers_;
        last_object_ = object;
        last_event_ = event;
    }
    using TriggerSoundBehavior::fadeInSoundEvent;
    using TriggerSoundBehavior::fadeOutSoundEvent;
    using TriggerSoundBehavior::getFadeOutVolume;
    using TriggerSoundBehavior::setFadeInStep;
    using TriggerSoundBehavior::setFadeValue;

    std::string origin_;
    bool prototype_;
    int stops_ = 0;
    int triggers_ = 0;
    void* last_object_ = nullptr;
    FMOD::Event* last_event_ = nullptr;
};

// The result is null when the factory fell back to its default behavior. It is a raw pointer and
// does not keep the object alive.
CountingBehavior* counting(const ref_ptr<TriggerSoundBehavior>& b) { return dynamic_cast<CountingBehavior*>(b.get()); }

// The key is group path, slash, event name, slash, parameter file, so an empty parameter file
// leaves "sfx/turret/hover/". Registration drops a trailing slash from the group path, whereas
// lookup uses the path as given and misses if there is one.
TEST(TriggerSoundBehaviorFactoryKeys, PathsWithAndWithoutTheirSlash) {
    TriggerSoundBehaviorFactory factory;
    factory.buildSoundEventPath("sfx/turret", "hover", "", new CountingBehavior("first"));
    EXPECT_EQ(factory.getPrototypes().count("sfx/turret/hover/"), 1u);
    factory.buildSoundEventPath("sfx/turret/", "hover", "", new CountingBehavior("second"));
    ASSERT_EQ(factory.getPrototypes().size(), 1u) << "the first prototype stays";
    ref_ptr<TriggerSoundBehavior> made = factory.createSoundBehavior("sfx/turret", "hover", "");
    ASSERT_NE(counting(made), nullptr);
    EXPECT_EQ(counting(made)->origin_, "first");
    EXPECT_FALSE(counting(made)->prototype_);
    EXPECT_NE(made.get(), factory.getPrototypes().at("sfx/turret/hover/").get());
    EXPECT_EQ(factory.createSoundBehavior("sfx/turret/", "hover", "")->getName(), "DefaultTriggerSoundBehavior")
        << "sfx/turret//hover/ has no prototype";
    // With an empty group path the key becomes "/solo/". The lookup below must therefore pass the
    // event name with both slashes already in it.
    factory.buildSoundEventPath("", "solo", "", new CountingBehavior("solo"));
    EXPECT_EQ(factory.createSoundBehavior("", "/solo/", "")->getName(), "CountingBehavior")
        << "an empty group path looks the event name up alone";
    factory.clearPrototypes();
    EXPECT_EQ(factory.createSoundBehavior("sfx/turret", "hover", "")->getName(), "DefaultTriggerSoundBehavior");
}

// The last argument is part of what identifies a prototype: 0 for human and 1 for AI. Leaving it
// out matches neither of them and gives the default behavior.
TEST(TriggerSoundBehaviorFactoryKeys, HumanAndAIPrototypesAreKeptApart) {
    TriggerSoundBehaviorFactory factory;
    factory.buildSoundEventPath("sfx/car", "engine", "v8.settings", new CountingBehavior("human"), 0);
    factory.buildSoundEventPath("sfx/car", "engine", "v8.settings", new CountingBehavior("ai"), 1);
    // The temporary ref_ptr lives until the end of the full expression, so the raw pointer from
    // counting() may be used within this statement but not stored.
    EXPECT_EQ(counting(factory.createSoundBehavior("sfx/car", "engine", "v8.settings", 0))->origin_, "human");
    EXPECT_EQ(counting(factory.createSoundBehavior("sfx/car", "engine", "v8.settings", 1))->origin_, "ai");
    EXPECT_EQ(factory.createSoundBehavior("sfx/car", "engine", "v8.settings")->getName(),
              "DefaultTriggerSoundBehavior");
}

TEST(TriggerSoundBehaviorBase, StartsCopiesAndClones) {
    CountingBehavior behavior("x");
    EXPECT_EQ(behavior.getFadeMax(), 1000.0f);
    EXPECT_EQ(behavior.getFadeValue(), 0.0f);
    EXPECT_EQ(behavior.getFadeInStep(), 1.0f);
    EXPECT_EQ(behavior.getFadeOutStep(), 1.0f);
    // Raising the count before copying shows that the copy starts at 0 references instead of
    // inheriting the original's, while the fade value is copied.
    behavior.ref();
    behavior.setFadeValue(300.0f);
    CountingBehavior copy(behavior);
    EXPECT_EQ(copy.referenceCount(), 0);
    EXPECT_EQ(copy.getFadeValue(), 300.0f);
    EXPECT_EQ(copy.getName(), "CountingBehavior");
    behavior.release();
    sound::DefaultTriggerSoundBehavior def;
    ref_ptr<TriggerSoundBehavior> a = def.clone(), b = def.clone();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getName(), "DefaultTriggerSoundBehavior");
    // A range without width gives 0, not the common bound of 4.
    EXPECT_EQ(TriggerSoundBehavior::randomRange(4.0f, 4.0f), 0.0f);
}

// A fade step is the frame time times the step factor, and the volume is the square of the fade
// value divided by the maximum of 1000. With the frame capped at 128 ms and a factor of 1, the
// volume is 0.128 squared, about 0.0164.
TEST_F(SoundToolsTest, FadesFollowTheFrameTimeAndEndInSilence) {
    start();
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone", 0, "t");
    CountingBehavior behavior("fade");
    tools().setFrameClock(250.0f, 0.0);  // capped at 128 ms
    behavior.fadeInSoundEvent(tone);
    EXPECT_EQ(behavior.getFadeValue(), 128.0f);
    float volume = 0.0f;
    tone->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.128f * 0.128f);
    EXPECT_EQ(tools().getEventState(tone) & FMOD_EVENT_STATE_PLAYING, FMOD_EVENT_STATE_PLAYING);
    // From 0.5, a step of 16 would lead to -15.5. Squaring that would give a volume above the
    // previous one, which is why the value has to be held at zero before the volume is computed.
    behavior.setFadeValue(0.5f);
    tools().setFrameClock(16.0f, 0.0);
    behavior.fadeOutSoundEvent(tone);
    EXPECT_EQ(behavior.getFadeValue(), 0.0f);
    tone->getVolume(&volume);
    EXPECT_EQ(volume, 0.0f) << "a step past zero is silence, not a louder last frame";
    // A further call with the value already at zero leaves the event stopped, not merely silent.
    behavior.fadeOutSoundEvent(tone);
    EXPECT_EQ(tools().getEventState(tone) & FMOD_EVENT_STATE_PLAYING, 0u);
    behavior.setFadeValue(0.5f);
    // Despite reading like a getter, this call also moves the fade value on by one step.
    EXPECT_EQ(behavior.getFadeOutVolume(), 0.0f);
    EXPECT_EQ(behavior.getFadeValue(), 0.0f);
}

TEST_F(SoundToolsTest, AFadeInEndsAtFullVolumeOnTheStepThatReachesTheMaximum) {
    start();
    FMOD::Event* tone = tools().getSingleEvent(tools().getSingleEventGroup("sfx/hud", false, "t"), "tone", 0, "t");
    // Steps that land on the maximum (100 a frame) and steps that pass it (300 a frame from 900).
    for (const auto& [start, step] : {std::pair{0.0f, 100.0f}, std::pair{900.0f, 300.0f}}) {
        CountingBehavior behavior("fade");
        behavior.setFadeValue(start);
        // With frames of 100 ms, a factor of step / 100 makes the fade value grow by exactly step
        // on each call. The frame length stays below the cap of 128 ms, which would otherwise
        // shorten the steps.
        behavior.setFadeInStep(step / 100.0f);
        tools().setFrameClock(100.0f, 0.0);
        float volume = 0.0f;
        // The loop covers the levels below the maximum: 100 to 900 in the first case and none in
        // the second, where 900 + 300 is already past 1000.
        for (float level = start + step; level < 1000.0f; level += step) {
            behavior.fadeInSoundEvent(tone);
            tone->getVolume(&volume);
            EXPECT_FLOAT_EQ(volume, level / 1000.0f * level / 1000.0f) << start << " " << level;
        }
        // This is the call that reaches or passes the maximum. The value is held at 1000, so the
        // volume ends at 1.0 and not at 1.44 in the second case.
        behavior.fadeInSoundEvent(tone);
        EXPECT_EQ(behavior.getFadeValue(), 1000.0f);
        tone->getVolume(&volume);
        EXPECT_FLOAT_EQ(volume, 1.0f) << "from " << start << " by " << step;
        tone->setVolume(0.5f);
        behavior.fadeInSoundEvent(tone);
        tone->getVolume(&volume);
        EXPECT_FLOAT_EQ(volume, 0.5f) << "a finished fade leaves the volume to the event's owner";
    }
}

TEST_F(SoundToolsTest, EffectsCloneTheirPrototypeAndTriggerIt) {
    start();
    // The prototype has to be registered before the effect is loaded, because the clone is made
    // during loading.
    tools().getTriggerSoundBehaviorFactory().buildSoundEventPath("sfx/hud", "tone", "", new CountingBehavior("hud"));
    ref_ptr<sound::SoundFX> effect = tools().loadSingleSoundEffect("sfx/hud", "tone", "", false, 0, false);
    ASSERT_NE(effect, nullptr);
    auto* impl = dynamic_cast<sound::FMODSoundFXImpl*>(effect->getImpl());
    ASSERT_NE(impl, nullptr);
    auto* behavior = dynamic_cast<CountingBehavior*>(impl->getBehaviour());
    ASSERT_NE(behavior, nullptr);
    int object = 0;
    effect->trigger(&object);
    EXPECT_EQ(behavior->triggers_, 1);
    EXPECT_EQ(behavior->last_object_, &object);
    // The behavior must be given the effect's own event instance, not a newly fetched one.
    EXPECT_EQ(behavior->last_event_, impl->getEvent());
    effect->stopSound();
    EXPECT_EQ(behavior->stops_, 1);
    EXPECT_EQ(effect->getGroupPath(), "sfx/hud");
    EXPECT_EQ(tools().loadSingleSoundEffect("sfx/none", "tone", "", false, 0, false), nullptr);
    // With this flag set, an effect is returned although its event cannot be found. Triggering it
    // then has to cope with the missing event.
    ref_ptr<sound::SoundFX> blind = tools().loadSingleSoundEffect("sfx/none", "tone", "", true, 0, false);
    ASSERT_NE(blind, nullptr);
    blind->trigger(&object);
    // playEvent() and stopEvent() act on the event itself; the counting behavior starts nothing,
    // so the playing state cannot come from it.
    effect->playEvent(0.5f);
    EXPECT_EQ(tools().getEventState(impl->getEvent()) & FMOD_EVENT_STATE_PLAYING, FMOD_EVENT_STATE_PLAYING);
    effect->stopEvent();
    EXPECT_EQ(tools().getEventState(impl->getEvent()) & FMOD_EVENT_STATE_PLAYING, 0u);
}

// Two effects for the same event must hold separate instances, so that destroying one leaves the
// other audible.
TEST_F(SoundToolsTest, AnEffectsEndStopsOnlyItsOwnEvent) {
    start();
    ref_ptr<sound::SoundFX> carA = tools().loadSingleSoundEffect("sfx/hud", "tone", "", false, 0, false);
    ref_ptr<sound::SoundFX> carB = tools().loadSingleSoundEffect("sfx/hud", "tone", "", false, 0, false);
    ref_ptr<sound::SoundFX> other = tools().loadSingleSoundEffect("sfx/weapons/guns", "shot", "", false, 0, false);
    ASSERT_TRUE(carA && carB && other);
    // A lookup includes everything below the given path: "sfx" finds all three effects,
    // "sfx/weapons" just the one in its guns subgroup.
    EXPECT_EQ(sound::SoundFX::registeredUnder("sfx").size(), 3u);
    EXPECT_EQ(sound::SoundFX::registeredUnder("sfx/weapons").size(), 1u);
    EXPECT_EQ(other->getGroupPath(), "sfx/weapons/guns");
    // The raw event pointers are fetched now because the state of this event is still queried
    // after its effect is gone.
    FMOD::Event* a = dynamic_cast<sound::FMODSoundFXImpl*>(carA->getImpl())->getEvent();
    FMOD::Event* b = dynamic_cast<sound::FMODSoundFXImpl*>(carB->getImpl())->getEvent();
    a->start();
    b->start();
    // Dropping the last reference destroys the effect, which stops its event and removes it from
    // the registry.
    carA = nullptr;
    EXPECT_EQ(tools().getEventState(a) & FMOD_EVENT_STATE_PLAYING, 0u);
    EXPECT_EQ(tools().getEventState(b) & FMOD_EVENT_STATE_PLAYING, FMOD_EVENT_STATE_PLAYING)
        << "car B's engine stays on";
    EXPECT_EQ(sound::SoundFX::registeredUnder("sfx/hud").size(), 1u);
    // These two calls have no assertion of their own; they run once over a group that has effects
    // and once over a name without any.
    sound::stopGroupSounds("sfx");
    sound::triggerGroupSoundEffects("nothing", nullptr);
    carB = nullptr;
    other = nullptr;
    EXPECT_TRUE(sound::SoundFX::registeredUnder("sfx").empty());
}

// The map is keyed by event name. Loading keeps an entry that is already there, reloading replaces
// an existing entry, and reloading a key that is not in the map changes nothing. The path loses
// its trailing slash in the caller's variable.
TEST_F(SoundToolsTest, LogicLoadersKeepTheFirstEffectAndTrimTheSlash) {
    start();
    sound::SoundFXMap effects;
    std::string path = "sfx/hud/";
    sound::loadSoundEffectsForLogic(path, "tone", "", effects, false, 0, false);
    EXPECT_EQ(path, "sfx/hud");
    ASSERT_EQ(effects.size(), 1u);
    sound::SoundFX* first = effects["tone"].get();
    ASSERT_NE(first, nullptr);
    sound::loadSoundEffectsForLogic(path, "tone", "", effects, false, 0, false);
    EXPECT_EQ(effects["tone"].get(), first);
    sound::reloadSoundEffectForLogic("absent", path, "tone", "", effects, false);
    EXPECT_EQ(effects["tone"].get(), first);
    // After this call the pointer in first must not be used, since its effect has been replaced.
    // The registry count of 1 confirms that the old effect was released and not kept beside the
    // new one.
    sound::reloadSoundEffectForLogic("tone", path, "tone", "", effects, false);
    ASSERT_NE(effects["tone"], nullptr);
    EXPECT_EQ(sound::SoundFX::registeredUnder("sfx/hud").size(), 1u);
    const sound::SoundFXMap group = sound::loadGroupSoundEffects("sfx/hud", false);
    EXPECT_EQ(group.size(), 2u);
    EXPECT_EQ(group.count("tone"), 1u);
    EXPECT_EQ(group.count("limited"), 1u);
    // Both maps still hold effects here, so those effects are destroyed after the event system has
    // been released and their cleanup has to work without it.
    tools().releaseFMODEventSystem();
    EXPECT_TRUE(sound::loadGroupSoundEffects("sfx/hud", false).empty());
    EXPECT_EQ(sound::loadSoundEffect("sfx/hud", "tone", "", false, false), nullptr);
}
}  // namespace
