/*
 * Keeps a player's lasting progress in a hashed binary file and in the online statistics, and
 * answers who sits in which team, viewport and turret. Saving writes both stores, while loading
 * takes the first that works: the statistics, then the file, then its backup. The binary writer
 * and reader are separate functions that must name the same fields in the same order, with the
 * hash last. The lookups walk the manager's player list or a list of descriptions and change
 * nothing. The cheat functions edit a description in place and save nothing themselves.
 */
#include "Tarvisk/players/KestrunePlayerManager.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "FileIO/IOEngine.h"
#include "Kernel/ByteReader.h"
#include "Kernel/ByteWriter.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"
#include "Tarvisk/vehicle/turrets/Turret.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"

namespace {
typedef GamePlayerDescription Desc;

constexpr const char* kTypeName = "KRV";
constexpr uint32_t kHashSeed = 0x4B52561Fu;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kDisableSave = "Disable_savePlayerDescription";
constexpr const char* kDisableLoad = "Disable_loadPlayerDescription";
// Deployable stocks in the order the file and the statistics keep them.
constexpr size_t kStoredDeployables[] = {5, 6, 7, 4, 3, 2, 0, 1};
// Paired by position with kStoredDeployables: the first name belongs to deployables[5], and the
// third, the plasma shield, to deployables[7], the index kPlasmaShield holds. Changing the order
// of just one table would send stored stocks to the wrong items.
constexpr const char* kDeployableKeys[] = {"DT_HOMING_MISSILE",     "DT_ANGEL_FIRE",        "DT_PLASMA_SHIELD",
                                           "DT_SEMIGUIDED_MISSILE", "DT_BURST_TIER_3_AMMO", "DT_BURST_TIER_2_AMMO",
                                           "DT_SNIPER_TIER_2_AMMO", "DT_SNIPER_TIER_3_AMMO"};
constexpr size_t kPlasmaShield = 7;
constexpr uint32_t kFreshSelectedBurst = 0, kFreshSelectedSniper = 10, kFreshSelectedRocketLauncher = 20;

bool configSwitch(const char* key) {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings && settings->getGameConfig().getBool(key, false);
}

// Reads every body field or fails; the caller's description is untouched on failure.
bool readBody(ByteReader& reader, Desc& d) {
    // The name must end within the bytes that are left and within kNameSize, which is checked
    // before readString() goes looking for the end. The writer cuts names to kNameSize - 1
    // characters, so its own names pass with their terminator.
    const uint32_t remaining = reader.getRemainingSize();
    const uint32_t nameLimit = std::min<uint32_t>(remaining, Desc::kNameSize);
    const void* end = nameLimit ? std::memchr(reader.getCurrentPtr(), 0, nameLimit) : nullptr;
    if (!end) return false;
    reader.readString(d.player_name);
    int32_t playerClass = 0, credits = 0, money = 0, rank = 0, tier = 0, xp = 0, teamPoints = 0, weapons = 0, flags = 0;
    uint8_t inverted = 0;
    // The && chain stops at the first read that fails, and the deployables and later fields are
    // then not read either. The order of the reads is the file format and has to follow
    // writePlayerSave() step by step.
    bool ok = reader.readInt(playerClass) && reader.readWORD(d.team_id) && reader.readFloat(d.color.x) &&
              reader.readFloat(d.color.y) && reader.readFloat(d.color.z) && reader.readBYTE(inverted) &&
              reader.readInt(credits) && reader.readInt(money) && reader.readInt(rank) && reader.readInt(tier) &&
              reader.readInt(xp);
    for (size_t i : kStoredDeployables) ok = ok && reader.readInt(d.deployables[i]);
    uint32_t carsLow = 0, carsHigh = 0;
    ok = ok && reader.readInt(teamPoints) && reader.readInt(carsLow) && reader.readInt(carsHigh) &&
         reader.readInt(weapons) && reader.readInt(flags);
    if (!ok) return false;
    d.player_class = playerClass >= Desc::PC_NONE && playerClass <= Desc::PC_SPECTATOR ? Desc::PlayerClass(playerClass)
                                                                                       : Desc::PC_NONE;
    d.y_inverted = inverted != 0;
    d.score_credits = uint32_t(credits);
    d.score_money = uint32_t(money);
    d.score_rank = uint32_t(rank);
    d.score_tier = uint32_t(tier);
    d.score_xp = uint32_t(xp);
    d.score_team_points = uint32_t(teamPoints);
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32. A
    // car at bit 32 is stored as low 0 and high 1 and comes back as 4294967296.
    d.holding_cars = uint64_t(carsHigh) << 32 | carsLow;
    d.holding_weapons = uint32_t(weapons);
    d.gameplay_flag = uint32_t(flags);
    return true;
}
}  // namespace

