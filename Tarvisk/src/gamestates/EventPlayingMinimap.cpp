// The playing state's race map: where it goes on the screen and when it shows.
#include "Core/Renderer/AbstractRenderer.h"
#include "Engine/GameEngine.h"
#include "Engine/UI3DObject.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/EventPlayingState.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/hud/Minimap.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneTurretGamePlayer.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCar.h"

void EventPlayingState::minimapRectangle(float targetHeight, Point2D& topLeft, Point2D& bottomRight) {
    constexpr float kLeft = 22.0f, kBottom = 24.0f;
    topLeft = Point2D(kLeft, targetHeight - kBottom - kMinimapSide);
    bottomRight = Point2D(kLeft + kMinimapSide, targetHeight - kBottom);
}

bool EventPlayingState::minimapShown(const ref_ptr<GamePlayer>& local, bool uiOn, double totalRaceTime) {
    if (!uiOn || totalRaceTime <= 1.0) return false;
    if (local && local->getControllerType() == GamePlayerDescription::CT_HUMAN) {
        if (KestruneTurretGamePlayer* shooter = KestrunePlayerManager::getPlayerAsTurret(local))
            if (shooter->isTurretMapActive()) return false;
        if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(local))
            if (driver->getVehicle() && driver->getVehicle()->getHealth() <= 0.0f) return false;
    }
    return true;
}

void EventPlayingState::drawMinimap() {
    KestrunePlayerManager* players = scene_ ? scene_->getGamePlayerManager() : nullptr;
    TarviskRaceTrackManager* race = scene_ ? scene_->getRaceTrackManager() : nullptr;
    AbstractRenderer* renderer = AbstractRenderer::getCurrentRenderer();
    if (!players || !race || !renderer) return;
    GameEngine* engine = GameEngine::getGameEngine();
    const bool uiOn = engine && engine->getUI() && engine->getUI()->getUIOn();
    if (!minimapShown(players->getLocalHumanPlayer(), uiOn, race->getTotalRaceTime())) return;
    Point2D topLeft, bottomRight;
    minimapRectangle(static_cast<float>(renderer->getScreenHeight()), topLeft, bottomRight);
    minimap_->draw(topLeft, bottomRight, players->getAllPlayers());
}
