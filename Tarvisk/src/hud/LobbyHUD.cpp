/*
 * Turns player descriptions into the lobby movie's list. updatePlayerList first sorts them by id,
 * then lineOf and roleOf make the two texts of an entry. The array goes out before the call that
 * carries its length.
 */
#include "GUI/ScaleformArgument.h"
#include "Tarvisk/hud/LobbyHUD.h"

#include <map>
#include <utility>

// Index 0, name "Ann" and state 2 give "0 Ann(ready)"; state 0 reads as invalid.
std::string LobbyHUD::lineOf(size_t index, const GamePlayerDescription& description) {
    std::string line = std::to_string(index) + " " + description.player_name;
    switch (description.online_state) {
    case 1: return line + "\t(idle)";
    case 2: return line + "(ready)";
    default: return line + "(invalid)";
    }
}

// An unknown class returns before the controller prefix is added, so there is no "AI-Undefined".
std::string LobbyHUD::roleOf(const GamePlayerDescription& description) {
    std::string role;
    switch (description.player_class) {
    case GamePlayerDescription::PC_DRIVER: role = "Driver"; break;
    case GamePlayerDescription::PC_SHOOTER: role = "Shooter"; break;
    default: return "Undefined";
    }
    switch (description.controller_type) {
    case GamePlayerDescription::CT_AI: return "AI-" + role;
    case GamePlayerDescription::CT_NETWORK: return "MP-" + role;
    default: return role;
    }
}

void LobbyHUD::updatePlayerList(const std::vector<GamePlayerDescription>& descriptions) {
    if (!movie_) return;
    // A later description of the same id replaces the earlier one.
    std::map<std::pair<uint64_t, uint32_t>, const GamePlayerDescription*> ordered;
    // The map points into the caller's vector, which must stay unchanged until the entries are
    // built.
    for (const GamePlayerDescription& description : descriptions) {
        ordered[{description.player_id.guid_, description.player_id.index_}] = &description;
    }
    std::vector<ScaleformValue> entries;
    for (const auto& [id, description] : ordered) {
        // The size is read before the push, so numbering starts at 0.
        entries.push_back(ScaleformValue::ofArray({ScaleformValue::ofText(lineOf(entries.size(), *description)),
                                                   ScaleformValue::ofText(roleOf(*description))}));
    }
    setValueArray("PlayerArray", entries);
    movie_->invoke("HUDLobbyUpdatePlayerlist", static_cast<int>(entries.size()));
}
