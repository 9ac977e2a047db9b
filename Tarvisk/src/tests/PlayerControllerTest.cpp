#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tarvisk/players/PlayerControllerManager.h"

namespace {

std::vector<std::string>* playerControllerG_journal = nullptr;  // owned by the fixture while a test runs

class QuietPlayer : public GamePlayer {
public:
    explicit QuietPlayer(const char* name) : GamePlayer(GamePlayerDescription()) { setPlayerName(name); }
    void update(float) override {}
};

class DriveController : public PlayerController {
public:
    explicit DriveController(PlayerControllerManager* manager) : PlayerController(manager) {}
    void update(float frameTime) override {
        // The cast drops any fraction, so a frame time of 16.0f is recorded as "drive 16".
        playerControllerG_journal->push_back("drive " + std::to_string(int(frameTime)));
    }
    ~DriveController() override { playerControllerG_journal->push_back("drive gone"); }
};

// Its destructor records nothing, so releasing one leaves no trace in the journal.
class ShootController : public PlayerController {
public:
    explicit ShootController(PlayerControllerManager* manager) : PlayerController(manager) {}
    void update(float) override { playerControllerG_journal->push_back("shoot"); }
};

// Derived from a controller class, so never taken for it.
class SpecialDriveController : public DriveController {
public:
    explicit SpecialDriveController(PlayerControllerManager* manager) : DriveController(manager) {}
};

class PlayerControllerTest : public ::testing::Test {
protected:
    void SetUp() override { playerControllerG_journal = &journal_; }
    void TearDown() override {
        // The manager goes first: releasing it can destroy drive controllers, whose destructor
        // still writes through the global.
        manager_ = nullptr;
        playerControllerG_journal = nullptr;
    }

    std::vector<std::string> journal_;
    ref_ptr<PlayerControllerManager> manager_{new PlayerControllerManager()};
    ref_ptr<GamePlayer> a_{new QuietPlayer("a")}, b_{new QuietPlayer("b")};
};

TEST_F(PlayerControllerTest, RegisteringIsOncePerPlayerAndUnknownPlayersLeaveTheList) {
    ref_ptr<DriveController> drive = manager_->findController<DriveController>(true);
    drive->registerPlayer(a_);
    drive->registerPlayer(a_);
    EXPECT_EQ(drive->getNumPlayers(), 1u);
    drive->unregisterPlayer(b_);
    EXPECT_EQ(drive->getNumPlayers(), 1u);
    EXPECT_EQ(drive->getManager(), manager_.get());
    drive->clearPlayers();
    EXPECT_EQ(drive->getNumPlayers(), 0u);
}

TEST_F(PlayerControllerTest, TypedOperationsMatchTheExactClass) {
    EXPECT_EQ(manager_->findController<DriveController>(false).get(), nullptr);
    manager_->unregisterFromController<DriveController>(a_);  // none: nothing happens
    // Created before the plain one, so a lookup that accepted derived classes would return this
    // controller below and the count would stay at 1.
    manager_->findController<SpecialDriveController>(true);
    ref_ptr<DriveController> plain = manager_->findController<DriveController>(true);
    EXPECT_EQ(manager_->getControllers().size(), 2u);
    EXPECT_EQ(typeid(*plain), typeid(DriveController));

    manager_->registerWithController<DriveController>(a_);
    manager_->registerWithController<DriveController>(b_);
    manager_->registerWithController<ShootController>(a_);
    EXPECT_EQ(plain->getNumPlayers(), 2u);
    // The list follows controller creation order and keeps duplicates: a and b from the drive
    // controller, then a again from the shoot controller.
    const auto all = manager_->getAllRegisteredPlayers();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], a_);
    EXPECT_EQ(all[2], a_);

    manager_->unregisterFromController<DriveController>(a_);
    EXPECT_NE(manager_->findController<DriveController>(false).get(), nullptr);
    // The test's own reference has to go, or the controller would outlive its removal from the
    // manager and "drive gone" would not be recorded.
    plain = nullptr;
    journal_.clear();
    manager_->unregisterFromController<DriveController>(b_);
    EXPECT_EQ(journal_, (std::vector<std::string>{"drive gone"}));  // the last player took its controller
    EXPECT_EQ(manager_->findController<DriveController>(false).get(), nullptr);
    EXPECT_EQ(manager_->getControllers().size(), 2u);
    EXPECT_EQ(typeid(*manager_->getControllers()[0]), typeid(SpecialDriveController));
}

TEST_F(PlayerControllerTest, UpdateRunsInCreationOrderAndClearingReleases) {
    manager_->update(5.0f);
    EXPECT_TRUE(journal_.empty());
    manager_->findController<ShootController>(true);
    manager_->registerWithController<DriveController>(a_);
    manager_->update(16.0f);
    EXPECT_EQ(journal_, (std::vector<std::string>{"shoot", "drive 16"}));
    journal_.clear();
    manager_->clearControllers();
    EXPECT_EQ(journal_, (std::vector<std::string>{"drive gone"}));
    EXPECT_TRUE(manager_->getAllRegisteredPlayers().empty());
    // Only the fixture's reference is left, so the cleared controllers gave up theirs.
    EXPECT_EQ(a_->referenceCount(), 1);
    EXPECT_TRUE(manager_->getKeyboardControlSupported());
    manager_->setKeyboardControlSupported(false);
    EXPECT_FALSE(manager_->getKeyboardControlSupported());
}

}  // namespace
