// The game's HUD sets over the shipped movies: what each row holds, the
// finders, and nothing at all without the movie service.
#include <gtest/gtest.h>

#include "GUI/tests/MovieServiceFixture.h"
#include "Tarvisk/hud/KestruneHUDManager.h"

namespace {
class KestruneHUDManagerTest : public MovieServiceFixture {
protected:
    KestruneHUDManagerTest() : MovieServiceFixture(std::string(TARVISK_SOURCE_DIR) + "/Tarvisk/media/") {}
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

TEST_F(KestruneHUDManagerTest, AnotherRowCreatesNothing) {
    manager_->createHuds(3);
    manager_->createHuds(-1);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(manager_->getHudCount(row), 0) << row;
}
}  // namespace
