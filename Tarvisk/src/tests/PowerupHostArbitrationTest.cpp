// A power-up two computers see touched at once is granted once, by the race's host: a joiner's pick is a claim the
// host grants while the power-up is still there; a joiner takes picks only from the host.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Network/LoopbackLobbyHost.h"
#include "Network/LoopbackTransport.h"
#include "Network/NetworkEntity.h"
#include "Korvane/PowerupManager.h"
#include "KestruneCarTestSupport.h"
#include "PlacedPowerupSupport.h"
#include "Tarvisk/players/NetworkVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/players/PlayerMessages.h"
#include "TestSupport/LogCapture.h"

namespace {

using kestrune_car_test::CarFixture;

constexpr uint64_t kPowerupHostArbitrationLocal = 1;  // the computer under test
constexpr uint64_t kPowerupHostArbitrationOther = 2;  // a second computer: the host or a joiner
constexpr uint64_t kThird = 3;                        // a third computer, a joiner

// The picks a peer heard.
struct PickLog : UserNetworkListener {
    void onNetworkMessage(NetworkMessage* message) override {
        if (auto* picked = dynamic_cast<PowerupPickedMessage*>(message)) picks.push_back(picked->getPayload());
    }
    std::vector<PowerupTriggeredMsgData> picks;
};

class PowerupHostArbitrationTest : public CarFixture {
protected:
    void SetUp() override {
        CarFixture::SetUp();
        local_ = std::make_unique<NetworkEntity>(&transport_, kPowerupHostArbitrationLocal);
        other_ = std::make_unique<NetworkEntity>(&transport_, kPowerupHostArbitrationOther);
        third_ = std::make_unique<NetworkEntity>(&transport_, kThird);
        ASSERT_EQ(NetworkEntity::getInstance(), local_.get());
        for (NetworkEntity* peer : {other_.get(), third_.get()}) ASSERT_TRUE(registerPlayerMessages(*peer));
        other_->addUserListener(&otherHeard_);
        third_->addUserListener(&thirdHeard_);
        controllers_ = new PlayerControllerManager();
    }
    void TearDown() override {
        other_->removeUserListener(&otherHeard_);
        third_->removeUserListener(&thirdHeard_);
        controllers_ = ref_ptr<PlayerControllerManager>();
        third_.reset();
        other_.reset();
        local_.reset();
        CarFixture::TearDown();
    }
    // The computer under test joins a lobby the host owns; the host's picks are then the ones that count.
    void hostIs(uint64_t host) {
        local_->setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(lobbies_, kPowerupHostArbitrationLocal));
        const uint64_t lobby = lobbies_.createLobby(host, LobbyParams(), 4);
        ASSERT_NE(lobby, 0u);
        ASSERT_TRUE(local_->joinLobby(lobby));
        local_->FrameMove();
        ASSERT_EQ(KestruneVehiclePlayer::powerupHost(), host);
    }
    // A registered driver of that computer and controller kind.
    KestruneVehiclePlayer* driverOf(uint64_t computer, GamePlayerDescription::ControllerType kind) {
        EXPECT_NE(car("vehicle/plain.vehicle", kind), nullptr);
        KestruneVehiclePlayer* d = driver(drivers_.size() - 1);
        d->getEditablePlayerDesc().player_id.guid_ = computer;
        d->getEditablePlayerDesc().player_id.index_ = uint32_t(drivers_.size());
        if (kind == GamePlayerDescription::CT_NETWORK)
            controllers_->createNetworkVehicleController(ref_ptr<GamePlayer>(d));
        else
            controllers_->createHumanVehicleController(ref_ptr<GamePlayer>(d));
        return d;
    }
    void deliverPick(const KestruneVehiclePlayer* named, const std::string& guid, uint64_t from, int32_t kind = -1) {
        PowerupTriggeredMsgData data;
        data.player_id = named->getPlayerID();
        data.guid = guid;
        data.weapon_kind = kind;
        PowerupPickedMessage message(data);
        message.setSenderPeer(from);
        controllers_->findNetworkVehicleController(true)->onNetworkMessage(&message);
    }
    // What the power-up listener does when the car touches the power-up: a claim, or the pick and what it gives.
    bool touch(KestruneVehiclePlayer* d, PowerUp* powerup) {
        KestruneCar* c = d->getCar().get();
        if (c->claimPickup(powerup)) return false;
        if (!powerup->pick(c)) return false;
        c->onPickup(powerup);
        return true;
    }
    void hear() {
        other_->FrameMove();
        third_->FrameMove();
    }

