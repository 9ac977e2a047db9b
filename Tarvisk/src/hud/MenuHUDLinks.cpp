/*
 * Answers the menu's calls by passing them on to the engine, audio, network, statistics, team-play
 * and settings objects. Nothing is kept between calls: where a singleton is needed it is looked up
 * anew, so a subsystem may come or go while the menu is open. If it is not there, a setter or
 * request is dropped, and a getter gives a neutral value such as 0, false or a default record.
 * Real work happens in two places: a team's name is packed into a fixed block before it is sent,
 * and a cached team record is copied out for the caller.
 */
#include "Tarvisk/hud/MenuHUDLinks.h"

#include <algorithm>
#include <cstring>

#include "Audio/AudioEngine.h"
#include "Audio/SplitScreenSoundManager.h"
#include "Audio/SoundTools.h"
#include "Input/InputEngine.h"
#include "Kernel/Log.h"
#include "Network/NetworkEntity.h"
#include "EngineCore/SteamWorksModule.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/events/KestruneNetworkMessages.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/KestruneTelemetry.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

// Without an engine this falls back on a static clock instead of 0, so the menu still has a time
// to measure by.
double MenuHUDLinks::getCurrentTime() const {
    if (GameEngine* engine = GameEngine::getGameEngine()) return engine->getCurrentTimeHighPerf();
    return GameEngine::getCurrentTimeHighPerfNow();
}

// Without an engine the frame time is 0, so a caller must not divide by it unchecked.
float MenuHUDLinks::getCurrentFrameTime() const {
    GameEngine* engine = GameEngine::getGameEngine();
    return engine ? engine->getCurrentFrameTime() : 0.0f;
}

void MenuHUDLinks::playSound(const std::string& name) {
    GameEngine* engine = GameEngine::getGameEngine();
    AudioEngine* audio = engine ? engine->getAudioEngine() : nullptr;
    if (!audio || !audio->getSplitScreenSoundManager()) return;
    audio->getSplitScreenSoundManager()->startSFX(name, true, false, 0.0f, false);
}

// A result of 0 can mean a muted volume or missing sound tools; the caller cannot tell which.
float MenuHUDLinks::getMusicVolume() const {
    return sound::SoundTools::hasInstance() ? sound::SoundTools::instance().getMusicVolume(true) : 0.0f;
}

float MenuHUDLinks::getSFXVolume() const {
    return sound::SoundTools::hasInstance() ? sound::SoundTools::instance().getSFXVolume(true) : 0.0f;
}

// A volume set while the sound tools are missing is lost, as nothing here remembers it for later.
void MenuHUDLinks::setMusicVolume(float volume) {
    if (sound::SoundTools::hasInstance()) sound::SoundTools::instance().setMusicVolume(volume);
}

void MenuHUDLinks::setSFXVolume(float volume) {
    if (sound::SoundTools::hasInstance()) sound::SoundTools::instance().setSFXVolume(volume);
}

// True means only that the value was handed to the statistics object, not that it has been stored.
bool MenuHUDLinks::setStatFloat(const std::string& name, float value) {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) return false;
    network->getStats().setStatFloat(name, value);
    return true;
}

double MenuHUDLinks::getGameTimerOffset(uint64_t systemId) const {
    NetworkEntity* network = NetworkEntity::getInstance();
    return network ? network->getGameTimerOffset(systemId).seconds : 0.0;
}

void MenuHUDLinks::setUseAIToLobby(bool useAI) {
    if (KestruneNetwork* network = KestruneNetwork::getInstance()) network->setUseAIToLobby(useAI);
}

