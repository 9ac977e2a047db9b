/*
 * Fills the start list movie from the running scene. The constructor loads the movie and lays text
 * fields over it, and the methods that send do nothing when that load failed. updatePlayerList
 * does the main work: it walks four teams with two roles each, builds eight slots, then sends the
 * slots, the visible names, the logos and the map number. The title is the one value kept here, so
 * it survives even without a movie.
 */
#include "Tarvisk/hud/KestruneStartWaitingHUD.h"

#include <vector>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"

KestruneStartWaitingHUD::KestruneStartWaitingHUD(int viewport)
    : ScaleformHUD(KIND_WAITING, viewport, ScaleformModule::STAGE_HUD), list_title_(kDefaultListTitle) {
    // The text fields belong to the loaded movie, so nothing is laid out when loading fails; the
    // title still has its default.
    if (!loadMovie(kMovieFile)) return;
    // The title ("Press a key to start" and the like), the racers and the car's message.
    addTextField(swf::TextField{.source = "root.list_title",
                                .x = 0.0f,
                                .y = 0.1f,
                                .width = 1.0f,
                                .height = 0.08f,
                                .size = 0.07f,
                                .align = swf::TextStyle::CENTRE,
                                .colour = 0xFFFFD23Cu});
    addTextField(swf::TextField{
        .source = kStartListLines, .x = 0.3f, .y = 0.22f, .width = 0.4f, .height = 0.4f, .size = 0.045f, .rows = true});
    addTextField(swf::TextField{.source = "root.HUDIngameCarSetMessage",
                                .x = 0.0f,
                                .y = 0.78f,
                                .width = 1.0f,
                                .height = 0.06f,
                                .size = 0.05f,
                                .align = swf::TextStyle::CENTRE});
}

void KestruneStartWaitingHUD::toggleStartList(bool show) {
    if (!movie_) return;
    movie_->invoke("root.HUDStartListToggleStartList", show);
    // The movie's script hides the whole list with its title.
    movie_->setHidden(!show);
}

void KestruneStartWaitingHUD::setListTitle(const std::string& title) {
    list_title_ = title;
    if (movie_) movie_->setText("root.list_title", list_title_);
}

void KestruneStartWaitingHUD::setStartList() {
    if (movie_) movie_->invoke("root.HUDStartListSetStartList");
}

void KestruneStartWaitingHUD::setCarMessage(const std::string& first, const std::string& second) {
    if (movie_) movie_->invoke("root.HUDIngameCarSetMessage", first, second);
}

// Having left the game wins over the playing state. Otherwise states 1 to 4 move down by one, so 3
// gives 2, and a value outside that range, such as 0 or 7, counts as not ready.
int KestruneStartWaitingHUD::stateCode(const GamePlayer& player) {
    if (player.getOnlineState() == GamePlayerDescription::OS_LEFT_GAME) return 4;
    const int32_t playing = player.getPlayingState();
    return playing >= 1 && playing <= 4 ? playing - 1 : 0;
}

void KestruneStartWaitingHUD::updatePlayerList() {
    if (!movie_) return;
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    // Without a scene the list is still sent, with eight empty slots, so no names of an earlier
    // scene stay on show.
    const KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    std::vector<ScaleformValue> slots(kSlotCount);
    std::vector<ScaleformValue> logos;
    for (int team = 0; team < 4; ++team) {
        int logo = -1;
        for (int role = 0; role < 2; ++role) {
            ref_ptr<GamePlayer> player;
            if (players) {
                // A team without a driver shows its shooter in both slots.
                if (role == 0) player = players->getVehiclePlayerForTeam(team);
                if (!player) player = players->getTurretPlayerForTeam(team);
            }
            std::vector<ScaleformValue> slot;
            if (player) {
                // Each human met overwrites these two numbers, so the last one in team and role
                // order stays. With no human the movie keeps what it had.
                if (player->getControllerType() == GamePlayerDescription::CT_HUMAN) {
                    movie_->setNumber("root.player_team", team);
                    movie_->setNumber("root.player_type", role);
                }
                // The driver slot sets the team's logo and the shooter must carry the same number:
                // 5 and 5 send 5, 5 and 2 send -1. An empty shooter slot leaves the driver's
                // number alone.
                const int value = player->getPlayerDesc().reserved_short;
                if (role == 0) {
                    logo = value;
                } else if (logo != value) {
                    logo = -1;
                }
                slot = {ScaleformValue::ofText(player->getPlayerName()), ScaleformValue::ofInteger(stateCode(*player)),
                        ScaleformValue::ofInteger(0)};
            } else {
                slot = {ScaleformValue::ofText(""), ScaleformValue::ofInteger(0), ScaleformValue::ofInteger(0)};
            }
            // Team 2's shooter lands in slot 2 * 2 + 1 = 5; four teams with two roles fill the
            // eight slots exactly.
            slots[team * 2 + role] = ScaleformValue::ofArray(slot);
        }
        logos.push_back(ScaleformValue::ofInteger(logo));
    }
    setValueArray("root._PlayerArray", slots);
    // The list as the movie's script draws it: the racers' names, empty slots left out.
    std::vector<ScaleformValue> lines;
    for (const ScaleformValue& slot : slots) {
        // Dropping empty names closes the gaps, so a line's position here is not its slot number.
        if (!slot.elements.empty() && !slot.elements[0].text.empty()) lines.push_back(slot.elements[0]);
    }
    movie_->setScriptArray(kStartListLines, lines);
    movie_->invokeValues("root.showTeamLogos", {ScaleformValue::ofArray(logos)});
    // The count is 8 even for a half-empty race, because empty slots are part of the array sent
    // above.
    movie_->invoke("root.HUDStartListUpdateStartList", kSlotCount);
    movie_->setNumber("root.map_id", scene ? scene->getLevelDescription().HUD_map_id : 0);
}
