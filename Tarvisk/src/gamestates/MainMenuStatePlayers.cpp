// The main menu's local description, the AI players of a lobby and the racer
// entries the game scene creates its players from.
#include <algorithm>

#include "Kernel/EngineExceptionHandler.h"
#include "Network/NetworkEntity.h"
#include "Network/KestruneNetwork.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/MenuHUD.h"
#include "Tarvisk/gamestates/MainMenuState.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

namespace {
// All bits set, used as the id while there is no connection, so that 0 is not taken for "none".
constexpr uint64_t kNoNetworkId = ~uint64_t(0);
const Point3D kAiGrey(0.3f, 0.3f, 0.3f);
// Built-in AI names by team slot, used where "ai_config" names none.
constexpr const char* kDriverNames[] = {"Rook", "Vesper", "Marlo", "Quill"};
// Both name tables are indexed by team slot in defaultAiName, so each needs an entry for every
// slot below kTeamSlots.
constexpr const char* kShooterNames[] = {"Sable", "Dune", "Flint", "Juno"};

// The fallback is static because the function returns a reference, which must outlive the call.
// Callers can then read their defaults from it without testing for missing settings.
const Settings& mainMenuStatePlayersGameConfig() {
    static const Settings empty;
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getGameConfig() : empty;
}

uint64_t localNetworkId() {
    const NetworkEntity* network = NetworkEntity::getInstance();
    return network && network->isConnected() ? network->getLocalPeer() : kNoNetworkId;
}

// The count of local descriptions already stored serves as the next index. It has to be read
// before addRacer stores the new racer, as the functions at the end do.
uint32_t nextLocalIndex() {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getNumLocalPlaserDesc() : 0;
}

void addRacer(const GamePlayerDescription& racer) {
    if (KestruneSettings* settings = KestruneSettings::getInstance()) settings->addPlayerDescription(racer);
}

// The team's colour and name from "team_settings" when it has an entry for the team.
bool applyTeam(GamePlayerDescription& d, const Point3D& colourDefault) {
    const std::vector<Settings> teams =
        mainMenuStatePlayersGameConfig().getSetting("team_settings").getIndexedSettingsList("team");
    // team_id is the position in the list: with two teams configured, ids 0 and 1 match and 2 does
    // not. On false the description is left untouched, and the caller chooses the colour.
    if (d.team_id >= teams.size()) return false;
    const Settings& team = teams[d.team_id];
    d.color = team.getPoint3D("team_color", colourDefault);
    d.team_name = MainMenuState::fitName(team.getString("name", ""));
    return true;
}

// Orders players by team first and role second: team 2 with class 1 gives 2 * 4 + 1 = 9. Keys stay
// distinct only while the class values are below 4.
int32_t roleKey(const GamePlayerDescription& d) { return int32_t(d.team_id) * 4 + int32_t(d.player_class); }

// A slot is one role in one team, so a team's driver does not block its shooter.
bool slotTaken(const GamePlayerDescription& local, const std::vector<GamePlayerDescription>& remotes, int slot,
               GamePlayerDescription::PlayerClass role) {
    auto holds = [&](const GamePlayerDescription& d) { return d.team_id == slot && d.player_class == role; };
    return holds(local) || std::any_of(remotes.begin(), remotes.end(), holds);
}
}  // namespace

