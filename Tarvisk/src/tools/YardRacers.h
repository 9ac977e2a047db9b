// The racers of a yard race started without the front end: the human player,
// driven by the AI as the game does under "ai_instead_of_human_controllers",
// and AI drivers, each car on a team of its own.
#pragma once

#include <cstdint>
#include <string>

#include "Tarvisk/gamestates/KestruneSettings.h"

inline void addYardRacers(KestruneSettings& settings, int cars) {
    settings.getGameConfig().set("ai_instead_of_human_controllers", true);
    for (int i = 0; i < cars; ++i) {
        GamePlayerDescription d;
        d.controller_type = i == 0 ? GamePlayerDescription::CT_HUMAN : GamePlayerDescription::CT_AI;
        d.player_class = GamePlayerDescription::PC_DRIVER;
        d.player_id.guid_ = uint64_t(i + 1);
        d.team_id = uint16_t(i);
        d.online_state = 3;
        d.player_name = i == 0 ? "Player" : "AI " + std::to_string(i);
        settings.addPlayerDescription(d);
    }
}

// An AI shooter on each of those cars' teams, who rides its roof turret.
inline void addYardShooters(KestruneSettings& settings, int cars) {
    for (int i = 0; i < cars; ++i) {
        GamePlayerDescription d;
        d.controller_type = GamePlayerDescription::CT_AI;
        d.player_class = GamePlayerDescription::PC_SHOOTER;
        d.player_id.guid_ = uint64_t(cars + i + 1);
        d.team_id = uint16_t(i);
        d.online_state = 3;
        d.player_name = "Shooter " + std::to_string(i + 1);
        settings.addPlayerDescription(d);
    }
}
