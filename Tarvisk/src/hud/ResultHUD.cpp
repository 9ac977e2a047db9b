/*
 * Fills the result movie from the finished or still running race and turns its menu into a choice
 * that can be polled. The constructor binds text fields to script names; showTeamResults() gathers
 * the players, works out places, times, gaps and points, and hands the sorted rows to showRows(),
 * which writes the arrays those fields read. A local human's own figures go through
 * setPlayerResults() on the way. Menu steps go to the movie first and move the kept highlight when
 * that call succeeds. A confirmed entry comes back through the callback into selection_, where it
 * waits for takeSelection().
 */
#include "Tarvisk/hud/ResultHUD.h"

#include <algorithm>
#include <cfloat>
#include <utility>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformModule.h"
#include "Tarvisk/events/KestruneBasicStats.h"
#include "Tarvisk/events/KestruneLevelSystem.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace {
constexpr const char* kDidNotFinish = "DNF";
constexpr const char* kStillRacing = "-:-:-";

// Missing stats count as 0, so callers can pass an empty reference for a team without a gunner.
// The cast drops any fraction.
int statOf(const ref_ptr<KestruneBasicStats>& stats, KestruneBasicStats::Stat stat) {
    if (!stats) return 0;
    return static_cast<int>(stats->getStatsRoot()->getStatValue(stats->getStat(stat)));
}

// The driver must not be null. Without a race manager the place is -1, for which pointsForPlace()
// gives 0.
int resultRacePositionOf(KestruneVehiclePlayer* driver) {
    TarviskRaceTrackManager* race = driver->getRaceTrackManager();
    return race ? race->getRacePositionOfVehiclePlayer(driver) : -1;
}

bool isLocalHuman(const ref_ptr<GamePlayer>& player) {
    return player && player->getControllerType() == GamePlayerDescription::CT_HUMAN;
}
}  // namespace

int getLevelProgressPercent(const ref_ptr<GamePlayer>& player) {
    const KestruneSettings* settings = KestruneSettings::getInstance();
    if (!player || !settings) return 0;
    // The cast cuts rather than rounds: a factor of 0.456 shows as 45.
    return static_cast<int>(settings->getLevelSystem().getXpFactorToNextLevel(player->getScoreXP()) * 100.0f);
}

ResultHUD::ResultHUD() : ScaleformHUD(KIND_SCREEN, 0, ScaleformModule::STAGE_HUD) {
    // Listener, fields and first highlight are set up only once the movie has loaded; the filling
    // methods test movie_ for themselves.
    if (loadMovie(kMovieFile)) {
        movie_->addCallbackListener(MovieMenuEntries::kCallbackName, this, &ResultHUD::onSelectedPauseMenuButton);
        addTextField(swf::TextField{.label = "RESULTS",
                                    .x = 0.0f,
                                    .y = 0.08f,
                                    .width = 1.0f,
                                    .height = 0.09f,
                                    .size = 0.08f,
                                    .align = swf::TextStyle::CENTRE,
                                    .colour = 0xFFFFD23Cu});
        // A column a field, all of the same line height, so that the rows line up across them.
        struct Column {
            // Name of the script array that showRows() fills for this column; the shared constants
            // keep writer and field together.
            const char* source;
            float x, width;
            swf::TextStyle::Align align;
        };
        // Each column ends at or before the next one's start: places reach 0.18 and names begin at
        // 0.20, names end at 0.40 where times begin. Widening one means moving those to its right.
        for (const Column& c : {Column{kResultPlaces, 0.12f, 0.06f, swf::TextStyle::RIGHT},
                                Column{kResultNames, 0.20f, 0.20f, swf::TextStyle::LEFT},
                                Column{kResultTimes, 0.40f, 0.16f, swf::TextStyle::RIGHT},
                                Column{kResultGaps, 0.57f, 0.18f, swf::TextStyle::RIGHT},
                                Column{kResultPoints, 0.76f, 0.11f, swf::TextStyle::RIGHT}})
            addTextField(swf::TextField{.source = c.source,
                                        .x = c.x,
                                        .y = kRowsTop,
                                        .width = c.width,
                                        .height = kRowsHeight,
                                        .size = 0.05f,
                                        .align = c.align,
                                        .rows = true});
        // The menu and the countdown straight under the table, inside the panel sized to them.
        addTextField(MovieMenuEntries::field(kMenuTop));
        // The source is the very name setCountdown() invokes, so the two strings have to change
        // together.
        addTextField(swf::TextField{.source = "root.setCountdown",
                                    .label = "Next race in ",
                                    .x = 0.0f,
                                    .y = kCountdownTop,
                                    .width = 1.0f,
                                    .height = 0.06f,
                                    .size = 0.045f,
                                    .align = swf::TextStyle::CENTRE});
        menu_.showOn(movie_);
    }
}

