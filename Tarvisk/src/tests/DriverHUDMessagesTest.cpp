// The driver HUD's one-shot messages: each member's movie path and arguments,
// the fallbacks when the movie lacks the function, the alerts and small
// messages, the hooks that leave the movie alone, and the message box's lines.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "GUI/ScaleformMovieBase.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"

namespace {
// A movie without content that still takes and records every call made in these tests. Refusal has
// to be asked for with removeFunction.
ref_ptr<ScaleformMovieInstance> emptyMovie() { return (new ScaleformMovieBase(swf::MovieFile()))->createInstance(); }

// Needed where a test reads texts and elements, which the empty movie does not have.
ref_ptr<ScaleformMovieInstance> shippedDriverMovie() {
    // Opened as binary so that no line-end translation changes the bytes before they are parsed.
    std::ifstream in(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/hud/hud_driver.swf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    swf::MovieFile file;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(file.parse(bytes)) << file.error();
    return (new ScaleformMovieBase(file))->createInstance();
}

// The texts of the movie's calls of one path, as the movie received them.
std::vector<std::string> callsOf(const ScaleformMovieInstance& movie, const std::string& path) {
    std::vector<std::string> texts;
    for (const ScaleformMovieCall& call : movie.getCalls())
        if (call.path == path) texts.push_back(call.toText());
    return texts;
}

// One line of fallback text as the HUD handed it to the drawing callback, kept so that position,
// size and colour can be checked without a renderer.
struct DrawnText {
    float x, y;
    unsigned size;
    RGBA_float colour;
    std::string text;
};

// Holds one HUD, its movie, the clock the HUD reads and the fallback lines it draws. Time stands
// still unless a test moves clock_, which makes throttles and message times repeatable.
class DriverHUDMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { make(emptyMovie()); }
    // Replaces the movie and the HUD together, so that a case starts without the throttles or
    // messages of the one before. clock_ and drawn_ are left as they are.
    void make(ref_ptr<ScaleformMovieInstance> movie) {
        movie_ = movie;
        hud_ = new VehiclePlayerHUD(0, movie);
        // Reads clock_ through this at each call, so a change made by a test counts from the HUD's
        // next look at the time.
        hud_->setClock([this] { return clock_; });
        hud_->setFallbackText(
            [this](float x, float y, unsigned size, const RGBA_float& colour, const std::string& text) {
                drawn_.push_back({x, y, size, colour, text});
            });
    }
    std::vector<std::string> calls(const std::string& path) const { return callsOf(*movie_, path); }

    double clock_ = 100.0;
    ref_ptr<ScaleformMovieInstance> movie_;
    ref_ptr<VehiclePlayerHUD> hud_;
    std::vector<DrawnText> drawn_;
};

// Every member and what the movie receives: the path and the arguments in the movie's order.
TEST_F(DriverHUDMessagesTest, EachMemberCallsItsMovieFunctionWithItsArguments) {
    using Hud = VehiclePlayerHUD;
    const struct {
        std::function<void(Hud&)> send;
        const char* call;
    } cases[] = {
        {[](Hud& h) { h.hudSendShieldActivated(); }, "root.send_message.shield_activated()"},
        {[](Hud& h) { h.hudSendShieldDepleted(); }, "root.send_message.shield_depleted()"},
        {[](Hud& h) { h.hudSendTurretUpgrade("Rocket"); }, "root.send_message.turret_upgrade(\"Rocket\")"},
        {[](Hud& h) { h.hudSendOpponentsTurretsDowngraded(); }, "root.send_message.opponents_turrets_downgraded()"},
        {[](Hud& h) { h.hudSendTurretAmmoAdded("Burst", 40); }, "root.send_message.turret_ammo_added(\"Burst\", 40)"},
        // A kill by the shooter of team 2 on another team: slot 5, relation 2; by the own team's, relation 1.
        {[](Hud& h) { h.hudSendPlayerKilledSelf("Quill", 5, false, 3); },
         "root.send_message.player_killed_self(\"Quill\", 5, 2, 3)"},
        {[](Hud& h) { h.hudSendPlayerKilledSelf("Sable", 1, true, 3); },
         "root.send_message.player_killed_self(\"Sable\", 1, 1, 3)"},
        {[](Hud& h) { h.hudSendPlayerKilledByShooter("Ana", 4, false, true); },
         "root.send_message.player_killed_by_shooter(\"Ana\", 4, 2, true)"},
        {[](Hud& h) { h.hudSendPlayerKilledByRicochet("Ana", 3, true); },
         "root.send_message.player_killed_by_ricochet(\"Ana\", 3, 1)"},
        {[](Hud& h) { h.hudSendPlayerKilledOther("Marlo", 4, false, false); },
         "root.send_message.player_killed_other(\"Marlo\", 4, 2, false)"},
        {[](Hud& h) { h.hudSendFriendlyFire(); }, "root.send_message.friendly_fire()"},
        {[](Hud& h) { h.hudSendOutOfAngels(); }, "root.send_message.out_of_angels()"},
        {[](Hud& h) { h.hudSendOutOfBarrels(true); }, "root.send_message.out_of_barrels(true)"},
        {[](Hud& h) { h.hudSendOutOfTrack("Player"); }, "root.send_message.out_of_track(\"Player\")"},
        {[](Hud& h) { h.hudSendTrackWrongWay("Player"); }, "root.send_message.track_wrong_way(\"Player\")"},
        {[](Hud& h) { h.hudSendRespawn(); }, "root.send_message.respawn()"},
        {[](Hud& h) { h.hudSendVehicleWrecked("Player"); }, "root.send_message.vehicle_wrecked(\"Player\")"},
        {[](Hud& h) { h.hudSendShortcutOpen(); }, "root.send_message.shortcut_open()"},
        {[](Hud& h) { h.hudSendNitroRefill(); }, "root.send_message.nitro_refill()"},
        {[](Hud& h) { h.hudSendMissileLockOn(); }, "root.send_message.missile_lock_on()"},
        {[](Hud& h) { h.hudSendAboutToBlowOther("Vesper", 2, false); },
         "root.send_message.about_to_blow_other(\"Vesper\", 2, 2)"},
        {[](Hud& h) { h.hudSendAboutToBlowSelf(); }, "root.send_message.about_to_blow_self()"},
        {[](Hud& h) { h.hudSendTakesLead("Marlo", 4, true); }, "root.send_message.takes_lead(\"Marlo\", 4, 1)"},
        {[](Hud& h) { h.hudSendLastLap(); }, "root.send_message.last_lap()"},
        {[](Hud& h) {
             // Both values go by pointer, so they need names that outlive the call. The movie
             // receives 1.5 as it is, but 3 for the limit of 2: one second is added to it.
             const float elapsed = 1.5f, limit = 2.0f;
             h.hudSendRespawnNotification(&elapsed, &limit);
         },
         "root.send_message.respawn_notification(1.5, 3)"},
        // The shooter of team 1 left: slot 3.
        {[](Hud& h) { h.hudSendPlayerDisconnect("Sable", 3); }, "root.send_message.player_disconnect(\"Sable\", 3)"},
        {[](Hud& h) { h.hudSendPlayerLeveledUp("Player", 0, 7, -1); },
         "root.send_message.player_leveled_up(\"Player\", 0, 7, -1)"},
        {[](Hud& h) { h.hudSendPlayerShieldProtected(1, 0.5f, 12); },
         "root.send_message.player_shield_protected(1, 0.5, 12)"},
        {[](Hud& h) { h.hudSendPlayerCleanLap(50); }, "root.send_message.player_clean_lap(50)"},
        {[](Hud& h) { h.hudSendDrift(120); }, "root.send_message.drift(120)"},
        {[](Hud& h) { h.hudSendPressKeyToRespawn(true); }, "root.send_message.press_key_to_respawn(true)"},
        {[](Hud& h) { h.hudAlert("Affirmative!"); }, "root.alert(\"Affirmative!\")"},
        {[](Hud& h) { h.hudShowPlayerCommunication(true, 3); }, "root.showPlayerCommunication(true, 3)"},
        {[](Hud& h) { h.hudSetRaceEndCountdown(9); }, "root.setRaceEndCountdown(9)"},
    };
    for (const auto& c : cases) {
        // A new HUD for each case keeps a throttle started by one message from holding back a
        // later one.
        make(emptyMovie());
        c.send(*hud_);
        const std::vector<ScaleformMovieCall> made = movie_->getCalls();
        // Stops before made[0] is read if nothing was sent. Exactly one call also means that
        // neither building the HUD nor the message itself sent anything extra.
        ASSERT_EQ(made.size(), 1u) << c.call;
        EXPECT_EQ(made[0].toText(), c.call);
        // make does not empty drawn_, so this covers the cases already run as well.
        EXPECT_TRUE(drawn_.empty()) << c.call << ": the movie took it, so no fallback";
    }
}

TEST_F(DriverHUDMessagesTest, AlertsAndSmallMessagesCarryTheirFixedTexts) {
    using Hud = VehiclePlayerHUD;
    const struct {
        std::function<void(Hud&)> send;
        const char* path;
        const char* text;
    } cases[] = {
        {[](Hud& h) { h.hudAlertCalloutReply("Sable", true); }, "root.alert", "Sable: Affirmative!"},
        // The colon and the blank come from the suffix; nothing else is inserted.
        {[](Hud& h) { h.hudAlertCalloutReply("Sable", false); }, "root.alert", "Sable: Sorry, not possible right now!"},
        {[](Hud& h) { h.hudAlertCalloutReply("", true); }, "root.alert", ": Affirmative!"},
        {[](Hud& h) { h.hudAlertShooterNeedsWeapons(); }, "root.alert", "Your shooter needs more weapons!"},
        {[](Hud& h) { h.hudAlertTakeShortcut(); }, "root.alert", "Take the next shortcut!"},
        {[](Hud& h) { h.hudAlertHealthBonus(); }, "root.alert", "+ 20% health"},
        {[](Hud& h) { h.hudSmallMessageUseShield("E"); }, "root.send_message.small_message",
         "Press E to use the Shield"},
        {[](Hud& h) { h.hudSmallMessageShieldState(true); }, "root.send_message.small_message", "Shield Up"},
        {[](Hud& h) { h.hudSmallMessageShieldState(false); }, "root.send_message.small_message", "Shield Down"},
        {[](Hud& h) { h.hudSmallMessageShieldRecharged(); }, "root.send_message.small_message", "Shield Recharged"},
    };
    for (const auto& c : cases) {
        make(emptyMovie());
        c.send(*hud_);
        // Comparing the whole list also catches a message sent twice. Texts appear in quotes in a
        // recorded call, so the expected string adds them.
        EXPECT_EQ(calls(c.path), std::vector<std::string>{std::string(c.path) + "(\"" + c.text + "\")"}) << c.text;
    }
}

TEST_F(DriverHUDMessagesTest, TheRespawnCountdownFallsBackToARedLineWhenTheMovieLacksIt) {
    movie_->removeFunction("root.send_message.respawn_notification");
    // Minimum crash time 2: the countdown until 3 s, the prompt just after.
    const float limit = 2.0f;
    // With a limit of 2 the countdown runs up to and including 3 s: 3.0 still gives "rezTime: 3",
    // and 3.01 gives the prompt. The last case goes back to 0 on the same HUD and must show the
    // countdown again, so the prompt does not stick.
    const struct {
        float elapsed;
        const char* text;
    } cases[] = {
        {1.5f, "rezTime: 1.5"}, {3.0f, "rezTime: 3"}, {3.01f, " press [Back] to respawn "}, {0.0f, "rezTime: 0"}};
    for (const auto& c : cases) {
        // Each call draws one line, so the list is emptied to keep the line under test at index 0.
        drawn_.clear();
        hud_->hudSendRespawnNotification(&c.elapsed, &limit);
        ASSERT_EQ(drawn_.size(), 1u) << c.text;
        EXPECT_EQ(drawn_[0].text, c.text);
        EXPECT_FLOAT_EQ(drawn_[0].x, 10.0f);
        EXPECT_FLOAT_EQ(drawn_[0].y, 490.0f);
        EXPECT_EQ(drawn_[0].size, 20u);
        EXPECT_FLOAT_EQ(drawn_[0].colour.r, 1.0f);
        EXPECT_FLOAT_EQ(drawn_[0].colour.g, 0.0f);
        EXPECT_FLOAT_EQ(drawn_[0].colour.a, 1.0f);
    }
    // A refused call is not recorded, which is why the tests look at drawn_ to see it.
    EXPECT_TRUE(calls("root.send_message.respawn_notification").empty());
}

// Goes through the three cases that matter: taken, refused with nothing to show, and refused with
// a prompt to show. Only the last one draws, and the text it draws is the path itself.
TEST_F(DriverHUDMessagesTest, TheRespawnPromptFallsBackOnlyWhenShownAndRefused) {
    hud_->hudSendPressKeyToRespawn(true);
    EXPECT_TRUE(drawn_.empty()) << "the movie took it";
    movie_->removeFunction("root.send_message.press_key_to_respawn");
    hud_->hudSendPressKeyToRespawn(false);
    EXPECT_TRUE(drawn_.empty()) << "no prompt to draw";
    hud_->hudSendPressKeyToRespawn(true);
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].text, "root.send_message.press_key_to_respawn");
    EXPECT_EQ(drawn_[0].size, 20u);
}

