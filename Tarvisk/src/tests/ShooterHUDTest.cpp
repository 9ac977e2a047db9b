// The shooter's race HUD: its percentages and its own out-of-ammunition
// throttle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/hud/AlienwareModule.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

TEST(ShooterHUDValues, ReloadAndLockAreWholePercentagesHeldInRange) {
    struct Case {
        float value;
        int reload, lock;
    };
    const float nan = std::nanf("");
    // The fraction is cut off, not rounded: 0.456 gives 45 and 0.999 gives 99. Above one the two
    // values part: 2.0 is a reload of 200 but a lock of 0. A huge reload stops at 65535, and
    // negative values and NaN give 0 for both.
    const Case cases[] = {{0.456f, 45, 45}, {0.999f, 99, 99}, {1.0f, 100, 100}, {2.0f, 200, 0},
                          {-0.5f, 0, 0},    {nan, 0, 0},      {1e9f, 65535, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TurretPlayerHUD::reloadPercent(c.value), c.reload) << c.value;
        EXPECT_EQ(TurretPlayerHUD::lockPercent(c.value), c.lock) << c.value;
    }
}

TEST(ShooterHUDValues, EachHudKeepsItsOwnOutOfAmmunitionTime) {
    // An empty movie file is enough here, since the test looks at the calls the HUD noted and not
    // at the movie. The two HUDs share the definition but have an instance each.
    ref_ptr<ScaleformMovieBase> movie = new ScaleformMovieBase(swf::MovieFile());
    ref_ptr<TurretPlayerHUD> first(new TurretPlayerHUD(movie->createInstance()));
    ref_ptr<TurretPlayerHUD> second(new TurretPlayerHUD(movie->createInstance(), 1));
    // Never sent before: the first goes out whatever the clock says.
    first->showOutOfAmmoAt(0.0);
    EXPECT_EQ(first->getSentInvokes().size(), 1u);
    // Times are measured from the last alert that went out, here 0.0. At 1.0 it is held back, and
    // that attempt does not restart the wait, or 1.6 would be only 0.6 s later and held back too.
    // At 3.1 exactly 1.5 s have passed since 1.6, which is not yet enough.
    const double times[] = {1.0, 1.6, 3.1};
    std::vector<size_t> sent;
    for (double t : times) {
        first->showOutOfAmmoAt(t);
        sent.push_back(first->getSentInvokes().size());
    }
    EXPECT_EQ(sent, (std::vector<size_t>{1, 2, 2})) << "1.0 s apart held back, 1.6 s sent, exactly 1.5 s held back";
    second->showOutOfAmmoAt(3.1);
    EXPECT_EQ(second->getSentInvokes().size(), 1u) << "the other shooter's alert does not hold this one back";
}

namespace {
// A lighting library of one device with one light that keeps each colour shown and each reset.
struct NotedLights {
    // The library's functions capture nothing, so they reach the running test's list through this
    // static pointer. It must be set before a reset or an action colour arrives, as both write
    // through it unchecked.
    static inline std::vector<std::string>* noted = nullptr;
    static LightFxLibrary library() {
        LightFxLibrary l;
        l.initialize = [] { return 0u; };
        l.release = [] { return 0u; };
        // The comma notes the call first and then gives the result 0, the same value that the
        // other functions here return.
        l.reset = [] { return noted->push_back("reset"), 0u; };
        l.update = [] { return 0u; };
        l.get_num_devices = [](unsigned* n) { return *n = 1, 0u; };
        l.get_device_description = [](unsigned, char*, unsigned, unsigned char* type) { return *type = 1, 0u; };
        l.get_num_lights = [](unsigned, unsigned* n) { return *n = 1, 0u; };
        // Plain colours are accepted but not noted, so the tests see action colours and resets and
        // nothing else.
        l.set_light_color = [](unsigned, unsigned, const LightFxLibrary::Colour*) { return 0u; };
        l.set_light_action_color = [](unsigned, unsigned, unsigned action, const LightFxLibrary::Colour* c) {
            char text[32];
            // The text is the action, then brightness, blue, green and red in hex. "2 FF00DAF4" is
            // action 2 at brightness FF with blue 00, green DA and red F4.
            std::snprintf(text, sizeof text, "%u %02X%02X%02X%02X", action, c->brightness, c->blue, c->green, c->red);
            return noted->push_back(text), 0u;
        };
        l.light = [](unsigned, unsigned) { return 0u; };
        return l;
    }
};

class ShooterHUDLightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list and the opener must be in place before the module is created, because creating
        // it opens the library and may already write to the list. The clear at the end drops
        // whatever that noted, so a test starts from an empty list.
        NotedLights::noted = &noted_;
        AlienwareModule::setLibraryOpener([](LightFxLibrary& library, void*&) {
            library = NotedLights::library();
            return true;
        });
        AlienwareModule::create(true);
        ASSERT_TRUE(AlienwareModule::getInstance()->isInitialized());
        noted_.clear();
    }
    void TearDown() override {
        // The HUDs go while the module still exists, and the module goes while the list can still
        // be written to. The pointer is cleared last, so a reset during the clean-up does not
        // write through null.
        huds_.clear();
        AlienwareModule::destroyInstance();
        AlienwareModule::setLibraryOpener(nullptr);
        NotedLights::noted = nullptr;
    }
    // The list keeps the HUD alive, so the plain pointer returned here holds until TearDown.
    TurretPlayerHUD* hud(int viewport = 0) {
        huds_.push_back(new TurretPlayerHUD(movie_->createInstance(), viewport));
        return huds_.back().get();
    }
    ref_ptr<ScaleformMovieBase> movie_ = new ScaleformMovieBase(swf::MovieFile());
    std::vector<ref_ptr<TurretPlayerHUD>> huds_;
    std::vector<std::string> noted_;
};
}  // namespace