// Does nothing without a movie or player. A shooter has no race position of its own, so the place
// shown is that of its partner's car; with no driver found, root.place is not written.
void ResultHUD::setPlayerResults(const ref_ptr<GamePlayer>& player) {
    if (!movie_ || !player) return;
    const GamePlayerDescription& description = player->getPlayerDesc();
    movie_->setNumber("root.credits", description.score_credits);
    movie_->setNumber("root.xp", description.score_xp);
    movie_->setNumber("root.level_progress", getLevelProgressPercent(player));
    // Tier and rank count from 0 in the description and from 1 on the screen.
    movie_->setNumber("root.tier", description.score_tier + 1);
    movie_->setNumber("root.level", description.score_rank + 1);
    KestruneVehiclePlayer* driver = nullptr;
    // Declared out here so that the partner stays referenced while the raw driver pointer is used
    // at the end.
    ref_ptr<GamePlayer> partner;
    if (player->getPlayerClass() == GamePlayerDescription::PC_DRIVER) {
        driver = dynamic_cast<KestruneVehiclePlayer*>(player.get());
    } else if (KestruneGameScene* scene = KestruneGameScene::getInstance()) {
        if (const KestrunePlayerManager* players = scene->getGamePlayerManager()) {
            partner = players->getPlayerPartner(player);
            driver = dynamic_cast<KestruneVehiclePlayer*>(partner.get());
        }
    }
    if (driver) movie_->setNumber("root.place", resultRacePositionOf(driver));
}

