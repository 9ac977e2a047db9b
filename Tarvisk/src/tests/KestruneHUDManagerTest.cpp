// The game's HUD sets over the shipped movies: what each row holds, the
// finders, and nothing at all without the movie service.
#include <gtest/gtest.h>

#include <vector>

#include "GUI/ScaleformModule.h"
#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/DriverSetupHUD.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/LobbyHUD.h"
#include "Tarvisk/hud/ResultHUD.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/TurretSetupHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

namespace {
// The kinds of a row in their order.
class InspectableHUDManager : public KestruneHUDManager {
public:
    // Reads the base's rows directly and keeps their order. The row number is not checked, so it
    // must be a row that exists.
    std::vector<int> kinds(int row) const {
        std::vector<int> found;
        for (const ref_ptr<ScaleformHUD>& hud : rows_[row]) found.push_back(hud->getKind());
        return found;
    }

protected:
    // Not public, so the manager cannot live on the stack or be deleted by hand; it goes with its
    // last reference.
    ~InspectableHUDManager() override = default;
};

class KestruneHUDManagerTest : public ShippedMovieFixture {
protected:
    void TearDown() override {
        // The manager is let go before the movie service that its HUDs were created over is taken
        // down.
        manager_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    ref_ptr<InspectableHUDManager> manager_ = new InspectableHUDManager();
};

TEST_F(KestruneHUDManagerTest, WithoutTheMovieServiceNoRowIsFilledAndEveryFinderIsNull) {
    // The service goes before anything is created, so filling the rows must leave them empty
    // instead of failing.
    dropModule();
    for (int row = 0; row < 3; ++row) manager_->createHuds(row);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(manager_->hasHuds(row)) << row;
    EXPECT_EQ(manager_->findHudKind1(), nullptr);
    EXPECT_EQ(manager_->findHudKind5(), nullptr);
    EXPECT_EQ(manager_->findHudKind6(), nullptr);
}

TEST_F(KestruneHUDManagerTest, EachRowHoldsItsHudsInOrderUnshown) {
    manager_->createHudRow(0);
    manager_->createHuds(1);
    // The menu HUD, once it exists, joins row 0 between the overlays and the set-up screens.
    std::vector<int> kinds = manager_->kinds(0);
    // With the menu the row reads 0, 5, menu, 2, 3. Taking out index 2 leaves the same four kinds
    // to compare as a row without it.
    if (kinds.size() == 5) {
        EXPECT_EQ(kinds[2], ScaleformHUD::KIND_MENU);
        kinds.erase(kinds.begin() + 2);
    }
    EXPECT_EQ(kinds, (std::vector<int>{0, 5, 2, 3}));
    // The cast gives null both for an absent HUD and for one of another class, so a single check
    // covers both.
    EXPECT_NE(dynamic_cast<StartScreenHUD*>(manager_->findHud(ScaleformHUD::KIND_START_SCREEN, 0)), nullptr);
    EXPECT_NE(dynamic_cast<UtilsHUD*>(manager_->findHudKind5()), nullptr);
    EXPECT_NE(dynamic_cast<DriverSetupHUD*>(manager_->findHudKind2()), nullptr);
    EXPECT_NE(dynamic_cast<TurretSetupHUD*>(manager_->findHudKind3()), nullptr);
    EXPECT_NE(dynamic_cast<LobbyHUD*>(manager_->findHudKind4()), nullptr);
    EXPECT_EQ(manager_->getHudCount(1), 1);
    EXPECT_FALSE(manager_->hasHuds(2));
    // Row 2 has not been filled, and the result HUD is looked for there.
    EXPECT_EQ(manager_->findResultHud(), nullptr);
    for (int kind : {0, 2, 3}) EXPECT_FALSE(manager_->isHudPlaying(kind, 0)) << kind;
    EXPECT_EQ(manager_->findHudInAnyRow(ScaleformHUD::KIND_LOBBY), manager_->findHudKind4());
    manager_->clearMovieList(0);
    EXPECT_TRUE(module_->getMovieList(ScaleformModule::STAGE_OVERLAY).empty());
}

TEST_F(KestruneHUDManagerTest, TheResultRowFollowsTheGameScene) {
    manager_->createHuds(2);
    ScaleformHUD* first = manager_->findHudKind6();
    ASSERT_NE(dynamic_cast<ResultHUD*>(first), nullptr);
    // After a second call the row holds two HUDs, and the finder still gives the one from the
    // first call.
    manager_->createHuds(2);
    EXPECT_EQ(manager_->getHudCount(2), 2);
    EXPECT_EQ(manager_->findResultHud(), first);
    // `first` is not used after this, as the row lets go of its HUDs here.
    manager_->clearMovieList(2);
    EXPECT_EQ(manager_->findHudKind6(), nullptr);
}

TEST_F(KestruneHUDManagerTest, AnotherRowCreatesNothing) {
    // The rows are 0 to 2, so 3 and -1 lie just outside either end; neither may spill into a real
    // row.
    manager_->createHuds(3);
    manager_->createHuds(-1);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(manager_->getHudCount(row), 0) << row;
}
}  // namespace