    LoopbackTransport transport_;
    LoopbackLobbyHost lobbies_;
    std::unique_ptr<NetworkEntity> local_, other_, third_;
    PickLog otherHeard_, thirdHeard_;
    ref_ptr<PlayerControllerManager> controllers_;
};

}  // namespace

TEST_F(PowerupHostArbitrationTest, OnTheHostItsOwnPickStandsAndAJoinersClaimAtTheSameMomentIsRefused) {
    hostIs(kPowerupHostArbitrationLocal);
    KestruneVehiclePlayer* mine = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_HUMAN);
    KestruneVehiclePlayer* joiner = driverOf(kPowerupHostArbitrationOther, GamePlayerDescription::CT_NETWORK);
    PlacedPowerups level;
    ref_ptr<PowerUp> powerup = level.place("pu-1");
    ASSERT_TRUE(powerup);
    LogCapture log;
    // Both cars touch it in one moment: the host's car takes it, the joiner's claim comes after.
    EXPECT_TRUE(touch(mine, powerup.get()));
    deliverPick(joiner, "pu-1", kPowerupHostArbitrationOther);
    EXPECT_FALSE(powerup->isVisible());
    EXPECT_EQ(mine->count("onPickupPowerup"), 1u);
    EXPECT_EQ(joiner->count("onPickupPowerup"), 0u) << "granted once";
    EXPECT_EQ(log.count("claimed by"), 1u);
    EXPECT_EQ(log.count("is already gone here; not granted"), 1u);
    hear();
    for (const PickLog* heard : {&otherHeard_, &thirdHeard_}) {
        ASSERT_EQ(heard->picks.size(), 1u) << "only the host's own pick goes out";
        EXPECT_EQ(heard->picks[0].player_id, mine->getPlayerID());
        EXPECT_EQ(heard->picks[0].guid, "pu-1");
    }
}

TEST_F(PowerupHostArbitrationTest, OnTheHostTheFirstClaimIsGrantedToEveryPeerAndTheSecondAndAForgedOneAreNot) {
    hostIs(kPowerupHostArbitrationLocal);
    KestruneVehiclePlayer* first = driverOf(kPowerupHostArbitrationOther, GamePlayerDescription::CT_NETWORK);
    KestruneVehiclePlayer* second = driverOf(kThird, GamePlayerDescription::CT_NETWORK);
    PlacedPowerups level;
    ref_ptr<PowerUp> powerup = level.place("pu-1");
    ref_ptr<PowerUp> spare = level.place("pu-2");
    ASSERT_TRUE(powerup && spare);
    // A claim for another computer's car is no claim at all.
    deliverPick(first, "pu-2", kThird);
    EXPECT_TRUE(spare->isVisible());
    // Two joiners claim one power-up at once.
    deliverPick(first, "pu-1", kPowerupHostArbitrationOther);
    deliverPick(second, "pu-1", kThird);
    EXPECT_FALSE(powerup->isVisible());
    EXPECT_EQ(first->count("onPickupPowerup"), 1u);
    EXPECT_EQ(second->count("onPickupPowerup"), 0u);
    hear();
    for (const PickLog* heard : {&otherHeard_, &thirdHeard_}) {
        ASSERT_EQ(heard->picks.size(), 1u);
        EXPECT_EQ(heard->picks[0].player_id, first->getPlayerID()) << "the grant names the claiming car";
        EXPECT_EQ(heard->picks[0].guid, "pu-1");
    }
}

