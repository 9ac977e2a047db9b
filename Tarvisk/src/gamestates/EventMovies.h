// What the event states ask of their movies: the race-start countdown, the
// pause menu, the end-of-race results and the result screen. The states hold
// these handles, so they run (and are tested) without the movie service; the
// in-game HUDs take them over through small adapters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"

#include "Kernel/ref_ptr.h"

class GamePlayer;

// "hud/race_countdown.swf".
class CountdownMovie : public Referenced {
public:
    virtual void setShown(bool shown) = 0;
    virtual void setCountdown(int32_t number) = 0;
    // 0 for a driver, 1 for a shooter.
    virtual void setPlayerType(int32_t type) = 0;

protected:
    ~CountdownMovie() override = default;
};

// The pause menu. Its choice: 0 none yet, 1 continue, 2 quit, 3 restart.
class PauseMenuMovie : public Referenced {
public:
    virtual void show() = 0;
    // Hiding also resets the choice to 0.
    virtual void hide() = 0;
    virtual int32_t getChoice() const = 0;
    virtual void confirmSelection() = 0;
    virtual void previousMenuEntry() = 0;
    virtual void nextMenuEntry() = 0;
    virtual void setPlayerInfo(GamePlayer* player, bool severalHumans) = 0;

protected:
    ~PauseMenuMovie() override = default;
};

// "hud/game_results.swf", shown when the local race is over.
class RaceEndMovie : public Referenced {
public:
    virtual void setShown(bool shown) = 0;
    virtual void setState(int32_t state) = 0;
    // The player's results (a driver's or a shooter's), with the team ids in race order, first place first.
    virtual void showResults(GamePlayer* player, const std::vector<int>& ranking) = 0;

protected:
    ~RaceEndMovie() override = default;
};

// The result screen. Its choice, taken once: 3 continue, 2 exit, anything else none.
class ResultMovie : public Referenced {
public:
    virtual void clearResults() = 0;
    virtual void showTeamResults() = 0;
    virtual void setShown(bool shown) = 0;
    virtual int32_t takeChoice() = 0;
    virtual void setCountdown(int32_t seconds) = 0;
    virtual void previousMenuEntry() = 0;
    virtual void nextMenuEntry() = 0;
    virtual void confirmSelection() = 0;
    // The result the screen shows for a team (0 for a team it does not know).
    virtual int32_t getTeamResult(int32_t team) const = 0;

protected:
    ~ResultMovie() override = default;
};

// The waiting-for-players list shown before the countdown.
class StartWaitingMovie : public Referenced {
public:
    virtual void setShown(bool shown) = 0;
    virtual void toggleStartList(bool shown) = 0;
    virtual void updatePlayerList(const std::vector<ref_ptr<GamePlayer>>& players) = 0;
    virtual void setListTitle(const std::string& title) = 0;

protected:
    ~StartWaitingMovie() override = default;
};
