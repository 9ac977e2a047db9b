// The front end's set-up screens and the lobby list over the shipped movies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI/ScaleformMovieBase.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/DriverSetupHUD.h"
#include "Tarvisk/hud/LobbyHUD.h"
#include "Tarvisk/hud/TurretSetupHUD.h"

namespace {
using SetupHUDTest = ShippedMovieFixture;

TEST_F(SetupHUDTest, AButtonPressReachesTheMovieOnceOnTheStepToPressed) {
    ref_ptr<DriverSetupHUD> driver = new DriverSetupHUD();
    ref_ptr<TurretSetupHUD> shooter = new TurretSetupHUD();
    EXPECT_EQ(driver->getKind(), ScaleformHUD::KIND_DRIVER_SETUP);
    EXPECT_EQ(shooter->getKind(), ScaleformHUD::KIND_TURRET_SETUP);
    // Four inputs give two calls: the first down is a press, the repeated down changes nothing,
    // the release sends nothing, and the last down is a press again.
    for (bool down : {true, true, false, true}) {
        driver->setMouseDown(down);
        shooter->setMouseDown(down);
    }
    // Both screens are expected to call the same movie function, the driver's, so one list serves
    // for the driver and the shooter.
    const std::vector<std::string> twice = {"HUDDriverSetupMouseDown()", "HUDDriverSetupMouseDown()"};
    EXPECT_EQ(driver->getMovieCallTexts(), twice);
    EXPECT_EQ(shooter->getMovieCallTexts(), twice);
}

TEST_F(SetupHUDTest, TheCursorGoesIntoTheMouseObjectOnlyWhenTheMovieHoldsOne) {
    ref_ptr<DriverSetupHUD> without = new DriverSetupHUD();
    EXPECT_FALSE(without->hasMouseDescription());
    // Without the object the position is dropped and not kept for later, so the movie receives no
    // call.
    without->setCursorPosition(0.25f, 0.75f);
    EXPECT_TRUE(without->getMovieCallTexts().empty());
    // The shooter set-up movie's script creates the object in this run.
    ref_ptr<ScaleformMovieBase> definition =
        resources_->loadAs<ScaleformMovieBase>("media:/" + std::string(TurretSetupHUD::kMovieFile), true);
    ASSERT_TRUE(definition);
    // The object is declared on the loaded definition before the HUD is made. The HUD has to find
    // it in its own movie, so this works only while both come from the same loaded definition.
    definition->declareObject(SetupScreenHUD::kMouseObject);
    ref_ptr<TurretSetupHUD> with = new TurretSetupHUD();
    ASSERT_TRUE(with->hasMouseDescription());
    with->setCursorPosition(0.25f, 0.75f);
    EXPECT_EQ(with->getMovieCallTexts(),
              (std::vector<std::string>{"MouseDescription.CURSOR_X = 0.25", "MouseDescription.CURSOR_Y = 0.75"}));
}

using LobbyHUDTest = ShippedMovieFixture;

GamePlayerDescription lobbyMember(uint64_t guid, uint32_t index, const std::string& name, int online,
                                  GamePlayerDescription::PlayerClass kind, GamePlayerDescription::ControllerType type) {
    GamePlayerDescription d;
    d.player_id.guid_ = guid;
    d.player_id.index_ = index;
    d.player_name = name;
    d.online_state = online;
    d.player_class = kind;
    d.controller_type = type;
    return d;
}

TEST_F(LobbyHUDTest, ListsTheDescriptionsByIdWithStateAndRole) {
    using D = GamePlayerDescription;
    // The order is mixed on purpose. Sorting goes by guid and then index, so Ana (7, 0) comes
    // first and Zed, with the largest guid, last. Bo and Bea share the id (7, 1), and the later
    // entry, Bea, takes the place, which leaves three of the four.
    const std::vector<D> members = {
        lobbyMember(~0ull, 0, "Zed", 2, D::PC_SHOOTER, D::CT_NETWORK),
        lobbyMember(7, 1, "Bo", 3, D::PC_DRIVER, D::CT_AI),
        lobbyMember(7, 0, "Ana", 1, D::PC_DRIVER, D::CT_HUMAN),
        lobbyMember(7, 1, "Bea", 2, D::PC_SPECTATOR, D::CT_HUMAN),
    };
    ref_ptr<LobbyHUD> hud = new LobbyHUD();
    hud->updatePlayerList(members);
    // The leading number is the place in the sorted list, not part of the player's id. State 1
    // reads as idle, with a tab before it, and state 2 as ready. The list goes out before the call
    // that gives its length.
    EXPECT_EQ(
        hud->getMovieCallTexts(),
        (std::vector<std::string>{"PlayerArray = [[\"0 Ana\t(idle)\", \"Driver\"], [\"1 Bea(ready)\", \"Undefined\"], "
                                  "[\"2 Zed(ready)\", \"MP-Shooter\"]]",
                                  "HUDLobbyUpdatePlayerlist(3)"}));
    // The controller type shows in the shooter's role: a network shooter is MP-Shooter and a
    // computer one AI-Shooter, while the computer driver Bo would be a plain Driver.
    EXPECT_EQ(LobbyHUD::roleOf(lobbyMember(1, 0, "", 0, D::PC_SHOOTER, D::CT_AI)), "AI-Shooter");
    EXPECT_EQ(LobbyHUD::lineOf(4, lobbyMember(1, 0, "Cy", 3, D::PC_DRIVER, D::CT_AI)), "4 Cy(invalid)");
    hud->getMovie()->clearCalls();
    // For an empty list only the call with the count 0 is sent and the array is not assigned, so a
    // movie has to go by the count.
    hud->updatePlayerList({});
    EXPECT_EQ(hud->getMovieCallTexts(), (std::vector<std::string>{"HUDLobbyUpdatePlayerlist(0)"}));
}
}  // namespace
