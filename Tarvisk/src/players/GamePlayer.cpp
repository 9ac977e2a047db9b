/*
 * Copies a player's slots, pause flag and description member by member, and trims an assigned name
 * to the length that a description's image can carry.
 */
#include "Tarvisk/players/GamePlayer.h"

GamePlayer::GamePlayer(const GamePlayerDescription& description) : player_desc_(description) {}

GamePlayer::GamePlayer(const GamePlayer& other)
    : Referenced(),
      controller_slot_(other.controller_slot_),
      viewport_slot_(other.viewport_slot_),
      player_desc_(other.player_desc_),
      paused_(other.paused_) {}

GamePlayer& GamePlayer::operator=(const GamePlayer& other) {
    controller_slot_ = other.controller_slot_;
    viewport_slot_ = other.viewport_slot_;
    player_desc_ = other.player_desc_;
    paused_ = other.paused_;
    return *this;
}

void GamePlayer::setPlayerName(const std::string& name) {
    // substr keeps at most 63 bytes; a shorter or empty name passes whole.
    player_desc_.player_name = name.substr(0, GamePlayerDescription::kNameSize - 1);
}