TEST_F(ShooterHUDLightsTest, ARequestIsRenewedEachFrameOfItsTimeThenTheLightsAreReset) {
    TurretPlayerHUD* h = hud();
    noted_.clear();
    h->sendMessage("turret_upgrade", {"Rocket"});
    // A hundred frames of 20 ms use up exactly the 2000 ms of the request. Every frame sends the
    // colour again, and the hundredth also resets the lights, which makes 101 notes.
    for (int frame = 0; frame < 100; ++frame) h->stepLighting(20.0);
    ASSERT_EQ(noted_.size(), 101u);
    EXPECT_EQ(noted_.front(), "2 FF00DAF4") << "a pulse of the upgrade's colour";
    EXPECT_EQ(std::count(noted_.begin(), noted_.end(), "2 FF00DAF4"), 100);
    EXPECT_EQ(noted_.back(), "reset") << "in the hundredth frame";
    h->stepLighting(20.0);
    EXPECT_EQ(noted_.size(), 101u) << "nothing once it ran out";
    EXPECT_EQ(AlienwareModule::getInstance()->getLightsOwner(), nullptr) << "let go when done";
}

TEST_F(ShooterHUDLightsTest, ANewRequestReplacesTheRunningOneAndHiddenHudsMakeNone) {
    TurretPlayerHUD* h = hud();
    struct Case {
        const char* message;
        std::string shown;
        double ms;
    };
    // The second message arrives while 980 ms of the first are left. The time must then read 2000
    // and not 2980, which shows that a request replaces the running one and does not add to it.
    const Case cases[] = {{"friendly_fire", "2 FF0000F4", 1000.0}, {"player_killed_by_self", "2 FF00FF00", 2000.0}};
    for (const Case& c : cases) {
        h->sendMessage(c.message);
        EXPECT_EQ(h->getLightRequest().time_left_ms, c.ms) << c.message;
        noted_.clear();
        h->stepLighting(20.0);
        EXPECT_EQ(noted_, std::vector<std::string>{c.shown}) << c.message;
    }
    // Damage to a target makes a different kind of request: action 3 at brightness 80, where the
    // messages above use action 2 at full brightness.
    h->onTargetDamaged(Point3D(), 5.0f);
    noted_.clear();
    h->stepLighting(20.0);
    EXPECT_EQ(noted_, std::vector<std::string>{"3 80009F2D"}) << "a steady glow";
    h->showPlayerCommunication(false, 0);
    EXPECT_EQ(h->getLightRequest().colour, TurretPlayerHUD::kCommunicationLight) << "also when hiding the menu";
    TurretPlayerHUD* hidden = hud(1);
    // The HUD is hidden before the message, so no request is made at all and its time stays at
    // zero.
    hidden->setVisible(false);
    hidden->sendMessage("friendly_fire");
    EXPECT_EQ(hidden->getLightRequest().time_left_ms, 0.0);
}