void MenuHUDLinks::sendTeamUpdate(uint64_t lowId, uint64_t highId, int32_t logoId, int32_t points,
                                  const std::string& teamName) {
    NetworkEntity* network = NetworkEntity::getInstance();
    if (!network) return;
    TeamUpdateData data;
    data.lower_guid = lowId;
    data.higher_guid = highId;
    data.logo = logoId;
    // One byte of the block is held back for the ending zero. No zero is written here, so the
    // ending rests on the block starting out as zeros.
    data.points = points;
    // The name travels in a zero-ended block, cut before a character that would not fit.
    size_t n = std::min(teamName.size(), sizeof(data.name_block) - 1);
    // The byte tested is the first one left out. If it continues a UTF-8 character, the cut moves
    // back to that character's start. With a block of 8 bytes, "abcdef" followed by a two-byte
    // character gives n = 7; byte 7 is a continuation, so n becomes 6 and the whole character is
    // dropped.
    if (n < teamName.size()) {
        while (n > 0 && (static_cast<unsigned char>(teamName[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(data.name_block, teamName.data(), n);
    network->sendMessage(TeamUpdateMessage(data), 0, false, 0, 0);
}

void MenuHUDLinks::writeChat(const std::string& text) {
    if (TextConsole* console = TextConsole::getInstance()) console->writeChat(text);
}

bool MenuHUDLinks::savePlayerDescription(const GamePlayerDescription& description) {
    return KestrunePlayerManager::savePlayerDescription(description);
}

void MenuHUDLinks::sendEndSession() {
    if (KestruneTelemetry* telemetry = KestruneTelemetry::getInstance()) telemetry->endSession();
}

void MenuHUDLinks::quit() {
    if (GameEngine* engine = GameEngine::getGameEngine()) engine->Quit();
}

bool MenuHUDLinks::isSteamSession() const { return SteamWorksModule::isSteamSession(); }

bool MenuHUDLinks::openProfileOverlay(uint64_t steamId) {
    (void)steamId;
    return false;
}

bool MenuHUDLinks::openInviteOverlay(uint64_t lobbyId) {
    (void)lobbyId;
    return false;
}

bool MenuHUDLinks::openGroupOverlay() { return false; }

// The rank requests return nothing, so the caller cannot learn here whether one was sent.
void MenuHUDLinks::requestMyTeamsRank(uint64_t teamKey) {
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->requestMyTeamsRank(teamKey);
}

void MenuHUDLinks::requestBestTeamRank(uint64_t teamKey) {
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->requestBestTeamRank(teamKey);
}

void MenuHUDLinks::requestTeamRanks(uint64_t from, uint64_t to, uint64_t teamKey) {
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->buildTeamRequest(from, to, teamKey);
}

void MenuHUDLinks::requestCreateTeam(uint64_t lowId, uint64_t highId, const std::string& firstName,
                                     const std::string& secondName, int32_t logoId, const std::string& teamName) {
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) {
        teamplay->createTeam(lowId, highId, firstName, secondName, logoId, teamName);
    }
}

// Returned by value, so later changes to the cached data do not alter a record the menu already
// has. Without the team-play object both numbers stay -1 and the name stays empty.
MenuTeamRecord MenuHUDLinks::getTeamData(uint64_t lowId, uint64_t highId, bool force) {
    // The cached record: "updating..." until the service's first answer for the team.
    MenuTeamRecord record;
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) {
        const KestruneTeamData& data = teamplay->getTeamData(lowId, highId, force);
        record.logo_id_ = data.logo_id_;
        record.team_points_ = data.team_points_;
        record.team_name_ = data.team_name_;
    }
    return record;
}

// The 0 given without settings shows up in the player panel as 0 percent progress.
float MenuHUDLinks::getXpFactorToNextLevel(int32_t xp) const {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getLevelSystem().getXpFactorToNextLevel(xp) : 0.0f;
}

// The default constant gives the last-level message a level to compare with even before the
// settings exist.
int32_t MenuHUDLinks::getHighestLevel() const {
    KestruneSettings* settings = KestruneSettings::getInstance();
    return settings ? settings->getLevelSystem().getMaxSkillLevel() : KestruneLevelSystem::kDefaultMaxSkillLevel;
}

bool MenuHUDLinks::getAction(const std::string& action) {
    GameEngine* engine = GameEngine::getGameEngine();
    InputEngine* input = engine ? engine->getInputEngine() : nullptr;
    return input && input->getAction(action, false);
}
