/*
 * Checks the player list of GamePlayerManager and the description a GamePlayer keeps, through a
 * probe player that writes its calls into a journal. The fixture fills a fresh manager with five
 * players, A to E, that differ in controller type, class and online state, so a selection can be
 * checked by joining the names it returns. The probes share one journal, and a test compares it
 * whole, so a missing call, an extra call and a wrong order fail alike. A probe can also run a
 * callback in its update, which lets the list change while the manager walks it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Tarvisk/players/GamePlayerManager.h"

namespace {

typedef GamePlayerDescription Desc;

// Records its frame calls in a shared journal; may act on the manager.
class ProbePlayer : public GamePlayer {
public:
    ProbePlayer(const Desc& d, std::vector<std::string>& journal) : GamePlayer(d), journal_(journal) {}
    void update(float frameTime) override {
        journal_.push_back(std::string("update ") + getPlayerName() + " " + std::to_string(int(frameTime)));
        // The callback runs after the journal entry, so a player that takes itself off the list in
        // it has already been recorded.
        if (onUpdate) onUpdate();
    }
    void updatePost() override { journal_.push_back(std::string("post ") + getPlayerName()); }
    void reset(bool full) override {
        journal_.push_back(std::string("reset ") + getPlayerName() + (full ? " 1" : " 0"));
    }
    void onReleaseAllResources() override { journal_.push_back(std::string("release ") + getPlayerName()); }
    std::function<void()> onUpdate;

private:
    std::vector<std::string>& journal_;
};

Desc description(const char* name, uint64_t guid, Desc::ControllerType type, Desc::PlayerClass playerClass,
                 int32_t online = 0) {
    Desc d;
    d.player_name = name;
    d.player_id.guid_ = guid;
    d.controller_type = type;
    d.player_class = playerClass;
    d.online_state = online;
    // The team is the low 16 bits of the guid, so guid 9 gives team 9.
    d.team_id = uint16_t(guid);
    return d;
}

// Joins the names in list order without a separator; this stays readable because the fixture's
// names are single letters, as in "ABE".
std::string names(const GamePlayerManager::PlayerList& list) {
    std::string out;
    for (const auto& p : list) out += p->getPlayerName();
    return out;
}

class GamePlayerManagerTest : public ::testing::Test {
protected:
    ref_ptr<ProbePlayer> make(const Desc& d) { return ref_ptr<ProbePlayer>(new ProbePlayer(d, journal_)); }

    void SetUp() override {
        manager_ = new GamePlayerManager();
        a_ = make(description("A", 1, Desc::CT_HUMAN, Desc::PC_DRIVER));
        b_ = make(description("B", 2, Desc::CT_AI, Desc::PC_SHOOTER));
        // C is the one player that has left the game; it stays on the list, which lets the tests
        // tell plain list walks from selections that look at the online state.
        c_ = make(description("C", 3, Desc::CT_NETWORK, Desc::PC_DRIVER, Desc::OS_LEFT_GAME));
        d_ = make(description("D", 4, Desc::CT_NETWORK, Desc::PC_SHOOTER));
        e_ = make(description("E", 5, Desc::CT_HUMAN, Desc::PC_SPECTATOR));
        for (auto* p : {&a_, &b_, &c_, &d_, &e_}) manager_->addPlayer(*p);
    }

    // Declared before the manager and the players, so it is destroyed after them; the probes keep
    // a reference to it.
    std::vector<std::string> journal_;
    ref_ptr<GamePlayerManager> manager_;
    ref_ptr<ProbePlayer> a_, b_, c_, d_, e_;
};

TEST(GamePlayerTest, APlayerHoldsItsOwnCopyOfTheDescription) {
    std::vector<std::string> journal;
    Desc source = description("Ada", 9, Desc::CT_HUMAN, Desc::PC_SHOOTER);
    source.color = Point3D(1, 0, 0);
    ref_ptr<ProbePlayer> p(new ProbePlayer(source, journal));
    EXPECT_EQ(p->getControllerSlot(), -1);
    EXPECT_EQ(p->getViewportSlot(), 0);
    EXPECT_FALSE(p->isPaused());
    EXPECT_EQ(p->getPlayerClass(), Desc::PC_SHOOTER);
    EXPECT_EQ(p->getTeam(), 9);
    EXPECT_STREQ(p->getPlayerName(), "Ada");
    EXPECT_EQ(p->getPlayerColor().x, 1.0f);
    EXPECT_EQ(p->getGUID(), 9u);
    source.player_name = "Bea";
    EXPECT_STREQ(p->getPlayerName(), "Ada");
    // Edits the player's own description; the source keeps team 9.
    p->getEditablePlayerDesc().team_id = 4;
    EXPECT_EQ(source.team_id, 9);
    p->setPlayerName(std::string(100, 'x'));
    // A name of 100 characters is cut to 63.
    EXPECT_EQ(std::string(p->getPlayerName()).size(), 63u);
    p->makeCarAvailableForPlayer(32);
    EXPECT_TRUE(p->isCarAvailableForPlayer(32));
    // Car 32 sits in bit 32 of the mask, so shifting right by 32 leaves 1. A mask or shift of 32
    // bits would lose it, and car 64 has no bit at all.
    EXPECT_EQ(p->getPlayerDesc().holding_cars >> 32, 1u);
    p->makeCarAvailableForPlayer(64);
    EXPECT_FALSE(p->isCarAvailableForPlayer(64));
}

TEST_F(GamePlayerManagerTest, SelectionsFollowControllerClassAndOnlineState) {
    // The list starts with A in it. The selections below replace what the list holds: "D" follows
    // "ABE", not "ABED".
    GamePlayerManager::PlayerList out{a_};
    manager_->getAllHumanPlayers(out);
    EXPECT_EQ(names(out), "AE");
    manager_->getAllLocalPlayers(out, false);
    EXPECT_EQ(names(out), "AE");
    manager_->getAllLocalPlayers(out, true);
    EXPECT_EQ(names(out), "ABE");
    manager_->getAllNetworkPlayers(out);
    EXPECT_EQ(names(out), "D");
    manager_->getAllPlayersOfClassType(Desc::PC_DRIVER, out);
    EXPECT_EQ(names(out), "A");  // C has left
    manager_->getAllPlayersOfClassTypeAndControllerType(Desc::PC_SHOOTER, Desc::CT_NETWORK, out);
    EXPECT_EQ(names(out), "D");
    manager_->getAllHumanPlayersOfClassType(Desc::PC_SPECTATOR, out);
    EXPECT_EQ(names(out), "E");
    // These counts include C: the drivers are A and C, although the selection by class gave only
    // A. The network count leaves C out and finds D alone.
    EXPECT_EQ(manager_->getNumDrivers(), 2u);
    EXPECT_EQ(manager_->getNumShooters(), 2u);
    EXPECT_EQ(manager_->getNumLocalPlayers(true), 3u);
    EXPECT_EQ(manager_->getNumNetworkPlayers(), 1u);
    EXPECT_EQ(manager_->getLocalHumanPlayer().get(), a_.get());
    EXPECT_EQ(names(manager_->getAllPlayers()), "ABCDE");
}

TEST_F(GamePlayerManagerTest, ListsRefuseRepeatsAndCyclingWraps) {
    manager_->addPlayer(a_);
    // Z is a new object with another name, but it has C's guid 3, and the guid decides what counts
    // as a repeat.
    manager_->addPlayer(make(description("Z", 3, Desc::CT_AI, Desc::PC_DRIVER)));
    EXPECT_EQ(names(manager_->getAllPlayers()), "ABCDE");
    EXPECT_EQ(manager_->getNextPlayerByID(e_->getPlayerID()).get(), a_.get());
    EXPECT_EQ(manager_->getPrevPlayerByID(a_->getPlayerID()).get(), e_.get());
    EXPECT_EQ(manager_->getNextPlayerByID(b_->getPlayerID()).get(), c_.get());  // left players too
    PlayerID missing;
    missing.guid_ = 77;
    EXPECT_EQ(manager_->getNextPlayerByID(missing).get(), nullptr);
    // Five players have the orders 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(manager_->getPlayerByOrder(5).get(), nullptr);
    EXPECT_EQ(manager_->getPlayerFromPlayerID(d_->getPlayerID()).get(), d_.get());
    // Removing an unknown id leaves the list as it is.
    manager_->removePlayer(missing);
    manager_->removePlayer(c_->getPlayerID());
    EXPECT_EQ(names(manager_->getAllPlayers()), "ABDE");
    manager_->removePlayer(a_->getPlayerID());
    manager_->removePlayer(b_->getPlayerID());
    manager_->removePlayer(d_->getPlayerID());
    // With E alone on the list, both directions wrap round to E itself.
    EXPECT_EQ(manager_->getNextPlayerByID(e_->getPlayerID()).get(), e_.get());
    EXPECT_EQ(manager_->getPrevPlayerByID(e_->getPlayerID()).get(), e_.get());
}

TEST_F(GamePlayerManagerTest, UpdateRunsTwoPassesAndSkipsPlayersRemovedOnTheWay) {
    // B takes D off the list, and A itself, during the first pass.
    const PlayerID a = a_->getPlayerID(), d = d_->getPlayerID();
    b_->onUpdate = [this, a, d] {
        manager_->removePlayer(d);
        manager_->removePlayer(a);
    };
    // The list holds the only references of C and D; D must live through the pass.
    d_ = nullptr;
    c_ = nullptr;
    manager_->update(16.0f);
    // A was updated before B removed it, so it has an update but no post entry. D was removed
    // before its turn and has neither.
    EXPECT_EQ(journal_, (std::vector<std::string>{"update A 16", "update B 16", "update C 16", "update E 16", "post B",
                                                  "post C", "post E"}));
    EXPECT_EQ(manager_->getNumPlayers(), 3);
    journal_.clear();
    manager_->resetAllPlayers();
    EXPECT_EQ(journal_, (std::vector<std::string>{"reset B 1", "reset C 1", "reset E 1"}));
    journal_.clear();
    // The fixture still holds B and E here, so their release entries come from the manager going
    // away and not from the end of the players.
    manager_ = nullptr;
    EXPECT_EQ(journal_, (std::vector<std::string>{"release B", "release C", "release E"}));
}

}  // namespace
