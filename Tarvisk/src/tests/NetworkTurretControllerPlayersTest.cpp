// What a peer's kill, shortcut, callout and nitro records do to its remote
// shooter and that shooter's partner driver here; records from any other peer,
// or naming a shooter this machine runs itself, change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "KestruneTurretGamePlayerTestSupport.h"
#include "PlacedPowerupSupport.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/players/NetworkTurretController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/PlayerMessages.h"

namespace {

constexpr uint64_t kLocal = 1;
constexpr uint64_t kOwner = 2;   // the remote shooter's own peer
constexpr uint64_t kForger = 3;  // another connected peer

class RemoteShooterMessagesTest : public ShooterFixture {
protected:
    void SetUp() override {
        ShooterFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before its cars and players are used.
        if (HasFatalFailure()) return;
        local_ = std::make_unique<NetworkEntity>(&transport_, kLocal);
        owner_ = std::make_unique<NetworkEntity>(&transport_, kOwner);
        forger_ = std::make_unique<NetworkEntity>(&transport_, kForger);
        // Three entities live in one process, and the one created first has to be the instance:
        // this machine is peer 1, and the other two only lend their ids as senders.
        ASSERT_EQ(NetworkEntity::getInstance(), local_.get());
        controllers_ = new PlayerControllerManager();
        ASSERT_NE(teamCar(0), nullptr);
        ASSERT_NE(teamCar(1), nullptr);
        driver(1)->setPlayerName("Rival");
        remote_ = gunner(kOwner, 0, GamePlayerDescription::CT_NETWORK);
        controllers_->createNetworkTurretController(ref_ptr<GamePlayer>(remote_));
        // Ours, though its id names the owner peer: no peer speaks for it.
        GamePlayerDescription d;
        // It shares the guid of the remote shooter's peer and differs in index and controller
        // type, so a check of the guid alone would wrongly accept the owner's records for it.
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_id.guid_ = kOwner;
        d.player_id.index_ = 1;
        d.team_id = 1;
        ref_ptr<KestruneTurretGamePlayer> mine(new KestruneTurretGamePlayer(manager(), d, ""));
        players_->addPlayer(ref_ptr<GamePlayer>(mine.get()));
        gunners_.push_back(mine);
        // The raw pointer stays good because gunners_ holds a reference to the same player.
        local_gunner_ = mine.get();
        controllers_->createNetworkTurretController(ref_ptr<GamePlayer>(local_gunner_));
    }
    void TearDown() override {
        // The controllers go first, while the network entities still exist; the entities then go
        // in the reverse order of their creation, and the base fixture comes last.
        controllers_ = ref_ptr<PlayerControllerManager>();
        forger_.reset();
        owner_.reset();
        local_.reset();
        ShooterFixture::TearDown();
    }
    // Hands the record straight to the controller, without the transport. The sender is stamped by
    // hand, which is how a test speaks as the owner or as the forger.
    void deliver(NetworkMessage& message, uint64_t from) {
        message.setSenderPeer(from);
        controllers_->findNetworkTurretController(false)->onNetworkMessage(&message);
    }
    const VehiclePlayerHUD& partnerHud() const { return *driver(0)->getVehiclePlayerHUD(); }

    // Declared before the entities, which are built on its address, so that it is destroyed after
    // them.
    LoopbackTransport transport_;
    std::unique_ptr<NetworkEntity> local_, owner_, forger_;
    ref_ptr<PlayerControllerManager> controllers_;
    KestruneTurretGamePlayer* remote_ = nullptr;
    KestruneTurretGamePlayer* local_gunner_ = nullptr;
};

// The kill count is never reset between the cases, so the accepted one stands last: a final count
// of 1 also shows that the two refused records before it added nothing late.
TEST_F(RemoteShooterMessagesTest, AKillCountsOnlyFromTheShootersOwnPeer) {
    struct Case {
        const char* what;
        KestruneTurretGamePlayer* killer;
        uint64_t peer;
        int32_t kills;
    } cases[] = {
        {"another peer", remote_, kForger, 0},
        {"not a remote shooter", local_gunner_, kOwner, 0},
        {"its own peer", remote_, kOwner, 1},
    };
    for (const Case& c : cases) {
        MsgKilledData data;
        data.killer = c.killer->getPlayerID();
        data.victim = driver(1)->getPlayerID();
        KilledMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(remote_->getNumKills(), c.kills) << c.what;
        EXPECT_EQ(local_gunner_->getNumKills(), 0) << c.what;
    }
    // The partner's HUD is told the victim's name, which SetUp gave to driver 1; the last such
    // call has to carry it as its first argument.
    const VehiclePlayerHUD::SentInvoke* told = partnerHud().last("root.send_message.player_killed_by_shooter");
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->args_[0], "Rival");
}

