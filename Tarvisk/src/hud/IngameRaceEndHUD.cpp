/*
 * Fills the finish screen's movie with a player's place, time, credits and experience. Showing the
 * HUD ranks the teams by race position, picks the first human driver and sends that driver's
 * results; a shooter's results take the time from the driving partner. The send helpers use the
 * movie unchecked, so their callers test it first. Progress must be sent before the finish time,
 * because an unfinished race overwrites the place.
 */
#include "Tarvisk/hud/IngameRaceEndHUD.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstdio>

#include "GUI/ScaleformModule.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {
// Printed whole: the optimiser warns falsely about prefixing a moved string.
std::string twoDigits(int64_t value) {
    // Room for any 64-bit value with its sign and terminator. Two digits are a minimum: 5 gives
    // "05" and 125 stays "125".
    char text[24];
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
    return text;
}
}  // namespace

std::string formatRaceTime(float seconds) {
    // No time to tell; and beyond a billion seconds the hundredths would not fit the count.
    if (!std::isfinite(seconds)) return "-:-:-";
    // Infinities and NaN are gone by now, and the clamp keeps the count of hundredths at or below
    // 1e11, well within 64 bits.
    seconds = std::clamp(seconds, -1e9f, 1e9f);
    // Rounded to the hundredth as the log prints it (truncating a float's 71.9 gives 71.89), the sign taken
    // after rounding so that a time just under nought reads as nought.
    int64_t total = std::llround(static_cast<double>(seconds) * 100.0);
    std::string sign;
    if (total < 0) {
        sign = "-";
        total = -total;
    }
    // 71.9 seconds are 7190 hundredths: 90 hundredths and 71 whole seconds, which split into 11
    // seconds and 1 minute, "01:11:90". A time of -0.004 rounds to 0 and prints without a sign.
    const int64_t hundredths = total % 100;
    const int64_t whole = total / 100;
    const int64_t secs = whole % 60;
    const int64_t minutes = (whole - secs) / 60;
    return sign + twoDigits(minutes) + ":" + twoDigits(secs) + ":" + twoDigits(hundredths);
}

IngameRaceEndHUD::IngameRaceEndHUD(int viewport) : ScaleformHUD(KIND_SCREEN, viewport, ScaleformModule::STAGE_HUD) {
    // Without a movie the object still exists but stays empty, which is why the public methods
    // test movie_ again.
    if (!loadMovie(kMovieFile)) return;
    movie_->setNumber("root.state", 1);
    // The finish screen's own panel, sized to its two lines, rather than the results' whole table.
    movie_->setClipVisible(kResultsPanel, false);
    movie_->setClipVisible(kFinishPanel, true);
    // The player's place and time under the finish camera.
    addTextField(swf::TextField{.source = "root.place",
                                .label = "Place ",
                                .x = 0.0f,
                                .y = 0.14f,
                                .width = 1.0f,
                                .height = 0.1f,
                                .size = 0.09f,
                                .align = swf::TextStyle::CENTRE,
                                .colour = 0xFFFFD23Cu});
    addTextField(swf::TextField{.source = "root.player_time",
                                .label = "Time ",
                                .x = 0.0f,
                                .y = 0.25f,
                                .width = 1.0f,
                                .height = 0.07f,
                                .size = 0.06f,
                                .align = swf::TextStyle::CENTRE});
}

void IngameRaceEndHUD::setState(int state) {
    if (movie_) movie_->setNumber("root.state", state);
}

void IngameRaceEndHUD::sendProgress(const GamePlayerDescription& description, const std::vector<int>& ranking) {
    movie_->setNumber("root.credits", description.score_credits);
    movie_->setNumber("root.xp", description.score_xp);
    movie_->setNumber("root.level_progress", 0);
    movie_->setNumber("root.tier", 1);
    movie_->setNumber("root.level", 1);
    // The ranking lists team numbers from first place down: with 2, 0, 1, 3 team 0 is in place 2.
    // A team that is not listed keeps -1.
    int place = -1;
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (ranking[i] == static_cast<int>(description.team_id)) place = static_cast<int>(i) + 1;
    }
    movie_->setNumber("root.place", place);
}

void IngameRaceEndHUD::sendFinishTime(const KestruneVehiclePlayer& driver) {
    const double finish = driver.getFinishTime();
    // DBL_MAX marks a driver who has not finished. It is compared as a double, before the
    // narrowing to float, which cannot hold that value.
    if (finish != DBL_MAX) {
        movie_->setText("root.player_time", formatRaceTime(static_cast<float>(finish)));
    } else {
        movie_->setText("root.player_time", kNotFinishedText);
        // Replaces the place sendProgress has already written, so this method has to run after it.
        movie_->setNumber("root.place", kNotFinishedPlace);
    }
}

void IngameRaceEndHUD::showDriverResults(KestruneVehiclePlayer* player, const std::vector<int>& ranking) {
    if (!movie_ || !player) return;
    sendProgress(player->getPlayerDesc(), ranking);
    sendFinishTime(*player);
}

void IngameRaceEndHUD::show(bool fullScreen) {
    ScaleformHUD::show(fullScreen);
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    // The base class has already shown the HUD; without a movie or a player manager only the
    // results are left out.
    if (!movie_ || !players) return;
    KestruneVehiclePlayer* local = nullptr;
    std::vector<std::pair<int, int>> placed;
    for (int team = 0; team < 4; ++team) {
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(players->getVehiclePlayerForTeam(team).get());
        TarviskRaceTrackManager* race = driver ? driver->getRaceTrackManager() : nullptr;
        // Teams without a vehicle player or a race manager are left out of the ranking, so those
        // behind them move up.
        if (!race) continue;
        placed.emplace_back(race->getRacePositionOfVehiclePlayer(driver), team);
        // The lowest-numbered team with a human driver supplies the results shown.
        if (!local && driver->getControllerType() == GamePlayerDescription::CT_HUMAN) local = driver;
    }
    if (!local) return;
    // Pairs sort by race position, then by team number on a tie. Teams 0, 1 and 2 at positions 3,
    // 1 and 2 give the ranking 1, 2, 0, so team 0 is shown in place 3.
    std::sort(placed.begin(), placed.end());
    std::vector<int> ranking;
    for (const auto& entry : placed) ranking.push_back(entry.second);
    showDriverResults(local, ranking);
}

void IngameRaceEndHUD::showShooterResults(KestruneTurretGamePlayer* player, const std::vector<int>& ranking) {
    if (!movie_ || !player) return;
    // Credits, experience and team come from the shooter's own description; only the finish time
    // is the partner's.
    sendProgress(player->getPlayerDesc(), ranking);
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    if (!players) return;
    ref_ptr<GamePlayer> partner = players->getPlayerPartner(ref_ptr<GamePlayer>(player));
    // When the partner is missing or is not a vehicle player, the time field is left as it was.
    if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(partner.get())) sendFinishTime(*driver);
}