TEST_F(DriverHUDMessagesTest, WrongWayFallsBackToItsPathInLargeRed) {
    movie_->removeFunction("root.send_message.track_wrong_way");
    hud_->hudSendTrackWrongWay("Player");
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].text, "root.send_message.track_wrong_way");
    EXPECT_EQ(drawn_[0].size, 32u);
    // Held back by its throttle: no second line either.
    clock_ += 1.0;
    // The refused call before has started the throttle all the same; otherwise this one would draw
    // a second line a second later.
    hud_->hudSendTrackWrongWay("Player");
    EXPECT_EQ(drawn_.size(), 1u);
}

// Here the fallback is another movie call rather than drawn text, so drawn_ has to stay empty. The
// first call is taken and shows that the small message is not sent along with it.
TEST_F(DriverHUDMessagesTest, ARefusedShieldProtectionSendsTheSmallMessageShielded) {
    hud_->hudSendPlayerShieldProtected(0, 1.0f, 5);
    EXPECT_TRUE(calls("root.send_message.small_message").empty()) << "a taken call has no fallback";
    movie_->removeFunction("root.send_message.player_shield_protected");
    hud_->hudSendPlayerShieldProtected(0, 1.0f, 5);
    EXPECT_EQ(calls("root.send_message.small_message"),
              std::vector<std::string>{"root.send_message.small_message(\"SHIELDED\")"});
    EXPECT_TRUE(drawn_.empty());
}