TEST_F(ShooterHUDLightsTest, SplitScreenShootersDoNotUndoEachOthersLights) {
    TurretPlayerHUD* first = hud(0);
    TurretPlayerHUD* second = hud(1);
    first->sendMessage("friendly_fire");
    second->sendMessage("turret_upgrade", {"Sniper"});
    noted_.clear();
    // The first HUD takes the lights in this round. The second is stepped while they are taken, so
    // its colour is not sent.
    first->stepLighting(500.0);
    second->stepLighting(500.0);
    EXPECT_EQ(noted_, std::vector<std::string>{"2 FF0000F4"}) << "the second waits for the first";
    // The first HUD's 1000 ms end in this step, so it sends its colour once more, resets the
    // lights and lets them go. The second is stepped after that and can take them in the same
    // round; the order of the two calls matters for the expected list.
    first->stepLighting(500.0);
    second->stepLighting(500.0);
    EXPECT_EQ(noted_, (std::vector<std::string>{"2 FF0000F4", "2 FF0000F4", "reset", "2 FF00DAF4"}))
        << "once the first is done, the second's request shows for what is left of it";
    const double nan = std::nan("");
    // A frame time of NaN must not be subtracted, as the time left would become NaN too and never
    // compare as run out.
    second->stepLighting(nan);
    EXPECT_EQ(second->getLightRequest().time_left_ms, 0.0) << "a frame time that is no number ends it";
}

// A HUD lives for the whole race: its log of calls keeps the latest ones only, while the count and the last call
// of each function stay right however many calls were made.
TEST(HudInvokeLogBound, AnHoursCallsKeepOnlyTheLatestWithCountsAndLastCallsWhole) {
    HudInvokeLog log;
    const size_t calls = 100000;
    for (size_t i = 0; i < calls; ++i) {
        log.invoke("root.speed", {static_cast<int>(i)});
        // One lap call comes with every thousandth speed call, from i = 0 to 99000. That makes 100
        // lap calls with the arguments 0 to 99, the last of them long before the end of the run.
        if (i % 1000 == 0) log.invoke("root.lap", {static_cast<int>(i / 1000)});
    }
    // The log may grow past the number it keeps but must stay below twice that number, so old
    // entries can be dropped in batches and not one at each call.
    EXPECT_GE(log.getEntries().size(), HudInvokeLog::kKeptEntries);
    EXPECT_LT(log.getEntries().size(), 2 * HudInvokeLog::kKeptEntries);
    EXPECT_EQ(log.count("root.speed"), calls);
    EXPECT_EQ(log.count("root.lap"), calls / 1000);
    EXPECT_EQ(log.count("root.none"), 0u);
    ASSERT_NE(log.last("root.speed"), nullptr);
    EXPECT_EQ(log.last("root.speed")->args_, std::vector<std::string>{std::to_string(calls - 1)});
    ASSERT_NE(log.last("root.lap"), nullptr);
    // The last lap call is followed by 999 speed calls, yet it has to be found whether or not its
    // entry is still among the kept ones.
    EXPECT_EQ(log.last("root.lap")->args_, std::vector<std::string>{"99"});
    EXPECT_EQ(log.last("root.none"), nullptr);
    // The kept calls are the latest, oldest first.
    const std::vector<HudInvokeLog::Entry>& kept = log.getEntries();
    EXPECT_EQ(kept.back().args_[0], std::to_string(calls - 1));
    for (size_t i = 1; i < kept.size(); ++i) {
        // Only neighbouring speed calls are compared, since a lap call between two of them breaks
        // the pair. A step of exactly one shows that nothing was lost or reordered within the kept
        // part.
        if (kept[i].method_ == "root.speed" && kept[i - 1].method_ == "root.speed") {
            EXPECT_EQ(std::stoul(kept[i].args_[0]), std::stoul(kept[i - 1].args_[0]) + 1);
        }
    }
    // Clearing forgets the counts and last calls as well, not just the kept entries.
    log.clearEntries();
    EXPECT_TRUE(log.getEntries().empty());
    EXPECT_EQ(log.count("root.speed"), 0u);
    EXPECT_EQ(log.last("root.speed"), nullptr);
}
