// What the menu and lobby HUD needs from the rest of the game: the clock, the
// button sounds, the audio volumes, the network layer's lobby calls, the
// team-play web service and the Steam overlay. The
// menu reaches them only through this interface, so that each can be joined
// up where it lives and a test can stand in for all of them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kernel/Referenced.h"
#include "Network/KestruneNetwork.h"
#include "Kernel/ref_ptr.h"
#include "Tarvisk/players/GamePlayerDescription.h"

// One lobby as the menu sees it (the games list's entries and the selected
// lobby); lobby id 0 means no lobby. The main-menu state calls it MenuLobbyEntry.
using LobbyDescription = KestruneNetwork::GServerListEntry;
using MenuLobbyEntry = LobbyDescription;

// The web service's record of a two-player team.
struct MenuTeamRecord {
    int32_t logo_id_ = -1;
    int32_t team_points_ = -1;
    std::string team_name_;
};

class MenuHUDLinks {
public:
    virtual ~MenuHUDLinks() = default;

    // The engine's current time in seconds (the tick count times 0.001).
    virtual double getCurrentTime() const;
    // The current frame time in milliseconds, at most 128.
    virtual float getCurrentFrameTime() const;
    // A button sound; nothing when the audio engine or its split-screen sound is missing.
    virtual void playSound(const std::string& name);
    virtual float getMusicVolume() const;
    virtual float getSFXVolume() const;
    virtual void setMusicVolume(float volume);
    virtual void setSFXVolume(float volume);
    // A float statistic of the player's account; false without a statistics object.
    virtual bool setStatFloat(const std::string& name, float value);
    // The game-timer offset of a peer; 0 while it is not measured.
    virtual double getGameTimerOffset(uint64_t systemId) const;
    // The AI flag of the joined lobby.
    virtual void setUseAIToLobby(bool useAI);
    // Tells every peer that a team's settings changed.
    virtual void sendTeamUpdate(uint64_t lowId, uint64_t highId, int32_t logoId, int32_t points,
                                const std::string& teamName);
    virtual void writeChat(const std::string& text);
    virtual bool savePlayerDescription(const GamePlayerDescription& description);
    virtual void sendEndSession();
    virtual void quit();
    // The Steam overlay; each is false when the overlay is not there.
    virtual bool isSteamSession() const;
    virtual bool openProfileOverlay(uint64_t steamId);
    virtual bool openInviteOverlay(uint64_t lobbyId);
    virtual bool openGroupOverlay();

    // The team-play web service.
    virtual void requestMyTeamsRank(uint64_t teamKey);
    virtual void requestBestTeamRank(uint64_t teamKey);
    virtual void requestTeamRanks(uint64_t from, uint64_t to, uint64_t teamKey);
    virtual void requestCreateTeam(uint64_t lowId, uint64_t highId, const std::string& firstName,
                                   const std::string& secondName, int32_t logoId, const std::string& teamName);
    virtual MenuTeamRecord getTeamData(uint64_t lowId, uint64_t highId, bool force);

    // The experience factor toward the next level, and the highest level.
    virtual float getXpFactorToNextLevel(int32_t xp) const;
    virtual int32_t getHighestLevel() const;

    // The input actions of this frame that the menu reads.
    virtual bool getAction(const std::string& action);
};
