/*
 * Holds the players in one vector and answers questions by scanning it, with select collecting and
 * count tallying those that pass a small predicate. Frame updates and resets walk a copy of the
 * list, so a player may add or remove others while it is being visited. removals_ tells a running
 * update whether its copy may hold players that are no longer listed. Sameness has two meanings:
 * isListed compares objects, indexOf compares identifiers.
 */
#include "Tarvisk/players/GamePlayerManager.h"

namespace {
typedef GamePlayerDescription Desc;

bool isHuman(const GamePlayer& p) { return p.getControllerType() == Desc::CT_HUMAN; }
bool isPresent(const GamePlayer& p) { return p.getOnlineState() != Desc::OS_LEFT_GAME; }
// Presence is not asked for, unlike in isNetwork, so a local player whose state is OS_LEFT_GAME
// still passes.
bool isLocal(const GamePlayer& p, bool includeAi) {
    return isHuman(p) || (includeAi && p.getControllerType() == Desc::CT_AI);
}
bool isNetwork(const GamePlayer& p) { return p.getControllerType() == Desc::CT_NETWORK && isPresent(p); }
}  // namespace

// The copy lists the same player objects, not clones of them, and its removal count starts at
// zero.
GamePlayerManager::GamePlayerManager(const GamePlayerManager& other)
    : Referenced(), host_(other.host_), players_(other.players_) {}

GamePlayerManager::~GamePlayerManager() {
    // The list still holds its references here, so each player is alive during the call; they are
    // dropped after this body ends.
    for (const ref_ptr<GamePlayer>& player : players_) player->onReleaseAllResources();
}

template <class Select>
void GamePlayerManager::select(PlayerList& out, Select selected) const {
    // Whatever the caller's list held is discarded; matches are appended in list order.
    out.clear();
    for (const ref_ptr<GamePlayer>& player : players_)
        if (selected(*player)) out.push_back(player);
}

template <class Select>
uint32_t GamePlayerManager::count(Select selected) const {
    uint32_t n = 0;
    for (const ref_ptr<GamePlayer>& player : players_)
        if (selected(*player)) ++n;
    return n;
}

bool GamePlayerManager::isListed(const GamePlayer* player) const {
    // Only addresses are compared, so the pointer asked about is never dereferenced.
    for (const ref_ptr<GamePlayer>& p : players_)
        if (p.get() == player) return true;
    return false;
}

int GamePlayerManager::indexOf(const PlayerID& id) const {
    for (size_t i = 0; i < players_.size(); ++i)
        if (players_[i]->getPlayerID() == id) return static_cast<int>(i);
    return -1;
}

void GamePlayerManager::update(float frameTime) {
    // The snapshot keeps every player of the pass alive; one taken off the
    // list during the pass is skipped from then on.
    // The list is searched only once a removal happened, so a frame without one costs no search.
    const PlayerList snapshot = players_;
    // If the count goes from 5 to 6 in mid-pass, every later player is looked up before its call,
    // in the second loop too, because both compare with the value from the start. A player added
    // meanwhile is not in the snapshot and gets its first update next frame.
    const uint64_t removals = removals_;
    for (const ref_ptr<GamePlayer>& player : snapshot)
        if (removals_ == removals || isListed(player.get())) player->update(frameTime);
    for (const ref_ptr<GamePlayer>& player : snapshot)
        if (removals_ == removals || isListed(player.get())) player->updatePost();
}

void GamePlayerManager::removeAllPlayers() {
    ++removals_;
    players_.clear();
}

void GamePlayerManager::addPlayer(ref_ptr<GamePlayer> player) {
    // The null test must come first, as the last test calls into the player. Identifiers are equal
    // only if guid and index both match, so two players sharing a guid are both accepted when
    // their indices differ.
    if (!player || isListed(player.get()) || indexOf(player->getPlayerID()) >= 0) return;
    players_.push_back(player);
}