TEST_F(PowerupHostArbitrationTest, AJoinersTouchIsOnlyAClaimToTheHostUntilTheHostGrantsIt) {
    hostIs(kPowerupHostArbitrationOther);
    KestruneVehiclePlayer* mine = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_HUMAN);
    PlacedPowerups level;
    ref_ptr<PowerUp> powerup = level.place("pu-1");
    ASSERT_TRUE(powerup);
    // Touching frame after frame sends one claim a claim interval.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(touch(mine, powerup.get()));
    EXPECT_TRUE(powerup->isVisible());
    EXPECT_EQ(mine->count("onPickupPowerup"), 0u);
    hear();
    ASSERT_EQ(otherHeard_.picks.size(), 1u);
    EXPECT_EQ(otherHeard_.picks[0].player_id, mine->getPlayerID());
    EXPECT_EQ(otherHeard_.picks[0].guid, "pu-1");
    EXPECT_TRUE(thirdHeard_.picks.empty()) << "a claim goes to the host alone";
    // The grant from the host gives the car the power-up, and it is not told to the peers again.
    deliverPick(mine, "pu-1", kPowerupHostArbitrationOther);
    EXPECT_FALSE(powerup->isVisible());
    EXPECT_EQ(mine->count("onPickupPowerup"), 1u);
    hear();
    EXPECT_EQ(otherHeard_.picks.size(), 1u);
    EXPECT_TRUE(thirdHeard_.picks.empty());
}

TEST_F(PowerupHostArbitrationTest, AJoinerTakesPicksOnlyFromTheHost) {
    hostIs(kPowerupHostArbitrationOther);
    KestruneVehiclePlayer* mine = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_HUMAN);
    KestruneVehiclePlayer* hosts = driverOf(kPowerupHostArbitrationOther, GamePlayerDescription::CT_NETWORK);
    KestruneVehiclePlayer* thirds = driverOf(kThird, GamePlayerDescription::CT_NETWORK);
    PlacedPowerups level;
    ref_ptr<PowerUp> a = level.place("pu-a");
    ref_ptr<PowerUp> b = level.place("pu-b");
    ref_ptr<PowerUp> c = level.place("pu-c");
    ASSERT_TRUE(a && b && c);
    LogCapture log;
    ASSERT_NE(NetworkEntity::getInstance(), nullptr);
    const uint64_t refusedBefore = NetworkEntity::getInstance()->getRefusalLog().getTotal();
    struct Case {
        const char* what;
        const KestruneVehiclePlayer* named;
        PowerUp* powerup;
        uint64_t from;
        bool taken;
    } cases[] = {
        {"a grant to us from a joiner", mine, a.get(), kThird, false},
        {"a joiner's own pick, not the host's grant", thirds, b.get(), kThird, false},
        {"the host's own pick", hosts, a.get(), kPowerupHostArbitrationOther, true},
        {"the host's grant to another joiner", thirds, b.get(), kPowerupHostArbitrationOther, true},
        {"the host's grant to us", mine, c.get(), kPowerupHostArbitrationOther, true},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(k.powerup->isVisible() || !k.taken) << k.what;
        const bool before = k.powerup->isVisible();
        deliverPick(k.named, k.powerup->getTargetRef()->getGUID(), k.from);
        EXPECT_EQ(before && !k.powerup->isVisible(), k.taken) << k.what;
    }
    // Both refused; repeats of one kind from one sender within a second are counted, not written again.
    EXPECT_EQ(NetworkEntity::getInstance()->getRefusalLog().getTotal() - refusedBefore, 2u);
    EXPECT_EQ(log.count("which is not the host, is refused"), 1u);
    EXPECT_EQ(hosts->count("onPickupPowerup"), 1u);
    EXPECT_EQ(thirds->count("onPickupPowerup"), 1u);
    EXPECT_EQ(mine->count("onPickupPowerup"), 1u);
}