// Lays down header, body and hash in the order readPlayerSave() expects. A field added, dropped or
// moved here needs the same change in readBody() and a new kSaveVersion, or older files would be
// read with their fields shifted.
void KestrunePlayerManager::writePlayerSave(const Desc& d, ByteWriter& writer) {
    writer.writeBufferValidate(kTypeName, kSaveVersion);
    writer.writeString(d.player_name.substr(0, Desc::kNameSize - 1));
    writer.writeInt(int32_t(d.player_class));
    writer.writeWORD(d.team_id);
    writer.writeFloat(d.color.x);
    writer.writeFloat(d.color.y);
    writer.writeFloat(d.color.z);
    writer.writeBYTE(d.y_inverted ? 1 : 0);
    writer.writeInt(d.score_credits);
    writer.writeInt(d.score_money);
    writer.writeInt(d.score_rank);
    writer.writeInt(d.score_tier);
    writer.writeInt(d.score_xp);
    for (size_t i : kStoredDeployables) writer.writeInt(d.deployables[i]);
    writer.writeInt(d.score_team_points);
    writer.writeInt(uint32_t(d.holding_cars));
    writer.writeInt(uint32_t(d.holding_cars >> 32));
    writer.writeInt(d.holding_weapons);
    writer.writeInt(d.gameplay_flag);
    // The hash is worked out before this call appends it, so it covers what was written up to here
    // and not itself.
    writer.writeInt(writer.getDataHash(kHashSeed));
}

// Writes the whole record to a temporary file beside the target and then renames it over the
// target, so a reader finds the earlier save or the new one. The result is true only once the
// rename has succeeded.
bool KestrunePlayerManager::savePlayerDescriptionToFile(const Desc& d, const std::string& path) {
    ByteWriter writer;
    writePlayerSave(d, writer);
    IOEngine* io = IOEngine::getInstance();
    if (!io) return false;
    // The save's place on disk: a "userdata:/" name lands in the folder the settings map it to (the user's data
    // folder when installed). The mappings spell paths with the game's backslashes.
    std::string native = io->getNativeFilePath(path, false);
    // std::filesystem takes a backslash for a separator on Windows only. Elsewhere it would be
    // part of a file name, and parent_path() would miss the folder to create.
    std::replace(native.begin(), native.end(), '\\', '/');
    if (native.empty()) {
        LOG_ERROR(Log::GAMEPLAY, "player save " + path + " names no folder the game can write to");
        return false;
    }
    std::error_code error;
    // A failure to create the folder is not tested here, because the write below then fails and
    // reports it.
    const std::filesystem::path target(native);
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
    // A save that fails half way leaves the earlier file whole.
    const std::string temporary = native + kTemporarySuffix;
    if (io->writeEntireFileBlocking(path + kTemporarySuffix, writer) != IOSTATUS_OK) {
        LOG_ERROR(Log::GAMEPLAY, "player save " + temporary + " cannot be written");
        std::filesystem::remove(temporary, error);
        return false;
    }
    // Both names lie in one folder, so the rename need not cross file systems, and it replaces an
    // existing target. It also clears the error code on success, so a value left by
    // create_directories() does not count as a failure.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        LOG_ERROR(Log::GAMEPLAY, "player save " + native + " cannot be replaced: " + error.message());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool KestrunePlayerManager::loadPlayerDescriptionFromFile(Desc& description, const std::string& path) {
    IOEngine* io = IOEngine::getInstance();
    ByteReader reader;
    if (!io || io->readEntireFileBlocking(path, reader) != IOSTATUS_OK) return false;
    return readPlayerSave(reader, description, path);
}

