// The playing state's race map: where it goes on the screen, when it shows, and the marks it puts on the
// map picture of the local player's HUD movie.
#include "Renderer/AbstractRenderer.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/UI3DObject.h"
#include "GUI/ScaleformMovieInstance.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventPlayingState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/Minimap.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"
#include "Tarvisk/hud/VehiclePlayerHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

// Anchors a square of side kMinimapSide to the lower left corner, with y growing downwards. For a
// target height of 1080 the bottom edge lies at 1080 - 24 = 1056 and the top edge kMinimapSide
// above it, so the map keeps its distance from the bottom at any resolution.
void EventPlayingState::minimapRectangle(float targetHeight, Point2D& topLeft, Point2D& bottomRight) {
    constexpr float kLeft = 22.0f, kBottom = 24.0f;
    topLeft = Point2D(kLeft, targetHeight - kBottom - kMinimapSide);
    bottomRight = Point2D(kLeft + kMinimapSide, targetHeight - kBottom);
}

// Decides from its arguments alone. The map stays off up to and including 1.0 of race time; after
// that only a human local player can hide it, a shooter through an active turret map and a driver
// through a car without health. With no local player it shows.
bool EventPlayingState::minimapShown(const ref_ptr<GamePlayer>& local, bool uiOn, double totalRaceTime) {
    if (!uiOn || totalRaceTime <= 1.0) return false;
    if (local && local->getControllerType() == GamePlayerDescription::CT_HUMAN) {
        if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(local))
            if (shooter->isTurretMapActive()) return false;
        // A driver who has no vehicle yet keeps the map.
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(local))
            if (driver->getVehicle() && driver->getVehicle()->getHealth() <= 0.0f) return false;
    }
    return true;
}

// Null is a normal answer: no local human, a spectator, or a player whose HUD does not exist.
// drawMinimap() tests for it before each use.
ref_ptr<ScaleformMovieInstance> EventPlayingState::minimapMovie(const ref_ptr<GamePlayer>& local) {
    if (!local || local->getControllerType() != GamePlayerDescription::CT_HUMAN) return nullptr;
    if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(local))
        if (VehiclePlayerHUD* hud = driver->getVehiclePlayerHUD()) return hud->getMovie();
    if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(local))
        if (const ref_ptr<TurretPlayerHUD>& hud = shooter->getTurretPlayerHud()) return hud->getMovie();
    return nullptr;
}

// Serves two outputs from one visibility decision: the map drawn straight onto the screen and the
// marks on the picture in the HUD movie.
void EventPlayingState::drawMinimap() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!players || !race || !renderer) return;
    const UI3DObject* ui = host().ui();
    const bool uiOn = ui && ui->getUIOn();
    const ref_ptr<GamePlayer> local = players->getLocalHumanPlayer();
    const ref_ptr<ScaleformMovieInstance> movie = minimapMovie(local);
    if (!minimapShown(local, uiOn, race->getTotalRaceTime())) {
        // The map picture of the HUD's movie shows nobody while the race map is off.
        if (movie) movie->setImageMarks(kMinimapImage, {});
        return;
    }
    // The configuration switch read in onEnter() affects only the screen map; the movie's marks
    // are set either way.
    if (draw_screen_map_) {
        Point2D topLeft, bottomRight;
        minimapRectangle(static_cast<float>(renderer->getScreenHeight()), topLeft, bottomRight);
        minimap_->draw(topLeft, bottomRight, players->getAllPlayers());
    }
    if (movie) movie->setImageMarks(kMinimapImage, minimap_->pictureMarks(players->getAllPlayers()));
}