TEST_F(PowerupHostArbitrationTest, WithoutAHostEveryComputersOwnPicksStand) {
    KestruneVehiclePlayer* mine = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_HUMAN);
    KestruneVehiclePlayer* theirs = driverOf(kPowerupHostArbitrationOther, GamePlayerDescription::CT_NETWORK);
    PlacedPowerups level;
    ref_ptr<PowerUp> a = level.place("pu-a");
    ref_ptr<PowerUp> b = level.place("pu-b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(KestruneVehiclePlayer::powerupHost(), 0u);
    EXPECT_TRUE(touch(mine, a.get()));
    deliverPick(theirs, "pu-b", kThird);
    EXPECT_TRUE(b->isVisible()) << "only from the picking car's own peer";
    deliverPick(theirs, "pu-b", kPowerupHostArbitrationOther);
    EXPECT_FALSE(b->isVisible());
    hear();
    ASSERT_EQ(otherHeard_.picks.size(), 1u);
    EXPECT_EQ(otherHeard_.picks[0].player_id, mine->getPlayerID());
}

namespace {

// A picker standing at the power-ups while touching, for the car of the driver: the listener's own pick path.
struct TouchingCar : PowerupPicker {
    explicit TouchingCar(KestruneVehiclePlayer* d) : driver(d) {}
    bool allowPicking() override { return true; }
    bool claimPickup(PowerUp* powerup) override { return driver->getCar()->claimPickup(powerup); }
    void onPickup(PowerUp* powerup) override { driver->getCar()->onPickup(powerup); }
    matrix_t getPose() override { return matrix_t(); }
    const AABB& getBound() override {
        const float at = touching ? 0.0f : 100.0f;
        bound.Set(Point3D(at - 1, -1, -1), Point3D(at + 1, 1, 1));
        return bound;
    }
    GamePlayerDescription::ControllerType getControllerType() override { return GamePlayerDescription::CT_HUMAN; }
    GamePlayerDescription::PlayingState getPlayingState() override { return GamePlayerDescription::PS_RACING; }
    std::string getPickerName() override { return driver->getPlayerName(); }
    KestruneVehiclePlayer* driver;
    bool touching = false;
    AABB bound;
};

// The picks and returns among the log's lines past the first seen: "<kind> \"<guid>\" taken by <name>" or
// "<kind> \"<guid>\" back", each with the frame of the computer's loop it came in.
void picksAndReturns(const LogCapture& log, size_t& seen, int frame, std::vector<std::string>& out) {
    const std::vector<std::string> lines = log.texts();
    for (; seen < lines.size(); ++seen) {
        const std::string& text = lines[seen];
        const size_t start = text.find("power-up ");
        const size_t at = text.find(" at frame ");
        if (start == std::string::npos || at == std::string::npos || at < start) continue;
        const std::string what = text.substr(start + 9, at - start - 9);
        if (what.find(" taken by ") == std::string::npos && what.find(" back") == std::string::npos) continue;
        out.push_back(what + " " + std::to_string(frame));
    }
}

}  // namespace