bool KestrunePlayerManager::readPlayerSave(ByteReader& reader, Desc& description, const std::string& name) {
    if (reader.validateBuffer(kTypeName, kSaveVersion) != HEADER_VALID) {
        LOG_WARNING(Log::GAMEPLAY, "player save " + name + " is not a \"KRV\" record of version 18");
        return false;
    }
    // Work goes on in a copy, so a save that breaks off half way leaves the caller's description
    // as it was. Fields the file does not hold, such as vehicle_type and the selected weapons,
    // keep the caller's values.
    Desc read(description);
    if (!readBody(reader, read)) {
        LOG_WARNING(Log::GAMEPLAY, "player save " + name + " is cut short or its name has no end");
        return false;
    }
    // Taken while the reader stands at the end of the body. Reading the stored hash first would
    // pull it into the computed one, and the two would no longer match.
    const uint32_t computed = reader.getDataHashToCurrent(kHashSeed);
    uint32_t stored = 0;
    if (!reader.readInt(stored) || stored != computed) {
        LOG_WARNING(Log::GAMEPLAY, "player save " + name + " fails its integrity check");
        return false;
    }
    description = read;
    return true;
}

Stats* KestrunePlayerManager::readyStats() {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network || !network->getStats().isStatsReady()) return nullptr;
    return &network->getStats();
}

// The statistics hold signed integers, so unsigned fields are cast on the way in and back on the
// way out, which keeps their bits. A low car word with bit 31 set is stored as a negative number.
bool KestrunePlayerManager::savePlayerDescriptionToStats(const Desc& d) {
    Stats* stats = readyStats();
    if (!stats) return false;
    stats->setIntStat("save_version", kSaveVersion);
    stats->setIntStat("player_class", int32_t(d.player_class));
    stats->setIntStat("team_id", int32_t(d.team_id));
    stats->setIntStat("y_inverted", d.y_inverted ? 1 : 0);
    stats->setIntStat("score_credits", int32_t(d.score_credits));
    stats->setIntStat("score_money", int32_t(d.score_money));
    stats->setIntStat("score_rank", int32_t(d.score_rank));
    stats->setIntStat("score_tier", int32_t(d.score_tier));
    stats->setIntStat("score_xp", int32_t(d.score_xp));
    for (size_t k = 0; k < 8; ++k) stats->setIntStat(kDeployableKeys[k], int32_t(d.deployables[kStoredDeployables[k]]));
    stats->setIntStat("score_team_points", int32_t(d.score_team_points));
    stats->setIntStat("holding_cars_low_bits", int32_t(uint32_t(d.holding_cars)));
    stats->setIntStat("holding_cars_high_bits", int32_t(uint32_t(d.holding_cars >> 32)));
    stats->setIntStat("holding_weapons", int32_t(d.holding_weapons));
    stats->setIntStat("gameplay_flag", int32_t(d.gameplay_flag));
    stats->setIntStat("vehicle_type", d.vehicle_type);
    stats->setIntStat("selected_burst", d.selected_burst);
    stats->setIntStat("selected_sniper", d.selected_sniper);
    stats->setIntStat("selected_rocketlauncher", d.selected_rocketlauncher);
    stats->storeStats();
    return true;
}

bool KestrunePlayerManager::loadPlayerDescriptionFromStats(Desc& d) {
    Stats* stats = readyStats();
    if (!stats) return false;
    // Statistics of an older game hold no progress of this one; the file serves instead.
    if (stats->getIntStat("save_version") < kSaveVersion) return false;
    const int32_t playerClass = stats->getIntStat("player_class");
    d.player_class = playerClass >= Desc::PC_NONE && playerClass <= Desc::PC_SPECTATOR ? Desc::PlayerClass(playerClass)
                                                                                       : Desc::PC_NONE;
    d.team_id = uint16_t(stats->getIntStat("team_id"));
    d.y_inverted = stats->getIntStat("y_inverted") != 0;
    d.score_money = uint32_t(stats->getIntStat("score_money"));
    d.score_rank = uint32_t(stats->getIntStat("score_rank"));
    d.score_tier = uint32_t(stats->getIntStat("score_tier"));
    d.score_xp = uint32_t(stats->getIntStat("score_xp"));
    d.score_credits = uint32_t(stats->getIntStat("score_credits"));
    d.score_team_points = uint32_t(stats->getIntStat("score_team_points"));
    d.vehicle_type = stats->getIntStat("vehicle_type");
    // The three selections are not read back from the statistics: each load through this path
    // starts them at 0, 10 and 20.
    d.selected_burst = kFreshSelectedBurst;
    d.selected_sniper = kFreshSelectedSniper;
    d.selected_rocketlauncher = kFreshSelectedRocketLauncher;
    d.gameplay_flag = uint32_t(stats->getIntStat("gameplay_flag"));
    // The cast to uint32_t comes before the widening. A stored -1 becomes 4294967295 that way;
    // widened directly it would set the upper 32 bits too and, through the | below, claim cars
    // from the high word.
    const uint64_t low = uint32_t(stats->getIntStat("holding_cars_low_bits"));
    const uint64_t high = uint32_t(stats->getIntStat("holding_cars_high_bits"));
    d.holding_cars = high << 32 | low;
    d.holding_weapons = uint32_t(stats->getIntStat("holding_weapons"));
    for (size_t k = 0; k < 8; ++k)
        d.deployables[kStoredDeployables[k]] = uint32_t(stats->getIntStat(kDeployableKeys[k]));
    return true;
}

