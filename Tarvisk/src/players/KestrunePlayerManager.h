// The game's player manager. So far it keeps the local player's progress: the
// save file "./userdata/player_save.bin" (with a ".backup" of its previous
// content) and the mirror of the same values in the online statistics.
#pragma once

#include <string>

#include "Tarvisk/players/GamePlayerManager.h"

class ByteReader;
class ByteWriter;
class Stats;

class KestrunePlayerManager : public GamePlayerManager {
public:
    static constexpr const char* kPlayerSaveFile = "./userdata/player_save.bin";
    static constexpr const char* kBackupSuffix = ".backup";
    static constexpr int32_t kSaveVersion = 18;

    KestrunePlayerManager() = default;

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
    // another class; null when there is none or that player is a spectator.
    ref_ptr<GamePlayer> getPlayerPartner(const ref_ptr<GamePlayer>& player) const;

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
};