void GamePlayerManager::removePlayer(const PlayerID& id) {
    PlayerList kept;
    for (const ref_ptr<GamePlayer>& player : players_)
        if (player->getPlayerID() != id) kept.push_back(player);
    // An unknown identifier leaves the count alone, so a running update is not pushed into
    // needless searches.
    if (kept.size() != players_.size()) ++removals_;
    // After the swap, kept owns the old list, so a removed player is released on return, when
    // players_ is already in its new state.
    players_.swap(kept);
}

void GamePlayerManager::resetAllPlayers() {
    // The copy keeps the loop valid if a reset changes the list. There is no listing check here: a
    // player removed by an earlier reset is still reset.
    const PlayerList snapshot = players_;
    for (const ref_ptr<GamePlayer>& player : snapshot) player->reset(true);
}

void GamePlayerManager::getAllHumanPlayers(PlayerList& out) const { select(out, isHuman); }

void GamePlayerManager::getAllLocalPlayers(PlayerList& out, bool includeAi) const {
    select(out, [includeAi](const GamePlayer& p) { return isLocal(p, includeAi); });
}

void GamePlayerManager::getAllNetworkPlayers(PlayerList& out) const { select(out, isNetwork); }

void GamePlayerManager::getAllPlayersOfClassType(Desc::PlayerClass playerClass, PlayerList& out) const {
    select(out, [playerClass](const GamePlayer& p) { return p.getPlayerClass() == playerClass && isPresent(p); });
}

void GamePlayerManager::getAllPlayersOfClassTypeAndControllerType(Desc::PlayerClass playerClass,
                                                                  Desc::ControllerType type, PlayerList& out) const {
    select(out, [playerClass, type](const GamePlayer& p) {
        return p.getPlayerClass() == playerClass && p.getControllerType() == type && isPresent(p);
    });
}

void GamePlayerManager::getAllHumanPlayersOfClassType(Desc::PlayerClass playerClass, PlayerList& out) const {
    getAllPlayersOfClassTypeAndControllerType(playerClass, Desc::CT_HUMAN, out);
}

uint32_t GamePlayerManager::getNumDrivers() const {
    // Players who left are counted as long as they are listed, so this can exceed the size of what
    // getAllPlayersOfClassType returns.
    return count([](const GamePlayer& p) { return p.getPlayerClass() == Desc::PC_DRIVER; });
}

uint32_t GamePlayerManager::getNumShooters() const {
    return count([](const GamePlayer& p) { return p.getPlayerClass() == Desc::PC_SHOOTER; });
}

uint32_t GamePlayerManager::getNumLocalPlayers(bool includeAi) const {
    return count([includeAi](const GamePlayer& p) { return isLocal(p, includeAi); });
}

uint32_t GamePlayerManager::getNumNetworkPlayers() const { return count(isNetwork); }

ref_ptr<GamePlayer> GamePlayerManager::getLocalHumanPlayer() const {
    // With several humans the one added first wins; with none the reference is empty.
    for (const ref_ptr<GamePlayer>& player : players_)
        if (isHuman(*player)) return player;
    return ref_ptr<GamePlayer>();
}

ref_ptr<GamePlayer> GamePlayerManager::getPlayerByID(const PlayerID& id) const {
    const int i = indexOf(id);
    return i < 0 ? ref_ptr<GamePlayer>() : players_[size_t(i)];
}

ref_ptr<GamePlayer> GamePlayerManager::getPlayerByOrder(uint32_t position) const {
    return position < players_.size() ? players_[position] : ref_ptr<GamePlayer>();
}

ref_ptr<GamePlayer> GamePlayerManager::getNextPlayerByID(const PlayerID& id) const {
    const int i = indexOf(id);
    if (i < 0) return ref_ptr<GamePlayer>();
    // Of four players, index 3 gives (3 + 1) % 4 = 0. A lone player is its own successor, and a
    // found index means the size is not zero.
    return players_[(size_t(i) + 1) % players_.size()];
}

ref_ptr<GamePlayer> GamePlayerManager::getPrevPlayerByID(const PlayerID& id) const {
    const int i = indexOf(id);
    if (i < 0) return ref_ptr<GamePlayer>();
    // Index 0 is handled apart because subtracting 1 from an unsigned zero would wrap to a huge
    // number.
    return players_[i == 0 ? players_.size() - 1 : size_t(i) - 1];
}