// The result speaks for the file alone. Statistics that are not ready do not make the save fail,
// and a failed file does not keep the statistics from being written.
bool KestrunePlayerManager::savePlayerDescription(const Desc& description) {
    if (configSwitch(kDisableSave)) return false;
    const bool written = savePlayerDescriptionToFile(description, kPlayerSaveFile);
    savePlayerDescriptionToStats(description);
    return written;
}

// The || chain stops at the first source that works. Each source leaves the description untouched
// when it fails, so the next one starts from the caller's values and not from a half-read mix.
bool KestrunePlayerManager::loadPlayerDescription(Desc& description) {
    if (configSwitch(kDisableLoad)) return false;
    const bool loaded = loadPlayerDescriptionFromStats(description) ||
                        loadPlayerDescriptionFromFile(description, kPlayerSaveFile) ||
                        loadPlayerDescriptionFromFile(description, std::string(kPlayerSaveFile) + kBackupSuffix);
    if (!loaded) return false;
    // Money and plasma shields do not carry over between sessions: both are stored, but a load
    // sets them to 0 whichever source served.
    description.score_money = 0;
    description.deployables[kPlasmaShield] = 0;
    return true;
}

bool KestrunePlayerManager::saveLocalPlayerDescriptionToFile(const std::string& path) {
    PlayerList local;
    getAllLocalPlayers(local, false);
    if (local.empty()) return false;
    IOEngine* io = IOEngine::getInstance();
    if (io && io->doesFileExist(path)) {
        Desc earlier;
        // The backup is made only from a file that still passes all checks, so a damaged save
        // cannot push out a good backup. It has to happen before the new save replaces that file.
        if (loadPlayerDescriptionFromFile(earlier, path)) savePlayerDescriptionToFile(earlier, path + kBackupSuffix);
    }
    return savePlayerDescriptionToFile(local.front()->getPlayerDesc(), path);
}

// Looks for the human players still in the game and prefers the shooter's team to the driver's: a
// shooter in team 3 and a driver in team 2 give 3. With several of one class the last in the list
// counts, and with no match the result is -1.
int32_t KestrunePlayerManager::getHumanPlayerTeamId() const {
    constexpr int32_t kLeftOnlineState = 4;
    int32_t shooterTeam = -1;
    int32_t driverTeam = -1;
    for (const ref_ptr<GamePlayer>& player : getAllPlayers()) {
        if (player->getControllerType() != GamePlayerDescription::CT_HUMAN) continue;
        if (player->getOnlineState() == kLeftOnlineState) continue;
        if (player->getPlayerClass() == GamePlayerDescription::PC_SHOOTER) shooterTeam = player->getTeam();
        if (player->getPlayerClass() == GamePlayerDescription::PC_DRIVER) driverTeam = player->getTeam();
    }
    return shooterTeam >= 0 ? shooterTeam : driverTeam;
}

