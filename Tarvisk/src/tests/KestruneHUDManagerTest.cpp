// The game's HUD sets over the shipped movies: what each row holds, the
// finders, and nothing at all without the movie service.
#include <gtest/gtest.h>

#include "ShippedMovieFixture.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/StartScreenHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"

namespace {
class KestruneHUDManagerTest : public ShippedMovieFixture {
protected:
    void TearDown() override {
        manager_ = nullptr;
        MovieServiceFixture::TearDown();
    }
    ref_ptr<KestruneHUDManager> manager_ = new KestruneHUDManager();
};

TEST_F(KestruneHUDManagerTest, WithoutTheMovieServiceNoRowIsFilledAndEveryFinderIsNull) {
    dropModule();
    for (int row = 0; row < 3; ++row) manager_->createHuds(row);
    for (int row = 0; row < 3; ++row) EXPECT_FALSE(manager_->hasHuds(row)) << row;
    EXPECT_EQ(manager_->findHudKind1(), nullptr);
    EXPECT_EQ(manager_->findHudKind5(), nullptr);
    EXPECT_EQ(manager_->findHudKind6(), nullptr);
}

TEST_F(KestruneHUDManagerTest, TheFrontEndRowHoldsItsHudsInOrderUnshown) {
    manager_->createHudRow(0);
    ASSERT_GE(manager_->getHudCount(0), 2);
    EXPECT_NE(dynamic_cast<StartScreenHUD*>(manager_->findHud(ScaleformHUD::KIND_START_SCREEN, 0)), nullptr);
    EXPECT_NE(dynamic_cast<UtilsHUD*>(manager_->findHudKind5()), nullptr);
    EXPECT_FALSE(manager_->findHud(ScaleformHUD::KIND_START_SCREEN, 0)->isPlaying());
    EXPECT_EQ(manager_->findHudInAnyRow(ScaleformHUD::KIND_START_SCREEN), manager_->findHud(0, 0));
    // A second call appends a second set.
    const int count = manager_->getHudCount(0);
    manager_->createHuds(0);
    EXPECT_EQ(manager_->getHudCount(0), 2 * count);
    EXPECT_EQ(manager_->findHud(ScaleformHUD::KIND_START_SCREEN, 0), manager_->findHudInAnyRow(0));
    manager_->clearMovieList(0);
    EXPECT_TRUE(module_->getMovieList(ScaleformModule::STAGE_OVERLAY).empty());
}

TEST_F(KestruneHUDManagerTest, AnotherRowCreatesNothing) {
    manager_->createHuds(3);
    manager_->createHuds(-1);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(manager_->getHudCount(row), 0) << row;
}
}  // namespace