// Each refused case breaks one condition and keeps the others good: the wrong peer with an opened
// shortcut, the right peer with one not opened, the right peer with index -5. The HUD's count runs
// on through the cases, so the single message may appear only at the last.
TEST_F(RemoteShooterMessagesTest, AnOpenedShortcutIsToldToThePartnerOnlyWhenItIsOpenAndFromItsPeer) {
    struct Case {
        const char* what;
        uint64_t peer;
        bool opened;
        int32_t index;
        size_t shown;
    } cases[] = {
        {"another peer", kForger, true, 0, 0},
        {"not opened", kOwner, false, 0, 0},
        {"negative index", kOwner, true, -5, 0},
        {"its own peer", kOwner, true, 0, 1},
    };
    for (const Case& c : cases) {
        ShortcutOpenMsgData data;
        data.player_id = remote_->getPlayerID();
        data.opened = c.opened;
        data.shootable_index = c.index;
        ShortcutOpenMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(partnerHud().count("root.send_message.shortcut_open"), c.shown) << c.what;
    }
}

// The callout number comes off the wire as a signed integer, so it is tried past both ends, with 4
// and with -1, from the peer that is otherwise entitled to send it. The alerts add up over the
// cases, and only the last may raise one.
TEST_F(RemoteShooterMessagesTest, ACalloutReachesThePartnerOnlyInRangeAndFromItsPeer) {
    struct Case {
        const char* what;
        KestruneTurretGamePlayer* from;
        uint64_t peer;
        int32_t callout;
        size_t alerts;
    } cases[] = {
        {"another peer", remote_, kForger, KestruneTurretGamePlayer::SCM_AFFIRMATIVE, 0},
        {"not a remote shooter", local_gunner_, kOwner, KestruneTurretGamePlayer::SCM_AFFIRMATIVE, 0},
        {"no such callout", remote_, kOwner, 4, 0},
        {"negative callout", remote_, kOwner, -1, 0},
        {"its own peer", remote_, kOwner, KestruneTurretGamePlayer::SCM_AFFIRMATIVE, 1},
    };
    for (const Case& c : cases) {
        CalloutMsgData data;
        data.player_id = c.from->getPlayerID();
        data.callout = c.callout;
        CalloutMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(partnerHud().count("root.alert"), c.alerts) << c.what;
    }
    EXPECT_TRUE(sent(remote_, 54).empty()) << "the copy of a remote shooter sends nothing";
}

// The nitro travels in a DamagedMessage: its amount of 0.5 is credited to the driver who partners
// the named shooter, not to the shooter. Driver 1 is checked in every case too, as the local
// gunner plays for team 1 and a record wrongly taken for him would show up there.
TEST_F(RemoteShooterMessagesTest, NitroForThePartnerComesOnlyFromTheShootersOwnPeer) {
    struct Case {
        const char* what;
        KestruneTurretGamePlayer* from;
        uint64_t peer;
        float nitro;
    } cases[] = {
        {"another peer", remote_, kForger, 0.0f},
        {"not a remote shooter", local_gunner_, kOwner, 0.0f},
        {"its own peer", remote_, kOwner, 0.5f},
    };
    for (const Case& c : cases) {
        MsgDamagedData data;
        data.player_id = c.from->getPlayerID();
        data.amount = 0.5f;
        DamagedMessage message(data);
        deliver(message, c.peer);
        EXPECT_FLOAT_EQ(driver(0)->getNitroLoadEarned(), c.nitro) << c.what;
        EXPECT_FLOAT_EQ(driver(1)->getNitroLoadEarned(), 0.0f) << c.what;
    }
}

// All cases share one powerup, and being shot hides it, so the case that succeeds has to come
// last. The record naming pu-2, which was never placed, comes from the right peer and must leave
// pu-1 visible.
TEST_F(RemoteShooterMessagesTest, APowerupThePeersShooterShotIsShotHereOnlyFromThatPeer) {
    PlacedPowerups level;
    ref_ptr<PowerUp> powerup = level.place("pu-1");
    ASSERT_TRUE(powerup);
    ASSERT_TRUE(powerup->isVisible());
    struct Case {
        const char* what;
        KestruneTurretGamePlayer* from;
        const char* guid;
        uint64_t peer;
        bool shot;
    } cases[] = {
        {"another peer", remote_, "pu-1", kForger, false},
        {"not a remote shooter", local_gunner_, "pu-1", kOwner, false},
        {"not here", remote_, "pu-2", kOwner, false},
        {"its own peer", remote_, "pu-1", kOwner, true},
    };
    for (const Case& c : cases) {
        PowerupTriggeredMsgData data;
        data.player_id = c.from->getPlayerID();
        data.guid = c.guid;
        PowerupShotMessage message(data);
        deliver(message, c.peer);
        EXPECT_EQ(!powerup->isVisible(), c.shot) << c.what;
    }
}

}  // namespace