// Works in two passes: the first collects the players and the race manager, because the best time
// must be known before any gap can be computed; the second builds the rows. Without a scene or
// player manager the page is still written, with no rows.
void ResultHUD::showTeamResults() {
    if (!movie_) return;
    KestruneGameScene* scene = KestruneGameScene::getInstance();
    const KestrunePlayerManager* players = scene ? scene->getGamePlayerManager() : nullptr;
    movie_->setNumber("root.state", 2);
    movie_->setNumber("root.map_id", scene ? scene->getLevelDescription().HUD_map_id : 0);
    // Two slots a team, driver then shooter: team 1 uses indices 2 and 3. A slot without a player
    // keeps its initial text, so the positions of the others do not shift.
    std::vector<ScaleformValue> names(2 * kTeamCount, ScaleformValue::ofText(""));
    std::array<ref_ptr<GamePlayer>, kTeamCount> drivers, shooters;
    TarviskRaceTrackManager* race = nullptr;
    for (int team = 0; players && team < kTeamCount; ++team) {
        drivers[team] = players->getVehiclePlayerForTeam(team);
        shooters[team] = players->getTurretPlayerForTeam(team);
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(drivers[team].get());
        // The first driver that has a race manager supplies it for the whole table.
        if (driver && !race) race = driver->getRaceTrackManager();
    }
    const double best = race ? race->getBestRaceTime() : 0.0;
    int driverCount = 0;
    std::vector<ref_ptr<GamePlayer>> shootersWithoutDriver;
    // The table as the movie's script lays it out: by place, one line a car.
    std::vector<Row> rows;
    for (int team = 0; team < kTeamCount; ++team) {
        const ref_ptr<GamePlayer>& shooter = shooters[team];
        if (shooter) {
            // When both players of a team are human, the driver's call further down comes later
            // and its figures replace the shooter's.
            if (isLocalHuman(shooter)) setPlayerResults(shooter);
            names[2 * team + 1] = ScaleformValue::ofText(shooter->getPlayerName());
        }
        auto* driver = dynamic_cast<KestruneVehiclePlayer*>(drivers[team].get());
        if (!driver) {
            // Held back until the drivers are counted, since these teams are placed after all of
            // them.
            if (shooter) shootersWithoutDriver.push_back(shooter);
            continue;
        }
        ++driverCount;
        if (isLocalHuman(drivers[team])) setPlayerResults(drivers[team]);
        names[2 * team] = ScaleformValue::ofText(driver->getPlayerName());
        auto* gunner = dynamic_cast<KestruneTurretGamePlayer*>(shooter.get());
        // An empty reference to bind to when there is no gunner; statOf() reads it as 0.
        const ref_ptr<KestruneBasicStats> noStats;
        const ref_ptr<KestruneBasicStats>& gunnerStats = gunner ? gunner->getKestruneBasicStats() : noStats;
        // Two values are markers and not times: DBL_MAX stands for a car that did not finish, 0.0
        // for one with no finish time yet. That is why they are compared exactly.
        const double finish = driver->getFinishTime();
        std::string finishText, gapText;
        // A car that left, or never passed a gate of the race, did not finish: it has no gap to the best.
        if (finish == DBL_MAX || (finish == 0.0 && driver->getOnlineState() == GamePlayerDescription::OS_LEFT_GAME) ||
            (finish == 0.0 && race && !race->hasRaceProgress(driver))) {
            finishText = kDidNotFinish;
        } else if (finish == 0.0) {
            finishText = kStillRacing;
            // A car still on the track is measured by the running race time: with a best of 90 s
            // and 95 s on the clock its gap is 5 s, and it grows with each refill. A finished
            // car's gap is fixed.
            gapText = formatRaceTime(static_cast<float>((race ? race->getTotalRaceTime() : 0.0) - best));
        } else {
            finishText = formatRaceTime(static_cast<float>(finish));
            gapText = formatRaceTime(static_cast<float>(finish - best));
        }
        const int place = resultRacePositionOf(driver);
        const int points = pointsForPlace(place);
        rows.push_back(Row{place, driver->getPlayerName(), finishText, gapText, points});
        // The array has kTeamCount entries, so a larger team number must not reach it.
        if (driver->getTeam() < kTeamCount) team_results_[driver->getTeam()] = points;
        // The arguments are matched by position. The call for teams without a driver passes the
        // same fifteen in the same order, so a change here has to be made there too.
        movie_->invoke("root.set_team_result", static_cast<int>(driver->getTeam()), place,
                       isLocalHuman(drivers[team]) || isLocalHuman(shooter) ? 1 : 0, "teamlogostring", "teamname",
                       finishText, gapText, statOf(gunnerStats, KestruneBasicStats::STAT_DAMAGE),
                       statOf(driver->getKestruneBasicStats(), KestruneBasicStats::STAT_DAMAGED),
                       gunner ? gunner->getNumKills() : 0, true, finishText != kDidNotFinish,
                       statOf(driver->getKestruneBasicStats(), KestruneBasicStats::STAT_KILLED),
                       statOf(gunnerStats, KestruneBasicStats::STAT_KILLED), points);
    }
    // Numbering goes on after the last driver: with three drivers, a lone shooter gets place 4 and
    // 0 points; with two, the first lone shooter gets place 3 and 1 point. These teams are sent
    // through set_team_result but add no row to the table.
    int place = driverCount;
    for (const ref_ptr<GamePlayer>& shooter : shootersWithoutDriver) {
        ++place;
        const int points = pointsForPlace(place);
        if (shooter->getTeam() < kTeamCount) team_results_[shooter->getTeam()] = points;
        auto* gunner = dynamic_cast<KestruneTurretGamePlayer*>(shooter.get());
        const int deaths = gunner ? statOf(gunner->getKestruneBasicStats(), KestruneBasicStats::STAT_KILLED) : 0;
        movie_->invoke("root.set_team_result", static_cast<int>(shooter->getTeam()), place, isLocalHuman(shooter),
                       "teamlogostring", "teamname", kStillRacing, "turret only", 0, 0, 0, true, true, 0, deaths,
                       points);
    }
    // Sent once in the HUD's life, from the players present at the first fill; later changes of
    // players do not alter the logos.
    if (!team_logos_sent_) {
        std::vector<ScaleformValue> logos;
        for (int team = 0; team < kTeamCount; ++team) {
            // A team has a logo only when both its players are there and carry the same
            // reserved_short; otherwise -1 is sent in its slot.
            int logo = -1;
            if (drivers[team] && shooters[team] &&
                drivers[team]->getPlayerDesc().reserved_short == shooters[team]->getPlayerDesc().reserved_short) {
                logo = drivers[team]->getPlayerDesc().reserved_short;
            }
            logos.push_back(ScaleformValue::ofInteger(logo));
        }
        movie_->invokeValues("root.showTeamLogos", {ScaleformValue::ofArray(logos)});
        team_logos_sent_ = true;
    }
    setValueArray("root.player_names", names);
    // Rows were added in team order, and the stable sort keeps that order between equal places.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.place < b.place; });
    showRows(rows);
}