ref_ptr<GamePlayer> KestrunePlayerManager::getPlayerPartner(const ref_ptr<GamePlayer>& player) const {
    if (!player) return ref_ptr<GamePlayer>();
    for (const ref_ptr<GamePlayer>& other : getAllPlayers()) {
        // A spectator watching with the team is nobody's partner: the search goes on past it.
        if (!other || other.get() == player.get() || other->getTeam() != player->getTeam() ||
            other->getPlayerClass() == player->getPlayerClass() ||
            other->getPlayerClass() == GamePlayerDescription::PC_SPECTATOR)
            continue;
        return other;
    }
    return ref_ptr<GamePlayer>();
}

namespace {
ref_ptr<GamePlayer> firstOfTeam(const GamePlayerManager::PlayerList& players, int32_t team, Desc::PlayerClass kind) {
    // A negative team means none. Without this test two players without a team would be found as
    // members of the same one.
    if (team < 0) return ref_ptr<GamePlayer>();
    for (const ref_ptr<GamePlayer>& player : players)
        if (player && player->getTeam() == team && player->getPlayerClass() == kind) return player;
    return ref_ptr<GamePlayer>();
}

// Seating order: a lower key first; on equal keys the greater identifier, identifier before index.
bool seatedBefore(const Desc& o, const Desc& d) {
    if (o.turret_order_key != d.turret_order_key) return o.turret_order_key < d.turret_order_key;
    if (o.player_id.guid_ != d.player_id.guid_) return o.player_id.guid_ > d.player_id.guid_;
    return o.player_id.index_ > d.player_id.index_;
}

constexpr int kCheatCarBits[] = {1, 2, 10, 11, 12, 21, 22, 31, 32};
constexpr int kCheatWeaponBits[] = {1, 11, 21};
constexpr uint64_t kResetCars = 1074791425u;  // bits 0, 10, 20 and 30
constexpr uint32_t kResetWeapons = 1049601u;  // bits 0, 10 and 20
}  // namespace

ref_ptr<GamePlayer> KestrunePlayerManager::getVehiclePlayerForTeam(int32_t team) const {
    return firstOfTeam(getAllPlayers(), team, Desc::PC_DRIVER);
}

ref_ptr<GamePlayer> KestrunePlayerManager::getTurretPlayerForTeam(int32_t team) const {
    return firstOfTeam(getAllPlayers(), team, Desc::PC_SHOOTER);
}

// One viewport can show a player in both seats. A shooter settles the answer at once, while a
// driver is only noted, because a shooter may still follow in the list.
int32_t KestrunePlayerManager::getTypeOfHumanPlayer(int32_t viewportSlot) const {
    bool driver = false;
    for (const ref_ptr<GamePlayer>& player : getAllPlayers()) {
        if (!player || player->getControllerType() != Desc::CT_HUMAN || player->getViewportSlot() != viewportSlot)
            continue;
        if (player->getPlayerClass() == Desc::PC_SHOOTER) return Desc::PC_SHOOTER;
        if (player->getPlayerClass() == Desc::PC_DRIVER) driver = true;
    }
    return driver ? Desc::PC_DRIVER : Desc::PC_NONE;
}

// The class says which kind a player is; the dynamic type is checked as well, so a player of another kind
// that carries the class is never taken for one.
KestruneVehiclePlayer* KestrunePlayerManager::getPlayerAsVehicle(const ref_ptr<GamePlayer>& player) {
    if (!player || player->getPlayerClass() != Desc::PC_DRIVER) return nullptr;
    return dynamic_cast<KestruneVehiclePlayer*>(player.get());
}

KestruneTurretGamePlayer* KestrunePlayerManager::getPlayerAsTurret(const ref_ptr<GamePlayer>& player) {
    if (!player || player->getPlayerClass() != Desc::PC_SHOOTER) return nullptr;
    return dynamic_cast<KestruneTurretGamePlayer*>(player.get());
}

// A car leads to the player it belongs to, whereas a turret player is itself the thing that is
// shot at. Any other target gives null.
GamePlayer* KestrunePlayerManager::getPlayerFromShootable(Shootable* shootable) {
    if (!shootable) return nullptr;
    if (auto* car = dynamic_cast<KestruneCar*>(shootable)) return car->getGamePlayer();
    return dynamic_cast<KestruneTurretGamePlayer*>(shootable);
}

Turret* KestrunePlayerManager::getTurretFromPlayer(KestruneTurretGamePlayer* player) {
    return player ? player->getCurrentTurret().get() : nullptr;
}

