/*
 * Drives the pause menu's movie: key presses go to the movie and to menu_ together, so that the
 * highlight kept here follows the movie's own. A confirmation does not set the selection directly.
 * It raises the movie's callback, and onSelectedPauseMenuButton turns the reported entry into
 * selection_. Hiding the screen clears that value, so a reader has to poll it before the HUD is
 * hidden.
 */
#include "Tarvisk/hud/PauseHUD.h"

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {
// Gives an empty reference when there is no scene or no player manager, so callers test the result
// before using it.
ref_ptr<GamePlayer> partnerOf(GamePlayer* player) {
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    const KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    return players ? players->getPlayerPartner(ref_ptr<GamePlayer>(player)) : ref_ptr<GamePlayer>();
}

// The cast turns a null player or one that is no driver into null, which ends in -1 just as a
// missing race manager does.
int pauseRacePositionOf(GamePlayer* player) {
    auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player);
    TarviskRaceTrackManager* race = driver ? driver->getRaceTrackManager() : nullptr;
    return race ? race->getRacePositionOfVehiclePlayer(driver) : -1;
}

int killsOf(GamePlayer* player) {
    auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player);
    if (!shooter || !shooter->getKestruneBasicStats()) return -1;
    return static_cast<int>(shooter->getKestruneBasicStats()->getKills());
}
}  // namespace

PauseHUD::PauseHUD() : ScaleformHUD(KIND_SCREEN, 0, ScaleformModule::STAGE_HUD) {
    if (loadMovie(kMovieFile)) {
        movie_->addCallbackListener(MovieMenuEntries::kCallbackName, this, &PauseHUD::onSelectedPauseMenuButton);
        addTextField(swf::TextField{.label = "PAUSED",
                                    .x = 0.0f,
                                    .y = 0.25f,
                                    .width = 1.0f,
                                    .height = 0.1f,
                                    .size = 0.09f,
                                    .align = swf::TextStyle::CENTRE,
                                    .colour = 0xFFFFD23Cu});
        addTextField(swf::TextField{.source = "root.race_position",
                                    .label = "Position ",
                                    .x = 0.0f,
                                    .y = 0.37f,
                                    .width = 1.0f,
                                    .height = 0.06f,
                                    .size = 0.05f,
                                    .align = swf::TextStyle::CENTRE});
        addTextField(MovieMenuEntries::field(0.46f));
        menu_.showOn(movie_);
    }
}

void PauseHUD::hudSetVisible(bool visible) {
    if (!movie_) return;
    // Written on every call, while the menu below restarts only if the HUD was not already
    // playing. Showing it twice therefore keeps the player's highlighted entry.
    movie_->setNumber("root.visible", visible ? 1 : 0);
    setMovieHidden(!visible);
    if (!visible) {
        selection_ = SELECTION_NONE;
        hide();
    } else if (!isPlaying()) {
        menu_.reset();
        menu_.showOn(movie_);
        show(false);
    }
}

void PauseHUD::previousMenuEntry() {
    // menu_ moves only when the movie accepted the call, otherwise the two highlights would drift
    // apart.
    if (invoke("root.previousMenuEntry")) {
        menu_.previous();
        menu_.showOn(movie_);
    }
}

void PauseHUD::nextMenuEntry() {
    if (invoke("root.nextMenuEntry")) {
        menu_.next();
        menu_.showOn(movie_);
    }
}

void PauseHUD::confirmSelection() {
    // confirm() uses the movie without a null check, so it must stay behind a successful invoke.
    if (invoke("root.confirmSelection")) menu_.confirm(movie_);
}

void PauseHUD::setPlayerInfo(GamePlayer* player, bool multiplayer) {
    if (!canSend()) return;
    int team = -1, position = -1, kills = -1;
    const int playerClass = player ? player->getPlayerClass() : GamePlayerDescription::PC_NONE;
    // A car's crew shares one result: a shooter brings the kills and takes the position from the
    // partner, a driver the other way round. Without a partner that half stays -1, and for any
    // other class so does the team.
    if (playerClass == GamePlayerDescription::PC_SHOOTER) {
        team = player->getTeam();
        ref_ptr<GamePlayer> partner = partnerOf(player);
        if (partner) position = pauseRacePositionOf(partner.get());
        kills = killsOf(player);
    } else if (playerClass == GamePlayerDescription::PC_DRIVER) {
        team = player->getTeam();
        position = pauseRacePositionOf(player);
        ref_ptr<GamePlayer> partner = partnerOf(player);
        if (partner) kills = killsOf(partner.get());
    }
    movie_->setNumber("root.is_multiplayer", multiplayer ? 1 : 0);
    movie_->setNumber("root.team_id", team);
    movie_->setNumber("root.race_position", position);
    movie_->setNumber("root.kills", kills);
}

void PauseHUD::onSelectedPauseMenuButton(const std::string&, const std::vector<ScaleformValue>& arguments) {
    // Passing selection_ as the current value means an unknown or empty callback changes nothing:
    // after "exit" gave 2, a call without text leaves 2.
    selection_ = MovieMenuEntries::selectionOf(arguments, selection_, SELECTION_CONTINUE, SELECTION_EXIT);
}
