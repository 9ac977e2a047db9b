// The game's player manager: it seats the shooters in the level's turret
// ring, finds a player's team partner, answers which class a local human
// plays, and keeps the local player's progress: the save file
// "player_save.bin" in the user data folder, "userdata:/" (with a ".backup" of its previous content) and
// the mirror of the same values in the online statistics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Tarvisk/players/GamePlayerManager.h"

class ByteReader;
class ByteWriter;
class KestruneTurretGamePlayer;
class LocalPlayerRaceResults;
class KestruneVehiclePlayer;
class Settings;
class Shootable;
class Stats;
class Turret;

class KestrunePlayerManager : public GamePlayerManager {
public:
    static constexpr const char* kPlayerSaveFile = "userdata:/player_save.bin";
    static constexpr const char* kBackupSuffix = ".backup";
    static constexpr int32_t kSaveVersion = 18;

    explicit KestrunePlayerManager(const GameHost& host = GameHost::running()) : GamePlayerManager(host) {}

    // The event's players in list order: a driver (who makes its car), a shooter (seated in the turret
    // ring) or a spectator per description; other classes make nothing. The shooters are seated once more
    // when every car of the list is made (see seatShooters).
    void createPlayers(const std::vector<GamePlayerDescription>& descriptions);
    void createDriver(const GamePlayerDescription& description);
    // A shooter without a free turret for its seat is made all the same, with no initial turret.
    void createShooter(const GamePlayerDescription& description,
                       const std::vector<GamePlayerDescription>& descriptions);
    void createSpectator(const GamePlayerDescription& description);
    // On a restart every local and AI shooter leaves its turret, then each takes its initial one again;
    // network shooters follow their own peers.
    void resetTurretPlayerToInitialTurrets();
    // The race results of the first human player, a driver or a shooter; null otherwise.
    ref_ptr<LocalPlayerRaceResults> generateLocalRaceResults() const;

    // Writes the file, then the statistics; true only when the file was
    // written. False, writing nothing, when the gameplay configuration's
    // "Disable_savePlayerDescription" is set.
    static bool savePlayerDescription(const GamePlayerDescription& description);
    // The statistics when they are ready and current, else the file, else its
    // backup; money and plasma shields then start at 0. False, with the
    // description as it was, when none reads or "Disable_loadPlayerDescription" is set.
    static bool loadPlayerDescription(GamePlayerDescription& description);
    // Backs up a readable earlier save, then writes the first local player's
    // description; false without a local player.
    bool saveLocalPlayerDescriptionToFile(const std::string& path);
    // The team of the last human shooter in list order, else of the last
    // human driver, else -1. Players that left the game (online state 4) do not count.
    int32_t getHumanPlayerTeamId() const;
    // The driver and the shooter of one car share a team: the first other listed player of the same team and
    // another class who is not a spectator; null when there is none.
    ref_ptr<GamePlayer> getPlayerPartner(const ref_ptr<GamePlayer>& player) const;
    // The first listed driver (shooter) of the team; null for a negative team or when there is none.
    ref_ptr<GamePlayer> getVehiclePlayerForTeam(int32_t team) const;
    ref_ptr<GamePlayer> getTurretPlayerForTeam(int32_t team) const;
    // 2 when a human shooter uses the viewport, else 1 when a human driver does, else 0.
    int32_t getTypeOfHumanPlayer(int32_t viewportSlot) const;
    // The player typed by its class; null for another class, another kind of object or a null player.
    static KestruneVehiclePlayer* getPlayerAsVehicle(const ref_ptr<GamePlayer>& player);
    static KestruneTurretGamePlayer* getPlayerAsTurret(const ref_ptr<GamePlayer>& player);
    // The driver of a car, or the shooter itself; null for anything else.
    static GamePlayer* getPlayerFromShootable(Shootable* shootable);
    static Turret* getTurretFromPlayer(KestruneTurretGamePlayer* player);

    // The seat of a shooter: how many other shooters of the list come before it, lower turret order keys
    // first and, on equal keys, greater identifiers first. The order of the list does not matter.
    static uint32_t getShooterSeat(const GamePlayerDescription& shooter,
                                   const std::vector<GamePlayerDescription>& descriptions);
    // The turret of a seat: from the lowest identifier, the first `seat` turrets of the ring are passed,
    // occupied or not, then the first free one is taken. The walk takes at most as many steps as there are
    // turrets, so a ring that never closes or never frees a turret ends with null.
    static ref_ptr<Turret> getNextAvailableTurret(uint32_t seat);
    // False when no turret has the identifier.
    static bool isTurretOccupied(int16_t turretId);

    // The cheats file's edits of a description, in this order: the progress overwrite of
    // "overwrite_player_desc", all cars, all weapons, and last "reset_bought_items", which so wins.
    static void overwritePlayerDescFromCheats(GamePlayerDescription& description, const Settings& cheats,
                                              bool allCarsAvailable, bool allWeaponsAvailable);
    // The same with the game settings' cheats; nothing without game settings.
    static void overwritePlayerDescFromCheats(GamePlayerDescription& description);

    // The record: header "KRV" version 18, the body, and a hash of all before
    // it. Written to a temporary file that is renamed into place.
    static bool savePlayerDescriptionToFile(const GamePlayerDescription& description, const std::string& path);
    // False, with the description as it was, for a file of another kind or
    // version, a body cut short, a name without its end or a wrong hash.
    static bool loadPlayerDescriptionFromFile(GamePlayerDescription& description, const std::string& path);
    // The record itself, in memory; the reader takes the same checks as a file.
    static void writePlayerSave(const GamePlayerDescription& description, ByteWriter& writer);
    static bool readPlayerSave(ByteReader& reader, GamePlayerDescription& description, const std::string& name);
    static bool savePlayerDescriptionToStats(const GamePlayerDescription& description);
    // False, with the description as it was, when the statistics are not
    // ready or were written by an older version of the game.
    static bool loadPlayerDescriptionFromStats(GamePlayerDescription& description);

protected:
    ~KestrunePlayerManager() override = default;

private:
    static Stats* readyStats();
    // Seats every shooter of the list: one whose team's car carries a turret sits in it (the lobby gave it
    // that car's shooter seat); the others, their seats counted among themselves, take the turrets left.
    void seatShooters(const std::vector<GamePlayerDescription>& descriptions);
    // The turret riding on the car of the team's driver; null when the team has no car or its car none.
    ref_ptr<Turret> getTurretOfTeamCar(int32_t team) const;
    static ref_ptr<Turret> getNextAvailableTurret(uint32_t seat, const std::vector<const Turret*>& claimed);
};