// The two computers of one race take turns in this process, since the power-up table and the engine are one per
// process: the host's frames first, with what the joiner's network entity received over the loopback transport
// kept frame by frame, then the joiner's frames handed that traffic at the same frames.
TEST_F(PowerupHostArbitrationTest, OverTheLoopbackBothComputersLogTheSamePicksAndReturns) {
    constexpr int kFrames = 1100;
    constexpr float kFrameMs = 16.0f;
    const std::map<int, bool> touches = {{3, true}, {4, false}, {1000, true}, {1001, false}};
    hostIs(kPowerupHostArbitrationLocal);
    struct Heard : UserNetworkListener {
        void onNetworkMessage(NetworkMessage* message) override {
            if (auto* picked = dynamic_cast<PowerupPickedMessage*>(message))
                frames[frame].push_back({picked->getPayload(), message->getSenderPeer()});
        }
        int frame = 0;
        std::map<int, std::vector<std::pair<PowerupTriggeredMsgData, uint64_t>>> frames;
    } heard;
    other_->addUserListener(&heard);

    // The host: its driver's car takes the two power-ups, twice, through the listener.
    KestruneVehiclePlayer* hostCar = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_HUMAN);
    hostCar->getEditablePlayerDesc().player_name = "Ada";
    std::vector<std::string> hostLog;
    float respawnMs = 0.0f;
    {
        PlacedPowerups level;
        ref_ptr<PowerUp> one = level.place("pu-1");
        ASSERT_TRUE(one && level.place("pu-2"));
        TouchingCar picker(hostCar);
        LogCapture log;
        size_t seen = 0;
        for (int i = 0; i < kFrames; ++i) {
            if (auto t = touches.find(i); t != touches.end()) picker.touching = t->second;
            advance(kFrameMs);
            level.listener()->update(kFrameMs);
            picksAndReturns(log, seen, i, hostLog);
            if (i == 3) respawnMs = one->getRespawnTimer();
            heard.frame = i;
            other_->FrameMove();
        }
    }
    other_->removeUserListener(&heard);

    // The joiner: the host's car is a network car here, the host the lobby's owner.
    // This process is the joiner's computer until the end of the test, on every way out of it.
    struct Computer {
        explicit Computer(NetworkEntity* now) : before(NetworkEntity::this_) { NetworkEntity::this_ = now; }
        ~Computer() { NetworkEntity::this_ = before; }
        NetworkEntity* before;
    } joiner(other_.get());
    other_->setLobbyBackend(std::make_unique<LoopbackLobbyBackend>(lobbies_, kPowerupHostArbitrationOther));
    ASSERT_TRUE(other_->joinLobby(local_->getJoinedLobby()));
    other_->FrameMove();
    EXPECT_EQ(KestruneVehiclePlayer::powerupHost(), kPowerupHostArbitrationLocal);
    KestruneVehiclePlayer* copy = driverOf(kPowerupHostArbitrationLocal, GamePlayerDescription::CT_NETWORK);
    copy->getEditablePlayerDesc().player_id = hostCar->getPlayerID();
    copy->getEditablePlayerDesc().player_name = "Ada";
    std::vector<std::string> joinerLog;
    {
        PlacedPowerups level;
        ASSERT_TRUE(level.place("pu-1") && level.place("pu-2"));
        LogCapture log;
        size_t seen = 0;
        for (int i = 0; i < kFrames; ++i) {
            advance(kFrameMs);
            level.listener()->update(kFrameMs);
            for (const auto& [data, sender] : heard.frames[i]) deliverPick(copy, data.guid, sender, data.weapon_kind);
            picksAndReturns(log, seen, i, joinerLog);
        }
    }

    // Back on the update whose frames add up to the respawn time after the pick.
    ASSERT_GT(respawnMs, 0.0f);
    const std::string back = std::to_string(3 + static_cast<int>(std::ceil(respawnMs / kFrameMs)));
    ASSERT_LT(std::stoi(back), 1000) << "back before the second touch";
    const std::vector<std::string> want = {
        "plain \"pu-1\" taken by Ada 3", "plain \"pu-2\" taken by Ada 3",    "plain \"pu-1\" back " + back,
        "plain \"pu-2\" back " + back,   "plain \"pu-1\" taken by Ada 1000", "plain \"pu-2\" taken by Ada 1000",
    };
    EXPECT_EQ(hostLog, want);
    EXPECT_EQ(joinerLog, hostLog);
}