// An empty gap drops its plus sign and spacing as well: "4.  Name   DNF   0 pts".
std::string ResultHUD::rowText(const Row& row) {
    return std::to_string(row.place) + ".  " + row.name + "   " + row.time + (row.gap.empty() ? "" : "   +" + row.gap) +
           "   " + std::to_string(row.points) + (row.points == 1 ? " pt" : " pts");
}

void ResultHUD::showRows(const std::vector<Row>& rows) {
    if (!movie_) return;
    std::vector<ScaleformValue> lines, places, names, times, gaps, points;
    // Each row adds one entry to every array, even for an empty gap; skipping one would move the
    // later cars' entries up a line in that column.
    for (const Row& row : rows) {
        lines.push_back(ScaleformValue::ofText(rowText(row)));
        places.push_back(ScaleformValue::ofText(std::to_string(row.place) + "."));
        names.push_back(ScaleformValue::ofText(row.name));
        times.push_back(ScaleformValue::ofText(row.time));
        gaps.push_back(ScaleformValue::ofText(row.gap.empty() ? "" : "+" + row.gap));
        // The "pt" or "pts" choice is also made in rowText(), so both need the same wording.
        points.push_back(ScaleformValue::ofText(std::to_string(row.points) + (row.points == 1 ? " pt" : " pts")));
    }
    movie_->setScriptArray(kResultRows, lines);
    movie_->setScriptArray(kResultPlaces, places);
    movie_->setScriptArray(kResultNames, names);
    movie_->setScriptArray(kResultTimes, times);
    movie_->setScriptArray(kResultGaps, gaps);
    movie_->setScriptArray(kResultPoints, points);
}

void ResultHUD::nextMenuEntry() {
    // The kept highlight moves only if the movie took the call, so the two stay in step.
    if (invoke("root.nextMenuEntry")) {
        menu_.next();
        menu_.showOn(movie_);
    }
}

void ResultHUD::previousMenuEntry() {
    if (invoke("root.previousMenuEntry")) {
        menu_.previous();
        menu_.showOn(movie_);
    }
}

void ResultHUD::confirmSelection() {
    // Confirming raises the movie's callback, which ends in onSelectedPauseMenuButton() and sets
    // selection_.
    if (invoke("root.confirmSelection")) menu_.confirm(movie_);
}

void ResultHUD::setCountdown(int seconds) { invoke("root.setCountdown", seconds); }

// Reading clears the choice, so one confirmation is acted on once; a second call gives
// SELECTION_NONE until the next one.
int ResultHUD::takeSelection() {
    const int selection = selection_;
    selection_ = SELECTION_NONE;
    return selection;
}

int ResultHUD::getTeamResult(int team) const { return team >= 0 && team < kTeamCount ? team_results_[team] : 0; }

void ResultHUD::onSelectedPauseMenuButton(const std::string&, const std::vector<ScaleformValue>& arguments) {
    // The current selection_ is passed in along with the two possible results, and whatever comes
    // back replaces a choice not yet taken.
    selection_ = MovieMenuEntries::selectionOf(arguments, selection_, SELECTION_CONTINUE, SELECTION_EXIT);
}
