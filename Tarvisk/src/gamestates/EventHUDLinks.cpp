/*
 * Connects the event states to the real HUD classes, so that the states work with the abstract
 * movie types alone. Each link owns one HUD and forwards calls to it, with small adaptations where
 * the two interfaces differ. The factories at the end are the way in: they build a link if the
 * Scaleform module exists and otherwise return a null reference. utilsHud stands apart and looks
 * up a HUD that the HUD manager already holds.
 */
#include "Tarvisk/gamestates/EventHUDLinks.h"

#include "GUI/ScaleformModule.h"
#include "Tarvisk/gamestates/KestruneSettings.h"
#include "Tarvisk/hud/CountdownHUD.h"
#include "Tarvisk/hud/IngameRaceEndHUD.h"
#include "Tarvisk/hud/KestruneHUDManager.h"
#include "Tarvisk/hud/KestruneStartWaitingHUD.h"
#include "Tarvisk/hud/PauseHUD.h"
#include "Tarvisk/hud/ResultHUD.h"
#include "Tarvisk/hud/UtilsHUD.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

namespace event_huds {
namespace {

// Tested before a link is built, because the link constructors create their HUD at once.
bool movieService() { return ScaleformModule::getInstance() != nullptr; }

// The HUD is created with the link and released with it. The private destructor, here and in the
// other links, keeps outside code from deleting a link directly or placing it on the stack; it
// goes when its last reference does.
class CountdownLink : public CountdownMovie {
public:
    CountdownLink() : hud_(new CountdownHUD(0)) {}
    void setShown(bool shown) override { hud_->setShown(shown); }
    void setCountdown(int32_t number) override { hud_->setCountdown(number); }
    void setPlayerType(int32_t type) override { hud_->setPlayerType(type); }

private:
    ~CountdownLink() override = default;
    ref_ptr<CountdownHUD> hud_;
};

class StartWaitingLink : public StartWaitingMovie {
public:
    StartWaitingLink() : hud_(new KestruneStartWaitingHUD(0)) {}
    void setShown(bool shown) override { hud_->setShown(shown); }
    void toggleStartList(bool shown) override { hud_->toggleStartList(shown); }
    // The HUD reads the current scene's players itself.
    void updatePlayerList(const std::vector<ref_ptr<GamePlayer>>&) override { hud_->updatePlayerList(); }
    void setListTitle(const std::string& title) override { hud_->setListTitle(title); }

private:
    ~StartWaitingLink() override = default;
    ref_ptr<KestruneStartWaitingHUD> hud_;
};

// The state that owns the menu drives it through these calls and reads the selection back with
// getChoice; the link keeps no selection of its own.
class PauseMenuLink : public PauseMenuMovie {
public:
    PauseMenuLink() : hud_(new PauseHUD()) {}
    void show() override { hud_->hudSetVisible(true); }
    void hide() override { hud_->hudSetVisible(false); }
    int32_t getChoice() const override { return hud_->getSelection(); }
    void confirmSelection() override { hud_->confirmSelection(); }
    void previousMenuEntry() override { hud_->previousMenuEntry(); }
    void nextMenuEntry() override { hud_->nextMenuEntry(); }
    void setPlayerInfo(GamePlayer* player, bool severalHumans) override { hud_->setPlayerInfo(player, severalHumans); }

private:
    ~PauseMenuLink() override = default;
    ref_ptr<PauseHUD> hud_;
};

class RaceEndLink : public RaceEndMovie {
public:
    RaceEndLink() : hud_(new IngameRaceEndHUD(0)) {}
    void setShown(bool shown) override { hud_->setShown(shown); }
    void setState(int32_t state) override { hud_->setState(state); }
    // The interface takes any player, while the HUD has separate pages for drivers and shooters,
    // so the type is found by casting. A null player or one of another kind fails both casts and
    // leaves the HUD as it was.
    void showResults(GamePlayer* player, const std::vector<int>& ranking) override {
        if (auto* driver = dynamic_cast<KestruneVehiclePlayer*>(player))
            hud_->showDriverResults(driver, ranking);
        else if (auto* shooter = dynamic_cast<KestruneTurretGamePlayer*>(player))
            hud_->showShooterResults(shooter, ranking);
    }

private:
    ~RaceEndLink() override = default;
    ref_ptr<IngameRaceEndHUD> hud_;
};

class ResultLink : public ResultMovie {
public:
    ResultLink() : hud_(new ResultHUD()) {}
    // Part of the interface with no counterpart on this HUD: a call has no effect, and shown
    // results stay until something else changes them.
    void clearResults() override {}
    void showTeamResults() override { hud_->showTeamResults(); }
    void setShown(bool shown) override { hud_->setShown(shown); }
    int32_t takeChoice() override { return hud_->takeChoice(); }
    void setCountdown(int32_t seconds) override { hud_->setCountdown(seconds); }
    void previousMenuEntry() override { hud_->previousMenuEntry(); }
    void nextMenuEntry() override { hud_->nextMenuEntry(); }
    void confirmSelection() override { hud_->confirmSelection(); }
    int32_t getTeamResult(int32_t team) const override { return hud_->getTeamResult(team); }

private:
    ~ResultLink() override = default;
    ref_ptr<ResultHUD> hud_;
};

// Link is the class built and Handle the interface given out, so Link must derive from Handle.
// make<CountdownLink, CountdownMovie>() returns a CountdownMovie reference, which keeps the link
// types private to this namespace.
template <class Link, class Handle>
ref_ptr<Handle> make() {
    return movieService() ? ref_ptr<Handle>(new Link()) : ref_ptr<Handle>();
}

}  // namespace

// Each call builds a new link with its own HUD. The result is null without the Scaleform module,
// so callers must test it before use, as EventFinishedState does with its results movie.
ref_ptr<CountdownMovie> makeCountdownMovie() { return make<CountdownLink, CountdownMovie>(); }
ref_ptr<StartWaitingMovie> makeStartWaitingMovie() { return make<StartWaitingLink, StartWaitingMovie>(); }
ref_ptr<PauseMenuMovie> makePauseMenuMovie() { return make<PauseMenuLink, PauseMenuMovie>(); }
ref_ptr<RaceEndMovie> makeRaceEndMovie() { return make<RaceEndLink, RaceEndMovie>(); }
ref_ptr<ResultMovie> makeResultMovie() { return make<ResultLink, ResultMovie>(); }

// Returns null if the settings, the HUD manager or the HUD is missing, or if the HUD found is of
// another type; dynamic_cast passes a null pointer through. The caller gets a plain pointer and no
// ownership, so it should not be kept beyond the manager's life.
UtilsHUD* utilsHud() {
    KestruneSettings* settings = KestruneSettings::getInstance();
    KestruneHUDManager* huds = settings ? settings->getHUDManager().get() : nullptr;
    return huds ? dynamic_cast<UtilsHUD*>(huds->findHudKind5()) : nullptr;
}

}  // namespace event_huds