TEST_F(DriverHUDMessagesTest, AHiddenOrMissingMovieGetsNothingAndDrawsNoFallback) {
    // Removed so that a wrong-way message would draw its fallback if the hidden HUD let it
    // through.
    movie_->removeFunction("root.send_message.track_wrong_way");
    hud_->setVisible(false);
    // Cleared after hiding, so that anything sent by hiding the HUD is not counted.
    movie_->clearCalls();
    hud_->hudSendTrackWrongWay("Player");
    hud_->hudSendOutOfTrack("Player");
    hud_->hudSendPressKeyToRespawn(true);
    hud_->hudSendLastLap();
    EXPECT_TRUE(movie_->getCalls().empty());
    EXPECT_TRUE(drawn_.empty());
    EXPECT_TRUE(hud_->getVoiceOvers().empty());
    // The throttle was not touched: shown again a second later, the message goes at once.
    hud_->setVisible(true);
    clock_ += 1.0;
    // Had the hidden attempt counted for the throttle, this call could be held back, as the
    // repeated wrong-way message is after the same second.
    hud_->hudSendOutOfTrack("Player");
    EXPECT_EQ(calls("root.send_message.out_of_track").size(), 1u);
    // Built without a movie but with a drawing callback, so an unwanted fallback would show up in
    // drawn_.
    ref_ptr<VehiclePlayerHUD> noMovie = new VehiclePlayerHUD(0);
    noMovie->setFallbackText([this](float, float, unsigned, const RGBA_float&, const std::string& text) {
        drawn_.push_back({0, 0, 0, {}, text});
    });
    noMovie->hudSendPressKeyToRespawn(true);
    noMovie->hudSendTrackWrongWay("Player");
    EXPECT_TRUE(drawn_.empty());
}

