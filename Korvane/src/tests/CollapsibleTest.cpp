/*
 * Places small towers in a headless engine, hits them or sends them events, and checks health,
 * path blocking, notifications and effects. A tower is written as XML, loaded and placed through
 * ComponentFixture, and the manager's newest entry is the component under test. Kill and reset
 * messages wait in the message engine until delivered() dispatches them to the recorder, so a test
 * acts first and reads the order afterwards. The clock fixture replaces the performance counter to
 * reach reset deadlines without waiting, and the effects fixture adds a particle file for the
 * break and idle systems.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "Scene/MessageEngine.h"
#include "Scene/MessageSubscriber.h"
#include "Korvane/components/Collapsible.h"
#include "Korvane/components/CollapsibleManager.h"
#include "Korvane/components/CollapsibleNotifications.h"
#include "ParticleModule/ParticleEffectInstance.h"
#include "ParticleModule/ParticleEffectType.h"
#include "ParticleModule/ParticleSystemEngine.h"

namespace {

// Writes down the collapsible messages in the order they are delivered.
class NotificationRecorder : public MessageSubscriber {
public:
    // Messages of other kinds fail both casts and leave no trace. The text keeps the index rather
    // than a pointer, so it stays readable after the message is gone.
    void onMessage(GSMessage* message) override {
        if (auto* kill = dynamic_cast<CollapsibleKillNotification*>(message))
            heard.push_back("kill " + std::to_string(kill->index_));
        if (auto* reset = dynamic_cast<CollapsibleResetNotification*>(message))
            heard.push_back("reset " + std::to_string(reset->index_));
    }
    std::vector<std::string> heard;
};

class CollapsibleTest : public ComponentFixture {
protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        manager_ = listener<CollapsibleManager>();
        ASSERT_NE(manager_, nullptr);
        // The engine is given the address of a fixture member, so TearDown has to unsubscribe it
        // before the fixture is destroyed.
        engineAccess().getMessageEngine()->addSubscriber(&recorder_);
    }
    void TearDown() override {
        // The check covers a SetUp that ended before an engine was running. Unsubscribing comes
        // before the base teardown, while the message engine can still be reached.
        if (GameEngine::getGameEngine()) engineAccess().getMessageEngine()->removeSubscriber(&recorder_);
        ComponentFixture::TearDown();
    }
    // One tower definition per parameter set, each placed once.
    Collapsible* tower(const Options& options) {
        // The counter is raised first, so the first tower is tower1.xml at x = 10 while its
        // collapsible has index 0.
        const std::string path = "assets/yard/tower" + std::to_string(++towers_) + ".xml";
        define(path, {{"Collapsible", options}});
        instances_.push_back(place(path, Point3D(static_cast<float>(towers_) * 10.0f, 0, 0)));
        // Relies on the manager appending the new component while the instance is being placed.
        return manager_->getAllCollapsible().back();
    }
    // The record is not cleared between calls, so expectations state the full history since SetUp
    // and not just the latest messages.
    std::vector<std::string> delivered() {
        engineAccess().getMessageEngine()->dispatch();
        return recorder_.heard;
    }

    CollapsibleManager* manager_ = nullptr;
    NotificationRecorder recorder_;
    std::vector<ref_ptr<AssetInstance>> instances_;
    int towers_ = 0;
};

TEST_F(CollapsibleTest, DamageIsTruncatedToWholePoints) {
    Collapsible* c = tower({{"health", "5"}, {"reset_time", "2.5"}});
    EXPECT_EQ(c->getResetTime(), 2.5f);
    EXPECT_TRUE(c->shotByWeapon("Gun", 2.9f));
    // The fraction is dropped on each hit: 2.9 takes 2 points, so 5 goes to 3, then to 1, and the
    // third hit stops at 0 instead of -1. If fractions added up, two hits would take 5.8 and the
    // tower would already be down.
    EXPECT_EQ(c->getHealth(), 3);
    EXPECT_EQ(c->getHealthAsPercentage(), 60);
    EXPECT_TRUE(c->shotByWeapon("Gun", 2.9f));
    EXPECT_EQ(c->getHealth(), 1);
    EXPECT_EQ(c->getHealthAsPercentage(), 20);
    EXPECT_TRUE(c->shotByWeapon("Gun", 2.9f));
    EXPECT_EQ(c->getHealth(), 0);
    EXPECT_EQ(c->getHealthAsPercentage(), 0);
    EXPECT_TRUE(c->isPathBlocking()) << "a collapse turns the path blocking over";
    EXPECT_FALSE(c->shotByWeapon("Gun", 2.9f)) << "a collapsed one takes no more hits";
    EXPECT_EQ(delivered(), (std::vector<std::string>{"kill 0"}));
}

TEST_F(CollapsibleTest, MissingHealthAndResetTimeGiveOneAndZeroAndNoHealthReadsZeroPercent) {
    Collapsible* plain = tower({{"break_event", "fall"}});
    EXPECT_EQ(plain->getInitialHealth(), 1);
    EXPECT_EQ(plain->getResetTime(), 0.0f);
    EXPECT_EQ(plain->getHealthAsPercentage(), 100);
    // A percentage is a share of the initial health, so a value that gives no usable total, be it
    // zero, negative or not a number, has to read as 0.
    for (const char* health : {"0", "-5", "none"}) {
        Collapsible* c = tower({{"health", health}});
        EXPECT_EQ(c->getHealthAsPercentage(), 0) << health;
    }
    EXPECT_TRUE(plain->shotByWeapon("", 1.0f));
    EXPECT_EQ(plain->getHealth(), 0);
    manager_->update(16.0f);
    EXPECT_EQ(plain->getHealth(), 0) << "a reset time of 0 keeps it down";
    // A reset through the manager does not depend on the reset time, so it raises even a tower
    // that updates leave down.
    manager_->resetCollapsibles();
    EXPECT_EQ(plain->getHealth(), 1);
}

TEST_F(CollapsibleTest, WeaponListsDecideWhatDamages) {
    // An empty weapon name passes even where the list names just A. Names are compared whole, with
    // spaces and letter case counting.
    struct Case {
        Options options;
        std::string weapon;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{}, "B", true},
        {{{"collapsible_by_weapon", "A"}}, "A", true},
        {{{"collapsible_by_weapon", "A"}}, "B", false},
        {{{"ignore_weapon", "B"}}, "A", true},
        {{{"ignore_weapon", "B"}}, "B", false},
        {{{"collapsible_by_weapon", "A"}, {"ignore_weapon", "B"}}, "", true},
        {{{"collapsible_by_weapon", "Heavy Gun"}}, "Heavy Gun", true},
        {{{"collapsible_by_weapon", "A"}}, "a", false},
    };
    for (const Case& c : cases) {
        Options options = c.options;
        options.emplace_back("health", "10");
        // A fresh tower per row keeps damage from carrying over: an accepted hit of 4 leaves 6 of
        // 10 points, a refused one leaves 10.
        Collapsible* target = tower(options);
        EXPECT_EQ(target->acceptsWeapon(c.weapon), c.accepted) << c.weapon;
        EXPECT_EQ(target->shotByWeapon(c.weapon, 4.0f), c.accepted) << c.weapon;
        EXPECT_EQ(target->getHealth(), c.accepted ? 6 : 10) << c.weapon;
    }
}

TEST_F(CollapsibleTest, EventsCollapseInManagerOrderAndChainsPassOnBeforeTheirOwnMessage) {
    Collapsible* a = tower({{"break_event", "quake"}, {"message_sent_on_break", "second"}});
    Collapsible* b = tower({{"break_event", "quake"}});
    Collapsible* c = tower({{"break_event", "second"}});
    // Tower a (index 0) starts to collapse and sends "second", which brings down c (index 2)
    // before a posts its own message. Then b (index 1) follows, which gives kill 2, kill 0, kill
    // 1.
    manager_->sendEventToCollapsibles("quake");
    EXPECT_EQ(a->getHealth(), 0);
    EXPECT_EQ(b->getHealth(), 0);
    EXPECT_EQ(c->getHealth(), 0);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"kill 2", "kill 0", "kill 1"}));
    // The lookup ignores letter case, and of the two towers listening for "quake" it returns the
    // first.
    EXPECT_EQ(manager_->getCollapsibleFromEvent("QUAKE"), a);
    EXPECT_EQ(manager_->getCollapsibleFromEvent("none"), nullptr);
}

TEST_F(CollapsibleTest, AChainThatLeadsBackEndsAtTheCollapsibleStillCollapsing) {
    Collapsible* a = tower({{"break_event", "a"}, {"message_sent_on_break", "b"}});
    Collapsible* b = tower({{"break_event", "b"}, {"message_sent_on_break", "a"}});
    Collapsible* self = tower({{"break_event", "self"}, {"message_sent_on_break", "self"}});
    // Event "a" starts a, which sends "b"; b then sends "a", but a is still collapsing and ignores
    // it. The calls unwind from the inside, so b reports first. Without that stop the two would
    // call each other endlessly.
    manager_->sendEventToCollapsibles("a");
    manager_->sendEventToCollapsibles("self");
    EXPECT_EQ(a->getHealth(), 0);
    EXPECT_EQ(b->getHealth(), 0);
    EXPECT_EQ(self->getHealth(), 0);
    EXPECT_FALSE(a->isCollapsing());
    EXPECT_EQ(delivered(), (std::vector<std::string>{"kill 1", "kill 0", "kill 2"}));
    // Collapsed already, a named event collapses it again.
    manager_->sendEventToCollapsibles("b");
    // The second round is queued but not dispatched yet, so the record still holds the three
    // earlier messages.
    EXPECT_EQ(recorder_.heard.size(), 3u);
    // Event "b" runs the loop once more, from b to a, and adds two messages to the three.
    EXPECT_EQ(delivered().size(), 5u);
}

TEST_F(CollapsibleTest, ReleasesKeepIndicesAndADisabledManagerMakesNone) {
    tower({{"health", "3"}});
    tower({{"health", "4"}});
    ASSERT_TRUE(assets_->getDefaultInstanceScene()->deleteAssetInstance(instances_[0]));
    ASSERT_EQ(manager_->getAllCollapsible().size(), 1u);
    // The survivor keeps index 1 although it now sits at position 0, so an index must not be used
    // to look up a position in the list.
    EXPECT_EQ(manager_->getAllCollapsible()[0]->getIndex(), 1);
    EXPECT_EQ(tower({})->getIndex(), 1) << "a later one may share an index";
    // The component went with the deletion, so a second release finds nothing. The reference in
    // instances_ keeps the pointer valid for this call.
    EXPECT_FALSE(manager_->onReleaseComponentsFromInstance(instances_[0].get()));

    manager_->setCollapsiblesEnabled(false);
    ByteReader empty;
    // The callback is called directly to show that a disabled manager refuses the component and
    // leaves its list at two.
    EXPECT_FALSE(manager_->onCreateComponent(instances_[1].get(), {}, empty, 0));
    EXPECT_EQ(manager_->getAllCollapsible().size(), 2u);
}

TEST_F(CollapsibleTest, KillAllAndResetAllReachEveryOne) {
    // This tower starts out blocking, so its collapse clears the flag and the reset brings the
    // initial value back.
    Collapsible* a = tower({{"health", "3"}, {"initialy_path_blocking_", "1"}});
    Collapsible* b = tower({{"health", "4"}, {"dynamic_culling", "true"}});
    EXPECT_TRUE(a->isPathBlocking());
    EXPECT_FALSE(instances_[1]->getAssetBase()->isStaticCulling());
    manager_->killAllCollapsibles();
    EXPECT_EQ(a->getHealth() + b->getHealth(), 0);
    EXPECT_FALSE(a->isPathBlocking());
    manager_->resetCollapsibles();
    EXPECT_EQ(a->getHealth(), 3);
    EXPECT_EQ(b->getHealth(), 4);
    EXPECT_TRUE(a->isPathBlocking());
    EXPECT_EQ(delivered(), (std::vector<std::string>{"kill 0", "kill 1", "reset 0", "reset 1"}));
}

}  // namespace

namespace {

// The engine's unpaused clock, stepped by a scripted performance counter.
class CollapsibleClockTest : public CollapsibleTest {
protected:
    void TearDown() override {
        // The counter source captures the fixture, so it has to be replaced before the fixture
        // goes away.
        platform::setPerformanceCounterSource({});
        CollapsibleTest::TearDown();
    }
    void advance(double seconds) {
        const double end = engineAccess().getCurrentTimeWithoutPause() + seconds;
        // The step limit ends the loop if the clock stands still, and the assertion below then
        // reports it. At 50 ms a step, one second takes about 20 steps.
        for (int step = 0; step < kMaxSteps && engineAccess().getCurrentTimeWithoutPause() < end; ++step) {
            now_ += kStep;
            engineAccess().updateTime();
        }
        ASSERT_GE(engineAccess().getCurrentTimeWithoutPause(), end) << "the clock does not advance";
    }
    static constexpr LONGLONG kStep = 50'000'000;  // 50 ms in nanoseconds
    static constexpr int kMaxSteps = 1000;
    LONGLONG now_ = 0;
};

TEST_F(CollapsibleClockTest, ACollapsedOneStandsAgainOnceItsResetTimeHasPassed) {
    platform::setPerformanceCounterSource([this] { return now_; });
    // The engine meets the scripted counter here, before a deadline is set, so the switch of
    // source does not fall inside the first advance.
    engineAccess().updateTime();
    Collapsible* c = tower({{"health", "2"}, {"reset_time", "1.5"}});
    Collapsible* stays = tower({{"health", "2"}});
    c->shotByWeapon("Gun", 5.0f);
    stays->shotByWeapon("Gun", 5.0f);
    ASSERT_EQ(c->getHealth(), 0);
    EXPECT_NEAR(c->getResetDeadline(), engineAccess().getCurrentTimeWithoutPause() + 1.5, 1e-9);
    advance(1.0);
    manager_->update(16.0f);
    EXPECT_EQ(c->getHealth(), 0) << "not yet";
    // The two advances add up to at least 1.6 seconds, past the 1.5 second deadline. The two
    // updates are passed 32 ms in total, so it is the engine clock and not their argument that
    // decides the reset.
    advance(0.6);
    manager_->update(16.0f);
    EXPECT_EQ(c->getHealth(), 2);
    EXPECT_EQ(stays->getHealth(), 0);
    EXPECT_EQ(delivered(), (std::vector<std::string>{"kill 0", "kill 1", "reset 0"}));
}

}  // namespace

namespace {

// One small effect file, named by the tower's particle systems.
class CollapsibleEffectsTest : public CollapsibleTest {
protected:
    void SetUp() override {
        CollapsibleTest::SetUp();
        ref_ptr<ParticleEffectType> effect(new ParticleEffectType());
        effect->setLife(500);
        ASSERT_TRUE(effect->writeFile("media:/fx/dust.pfx"));
    }
    // Null stands for an empty list, for several entries and for a single entry whose effect is
    // gone, so a non-null result also proves there is exactly one.
    static ParticleEffectInstance* effectOf(const Collapsible::EffectList& list) {
        return list.size() == 1 ? list[0]->effect_instance_.get() : nullptr;
    }
};

TEST_F(CollapsibleEffectsTest, BreakEffectsRunFromTheCollapseToTheResetAndIdleEffectsFollowTheState) {
    define("assets/yard/tower.xml", {{"Collapsible", {{"health", "1"}}}},
           "<PARTICLES><PARTICLE_SYSTEM name=\"break\" path=\"fx/dust.pfx\"/>"
           "<PARTICLE_SYSTEM name=\"idle_collapsed\" path=\"fx/dust.pfx\"/>"
           "<PARTICLE_SYSTEM name=\"idle_not_collapsed\" path=\"fx/dust.pfx\"/></PARTICLES>\n");
    instances_.push_back(place("assets/yard/tower.xml", Point3D(7, 0, 2)));
    Collapsible* c = manager_->getAllCollapsible().back();
    ASSERT_NE(effectOf(c->getIdleStandingEffects()), nullptr);
    ASSERT_NE(effectOf(c->getIdleCollapsedEffects()), nullptr);
    EXPECT_TRUE(c->getBreakEffects().empty()) << "break effects wait for the collapse";

    // Idle effects are checked for the tower's position after an update, while the break effect
    // below has it right after the collapse.
    manager_->update(16.0f);
    EXPECT_FLOAT_EQ(effectOf(c->getIdleStandingEffects())->getGlobalPose().getTrans().x, 7.0f);
    c->collapse();
    ParticleEffectInstance* first = effectOf(c->getBreakEffects());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->getLoop());
    EXPECT_TRUE(first->isAutoUpdated());
    EXPECT_FLOAT_EQ(first->getGlobalPose().getTrans().z, 2.0f);
    // Holding a reference keeps the first effect alive after the component drops it. Its address
    // cannot be reused by the second effect, which makes the comparison below meaningful.
    ref_ptr<ParticleEffectInstance> kept(first);
    c->collapse();
    EXPECT_NE(effectOf(c->getBreakEffects()), first) << "a second collapse starts its effect afresh";
    EXPECT_FALSE(kept->isAutoUpdated()) << "and lets the first one go";
    manager_->update(16.0f);
    EXPECT_FLOAT_EQ(effectOf(c->getIdleCollapsedEffects())->getGlobalPose().getTrans().x, 7.0f);
    c->reset();
    // A reset releases the running effect but leaves its entry in the list.
    ASSERT_EQ(c->getBreakEffects().size(), 1u);
    EXPECT_EQ(c->getBreakEffects()[0]->effect_instance_.get(), nullptr);
}

}  // namespace