// The seat is the number of other shooters that come before this one. With order keys 3, 1 and 2
// the shooter with key 3 gets seat 2; with equal keys, identifier 9 sits before 5. Distinct player
// identifiers thus give distinct seats, whatever the order of the list.
uint32_t KestrunePlayerManager::getShooterSeat(const Desc& shooter, const std::vector<Desc>& descriptions) {
    uint32_t seat = 0;
    for (const Desc& other : descriptions) {
        if (other.player_class != Desc::PC_SHOOTER || other.player_id == shooter.player_id) continue;
        if (seatedBefore(other, shooter)) ++seat;
    }
    return seat;
}

ref_ptr<Turret> KestrunePlayerManager::getNextAvailableTurret(uint32_t seat) {
    return getNextAvailableTurret(seat, std::vector<const Turret*>());
}

// A claimed turret is passed over and counts as no seat: its own car's shooter is to sit in it.
ref_ptr<Turret> KestrunePlayerManager::getNextAvailableTurret(uint32_t seat,
                                                              const std::vector<const Turret*>& claimed) {
    TurretManager* turrets = TurretManager::getInstance();
    if (!turrets) return ref_ptr<Turret>();
    const unsigned int count = turrets->getNumTurrets();
    if (count < 1) return ref_ptr<Turret>();
    Turret* current = turrets->getTurretFromTurretID(turrets->getLowestTurretID()).get();
    // The step count bounds the walk, so it ends after one round even if the chain of turrets
    // leads back to its start.
    for (unsigned int step = 0; step < count; ++step) {
        if (!current) return ref_ptr<Turret>();
        if (std::find(claimed.begin(), claimed.end(), current) != claimed.end()) {
            // not a seat
        } else if (seat > 0) {
            // Turrets passed while counting use up a seat whether occupied or not; occupancy
            // matters only once seat is 0. With turrets A to D, A claimed and seat 1, A is
            // skipped, B brings seat to 0, and C is returned if free, otherwise D.
            --seat;
        } else if (!current->isTurretOccupied()) {
            return ref_ptr<Turret>(current);
        }
        current = current->getNextTurret();
    }
    return ref_ptr<Turret>();
}

bool KestrunePlayerManager::isTurretOccupied(int16_t turretId) {
    TurretManager* turrets = TurretManager::getInstance();
    if (!turrets) return false;
    const ref_ptr<Turret> turret = turrets->getTurretFromTurretID(turretId);
    return turret && turret->isTurretOccupied();
}

// Each setting falls back on the present value, so a missing key changes nothing. The key names
// differ from the fields: "overwrite_player_class" sets score_tier, not player_class, and
// "overwrite_player_skill_level" sets score_rank.
void KestrunePlayerManager::overwritePlayerDescFromCheats(Desc& d, const Settings& cheats, bool allCarsAvailable,
                                                          bool allWeaponsAvailable) {
    if (cheats.getBool("overwrite_player_desc", false)) {
        d.score_tier = uint32_t(cheats.getInt("overwrite_player_class", int32_t(d.score_tier)));
        d.score_rank = uint32_t(cheats.getInt("overwrite_player_skill_level", int32_t(d.score_rank)));
        d.score_xp = uint32_t(cheats.getInt("overwrite_xp", int32_t(d.score_xp)));
        d.score_credits = uint32_t(cheats.getInt("overwrite_credits", int32_t(d.score_credits)));
    }
    if (allCarsAvailable)
        for (int bit : kCheatCarBits) d.holding_cars |= uint64_t(1) << bit;
    if (allWeaponsAvailable)
        for (int bit : kCheatWeaponBits) d.holding_weapons |= uint32_t(1) << bit;
    // Comes last so that it wins over the two switches above: with all of them on, the player is
    // left with the reset sets and not with everything.
    if (cheats.getBool("reset_bought_items", false)) {
        d.holding_cars = kResetCars;
        d.holding_weapons = kResetWeapons;
    }
}

void KestrunePlayerManager::overwritePlayerDescFromCheats(Desc& description) {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!settings) return;
    overwritePlayerDescFromCheats(description, settings->getCheats(), settings->getAllCarsAvailable(),
                                  settings->getAllWeaponsAvailable());
}