// Limits a name to one byte less than kNameSize. The limit is in bytes, so a name with multi-byte
// UTF-8 characters holds fewer characters than that.
std::string MainMenuState::fitName(const std::string& name) {
    constexpr size_t kMaxBytes = GamePlayerDescription::kNameSize - 1;
    if (name.size() <= kMaxBytes) return name;
    // name[end] is the first byte to be dropped. If a three-byte character starts one byte before
    // the limit, end points at its second byte, steps back once to the lead byte, and the whole
    // character is left out.
    size_t end = kMaxBytes;
    // Back off continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// Slots outside the range use the nearest name instead of reading past the table, and every role
// but shooter gets a driver name.
std::string MainMenuState::defaultAiName(int slot, GamePlayerDescription::PlayerClass role) {
    const int k = std::clamp(slot, 0, kTeamSlots - 1);
    return role == GamePlayerDescription::PC_SHOOTER ? kShooterNames[k] : kDriverNames[k];
}

// The order matters: load or create, save, then apply cheats, team and fixed ammo. Whatever comes
// after the save is not written by it and lasts for this run only.
ref_ptr<GamePlayerDescription> MainMenuState::createLocalPlayerDescription() {
    ref_ptr<GamePlayerDescription> d(new GamePlayerDescription());
    d->controller_type = GamePlayerDescription::CT_HUMAN;
    d->player_id.guid_ = localNetworkId();
    d->player_id.index_ = nextLocalIndex();
    KestruneSettings* settings = KestruneSettings::getInstance();
    // Without a loadable save the player starts as a human driver with all scores at zero, named
    // from the settings or, without them, by the default user name.
    if (!KestrunePlayerManager::loadPlayerDescription(*d)) {
        d->player_name = fitName(settings ? settings->getLocalUsername() : KestruneSettings::kDefaultUserName);
        if (settings) d->color = settings->getLocalUserColor();
        d->player_class = GamePlayerDescription::PC_DRIVER;
        d->controller_type = GamePlayerDescription::CT_HUMAN;
        d->score_tier = d->score_rank = d->score_money = d->score_xp = d->score_credits = 0;
        d->score_team_points = 0;
    } else if (settings && settings->isLocalUserNamed()) {
        // The name the user's settings give is the player's, as an account's would be: a save made under another
        // name (the default one before the user chose a name) does not keep it.
        d->player_name = fitName(settings->getLocalUsername());
    }
    // The description is saved as the player earned it; cheats change only this run's copy.
    KestrunePlayerManager::savePlayerDescription(*d);
    KestrunePlayerManager::overwritePlayerDescFromCheats(*d);
    const Settings& config = mainMenuStatePlayersGameConfig();
    const std::vector<Settings> teams = config.getSetting("team_settings").getIndexedSettingsList("team");
    // The first configured team is used here, whatever team_id says. Its colour falls back to the
    // one the player already has.
    if (!teams.empty()) {
        d->color = teams.front().getPoint3D("team_color", d->color);
        d->team_name = fitName(teams.front().getString("name", ""));
    }
    EngineExceptionHandler::setUserName(d->player_name.c_str());
    // Replaces the amounts that came from the save or the cheats. As the save is already done, the
    // player's earned amounts are kept there.
    if (config.getBool("use_fixed_ammo_amount", false)) {
        d->deployables[DT_ANGEL_FIRE] = uint32_t(config.getInt("num_anglefires", 10));
        d->deployables[DT_PLASMA_SHIELD] = uint32_t(config.getInt("num_plasma_shields", 0));
        d->deployables[DT_SEMIGUIDED_MISSILE] = uint32_t(config.getInt("num_semiguided_missiles", 0));
        d->deployables[DT_HOMING_MISSILE] = uint32_t(config.getInt("num_homing_missiles", 5));
        d->deployables[DT_SNIPER_TIER_2_AMMO] = uint32_t(config.getInt("num_sniper_t2_bullets", 30));
    }
    return d;
}

// Lets the players agree on who supplies the AI without sending a message: the one with the lowest
// key does. With keys 1, 4 and 5 present, only the player with 1 gets true. This relies on each
// player holding a different slot and seeing the same others.
bool MainMenuState::setsUpAiPlayers(const GamePlayerDescription& local,
                                    const std::vector<GamePlayerDescription>& remotes) {
    const int32_t key = roleKey(local);
    return std::none_of(remotes.begin(), remotes.end(),
                        [key](const GamePlayerDescription& remote) { return roleKey(remote) < key; });
}

std::vector<GamePlayerDescription> MainMenuState::makeAiPlayers(const Settings& config,
                                                                const GamePlayerDescription& local,
                                                                const std::vector<GamePlayerDescription>& remotes,
                                                                int32_t gameClass) {
    int shooters = local.player_class == GamePlayerDescription::PC_SHOOTER;
    int drivers = local.player_class == GamePlayerDescription::PC_DRIVER;
    for (const GamePlayerDescription& remote : remotes) {
        shooters += remote.player_class == GamePlayerDescription::PC_SHOOTER;
        drivers += remote.player_class == GamePlayerDescription::PC_DRIVER;
    }
    // The smaller of the free places and the configured number wins. With four slots, one driver
    // present and num_ai_vehicles at 5, min(3, 5) adds 3. A result of zero or less adds nobody,
    // because the loop in addRole ends at once.
    const int shootersToAdd = std::min(kTeamSlots - shooters, config.getInt("num_ai_turrets", 1));
    const int driversToAdd = std::min(kTeamSlots - drivers, config.getInt("num_ai_vehicles", 1));
    const std::vector<Settings> names = config.getSetting("ai_config").getIndexedSettingsList("ai_player");

    std::vector<GamePlayerDescription> ai;
    // Fills free slots from the lowest up until count is reached. Only the local and remote
    // players can block a slot, so the two calls below do not affect each other's places.
    auto addRole = [&](GamePlayerDescription::PlayerClass role, int count, size_t nameOffset) {
        int added = 0;
        for (int slot = 0; slot < kTeamSlots && added < count; ++slot) {
            if (slotTaken(local, remotes, slot, role)) continue;
            GamePlayerDescription d;
            d.player_class = role;
            // The configured names form one list, drivers first: a driver in slot 1 reads entry 1,
            // a shooter in slot 1 reads entry kTeamSlots + 1. Past the end of the list the
            // built-in name is used.
            const size_t entry = size_t(slot) + nameOffset;
            d.player_name =
                fitName(names.size() > entry ? names[entry].getString("name", "") : defaultAiName(slot, role));
            d.team_id = uint16_t(slot);
            d.controller_type = GamePlayerDescription::CT_AI;
            // AI players are ready from the start.
            d.online_state = 2;
            if (role == GamePlayerDescription::PC_SHOOTER) {
                d.deployables[DT_BURST_TIER_3_AMMO] = 500;
                d.vehicle_type = 0;
            } else {
                // Even slots drive the game class itself and odd slots that value plus 10: for
                // class 2, slots 0, 1 and 2 get 2, 12 and 2.
                d.vehicle_type = slot % 2 == 0 ? gameClass : gameClass + 10;
            }
            d.deployables[DT_ANGEL_FIRE] = 3;
            d.deployables[DT_HOMING_MISSILE] = 10;
            ai.push_back(d);
            ++added;
        }
    };
    addRole(GamePlayerDescription::PC_SHOOTER, shootersToAdd, kTeamSlots);
    addRole(GamePlayerDescription::PC_DRIVER, driversToAdd, 0);
    return ai;
}

// With a peer connected, AI players need the setting to allow them and this player to be the one
// who supplies them; otherwise the current list stays as it is. With use_ai_ off an empty list is
// published, which clears the lobby's AI slots.
void MainMenuState::setupAiPlayers() {
    const NetworkEntity* network = NetworkEntity::getInstance();
    if (network && network->isPeerConnected()) {
        if (!mainMenuStatePlayersGameConfig().getBool("ai_players_in_multiplayer", false)) return;
        if (!setsUpAiPlayers(*local_description_, remote_players_)) return;
    }
    ai_players_.clear();
    if (use_ai_)
        ai_players_ =
            makeAiPlayers(mainMenuStatePlayersGameConfig(), *local_description_, remote_players_, game_class_);
    publishAiPlayers();
}

void MainMenuState::removeAiPlayers() {
    // updateLobby may call this each time it runs, so an empty list returns before anything is
    // published again.
    if (ai_players_.empty()) return;
    ai_players_.clear();
    publishAiPlayers();
}

// The lobby's slots show the AI players that will race, and the lobby's data carries them after the local player.
void MainMenuState::publishAiPlayers() {
    std::vector<ref_ptr<GamePlayerDescription>> shown;
    // The HUD and the network get copies, so later changes to ai_players_ show up there only after
    // another publish.
    for (const GamePlayerDescription& ai : ai_players_) shown.push_back(new GamePlayerDescription(ai));
    if (menu_hud_) menu_hud_->setLobbyAIPlayers(shown);
    KestruneNetwork* network = KestruneNetwork::getInstance();
    if (!network || !local_description_) return;
    // Inserted after the HUD has been given its list, which is meant to hold AI players only. The
    // network data needs the local player in front.
    shown.insert(shown.begin(), local_description_);
    network->setPlayerDescData(shown);
}

// Works on a copy, so the menu's description keeps its own online_state. The id is taken afresh
// because the connection may have come up after the description was created.
void MainMenuState::addLocalRacer(const GamePlayerDescription& description) {
    GamePlayerDescription racer(description);
    racer.player_id.guid_ = localNetworkId();
    racer.player_id.index_ = nextLocalIndex();
    racer.online_state = 3;
    addRacer(racer);
}

// Unlike the other two kinds of racer, a remote one keeps the player_id it arrived with, since
// that identifies its owner. Its own colour remains if the team sets none.
void MainMenuState::addRemoteRacer(const GamePlayerDescription& description) {
    GamePlayerDescription racer(description);
    racer.controller_type = GamePlayerDescription::CT_NETWORK;
    racer.online_state = 3;
    applyTeam(racer, racer.color);
    addRacer(racer);
}

void MainMenuState::addAiRacer(const GamePlayerDescription& description) {
    GamePlayerDescription racer(description);
    racer.controller_type = GamePlayerDescription::CT_AI;
    // AI racers carry the local network id, as this machine runs them, and the index tells them
    // apart from the local player.
    racer.player_id.guid_ = localNetworkId();
    racer.player_id.index_ = nextLocalIndex();
    racer.online_state = 3;
    // Grey is used in both cases: when the team's entry has no colour and when there is no entry
    // for the team at all.
    if (!applyTeam(racer, kAiGrey)) racer.color = kAiGrey;
    addRacer(racer);
}