// These members only store what they are told. Both the movie's record and the HUD's own list of
// sent invokes must stay empty, while the getters return the stored values.
TEST_F(DriverHUDMessagesTest, TheHooksLeaveTheMovieAlone) {
    movie_->clearCalls();
    hud_->onLockReleased();
    hud_->onAirtime(640.0f);
    hud_->onHitByBullet("Sable");
    // The two amounts differ so that the checks below can tell them apart: load is the second one,
    // 0.75, and capped is the last flag.
    hud_->onNitroLoadAdded(0.5f, 0.75f, false, true);
    hud_->onHealthUpdate(100.0f, 80.0f);
    hud_->setTimeTillOver(12.0f, true);
    EXPECT_TRUE(movie_->getCalls().empty());
    EXPECT_TRUE(hud_->getSentInvokes().empty());
    EXPECT_EQ(hud_->getLocksReleased(), 1u);
    EXPECT_FLOAT_EQ(hud_->getLastAirtime(), 640.0f);
    EXPECT_EQ(hud_->getLastHitBy(), "Sable");
    EXPECT_FLOAT_EQ(hud_->getLastNitroLoadAdded().load, 0.75f);
    EXPECT_TRUE(hud_->getLastNitroLoadAdded().capped);
}

// Uses the shipped movie, because the check reads the line in the box and whether the box is
// visible. All cases share one HUD and one movie, so each message has to take the place of the one
// before.
TEST_F(DriverHUDMessagesTest, TheMessageBoxShowsTheRaceEventsAndThePromptWhileItLasts) {
    make(shippedDriverMovie());
    const struct {
        std::function<void(VehiclePlayerHUD&)> send;
        const char* line;
    } cases[] = {
        {[](VehiclePlayerHUD& h) { h.hudSendShieldActivated(); }, "Shield activated"},
        {[](VehiclePlayerHUD& h) { h.hudSendShieldDepleted(); }, "Shield depleted"},
        {[](VehiclePlayerHUD& h) { h.hudSendDrift(120); }, "Drift +120"},
        {[](VehiclePlayerHUD& h) { h.hudSendPlayerCleanLap(50); }, "Clean lap +50 XP"},
        {[](VehiclePlayerHUD& h) { h.hudSendOutOfTrack("Player"); }, "Back to the track!"},
        {[](VehiclePlayerHUD& h) { h.hudSendTrackWrongWay("Player"); }, "Wrong way!"},
        {[](VehiclePlayerHUD& h) { h.hudSendNitroRefill(); }, "Nitro refilled"},
        {[](VehiclePlayerHUD& h) { h.hudSendPressKeyToRespawn(true); }, "Press [Back] to respawn"},
    };
    std::string line;
    for (const auto& c : cases) {
        // Each after the last one's time in the box.
        clock_ += VehiclePlayerHUD::kMessageSeconds;
        // The clock has moved on by kMessageSeconds, so the box is free again and the earlier line
        // cannot be mistaken for this one.
        c.send(*hud_);
        ASSERT_TRUE(movie_->getText(VehiclePlayerHUD::kMessageBoxText, line));
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(movie_->isElementVisible("root.message_box")) << c.line;
    }
    // Told every frame: the prompt stays while it lasts and goes with it.
    hud_->hudSendPressKeyToRespawn(true);
    EXPECT_TRUE(movie_->isElementVisible("root.message_box"));
    // false takes the prompt away at once; the clock has not moved, so the box did not close by
    // running out.
    hud_->hudSendPressKeyToRespawn(false);
    EXPECT_FALSE(movie_->isElementVisible("root.message_box"));
    // The three calls are the one from the table and the two just above. The false is passed on
    // too, and no throttle drops any of them.
    EXPECT_EQ(calls("root.send_message.press_key_to_respawn").size(), 3u) << "each frame reaches the movie";
    hud_->hudHideMessageBox();
    // Starts at a value the movie would not give, so the 0 below must have been read from it. The
    // box is already hidden by then, and hiding it again must leave it so.
    double visible = -1.0;
    ASSERT_TRUE(movie_->getNumber("root.message_box.visible", visible));
    EXPECT_EQ(visible, 0.0);
}
}  // namespace
