/*
 * Holds the parts of the running level together and steps them once per frame. The constructor
 * makes the countdown, the race tracker, the event manager and the damage history, then publishes
 * the scene through a static pointer. The state, player and controller managers are set from
 * outside and may be null, so they are tested before use, while the race tracker is used untested.
 * Placing the cameras also picks the split-screen layout, from the number of local players.
 */
#include "Tarvisk/gamestates/KestruneGameScene.h"

#include "Asset/AssetBaseManager.h"
#include "Asset/AssetEntity.h"
#include "EngineCore/GameEngine.h"
#include "EngineCore/GameStateManager.h"
#include "Graphics/GraphicsEngine.h"
#include "Graphics/cameras/CameraEngine.h"
#include "Graphics/gfx/PostEffectEngine.h"
#include "Tarvisk/events/KestruneDamageHistory.h"
#include "Tarvisk/events/KestruneTeamplay.h"
#include "Tarvisk/events/TarviskEventManager.h"
#include "Tarvisk/events/TarviskRaceTrackManager.h"
#include "Tarvisk/gamestates/Countdown.h"
#include "Tarvisk/gamestates/EventHUDLinks.h"
#include "Tarvisk/hud/UtilsHUD.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/PlayerControllerManager.h"
#include "Tarvisk/vehicle/turrets/TurretListener.h"
#include "Tarvisk/vehicle/turrets/TurretManager.h"
#include "Tarvisk/vehicle/turrets/WeaponConfigComponent.h"

KestruneGameScene::KestruneGameScene(const GameHost& host) : host_(host) {
    countdown_ = ref_ptr<Countdown>(new Countdown(event_huds::makeCountdownMovie()));
    race_track_manager_ = ref_ptr<TarviskRaceTrackManager>(new TarviskRaceTrackManager(host_));
    event_manager_ = new TarviskEventManager();
    damage_history_ = ref_ptr<KestruneDamageHistory>(new KestruneDamageHistory(host_));
    // Set last, so that getInstance gives this scene out only once its four parts exist; while
    // they are being built it still gives the earlier scene or null.
    this_ = this;
}

KestruneGameScene::~KestruneGameScene() {
    // The one owned part held by a raw pointer, so it must be deleted by hand; it goes while the
    // other three are still held.
    delete event_manager_;
    event_manager_ = nullptr;
    countdown_ = ref_ptr<Countdown>();
    race_track_manager_ = ref_ptr<TarviskRaceTrackManager>();
    damage_history_ = ref_ptr<KestruneDamageHistory>();
    // Only the scene that is the instance clears it: a newer scene stays reachable.
    if (this_ == this) this_ = nullptr;
}

bool KestruneGameScene::setupComponentListeners(AssetEntity* entity) {
    if (!entity) return false;
    entity->ensureComponent<TurretListener>();
    entity->ensureComponent<WeaponConfigComponentListener>();
    return true;
}

void KestruneGameScene::restartLevel() {
    if (TurretManager* manager = TurretManager::getInstance()) manager->onRestartLevel();
}

void KestruneGameScene::update(const FrameContext& frame) {
    // Runs ahead of the pause test: setPaused goes to the tracker asked below, so a state that
    // pauses the race here stops it within the same frame.
    if (state_manager_) state_manager_->update(frame);
    const float frameTime = frame.time_step_ms;
    // The pause menu and the event states run on; nothing of the race does.
    if (race_track_manager_->isPaused()) return;
    if (controller_manager_) controller_manager_->update(frameTime);
    if (player_manager_) player_manager_->update(frameTime);
    race_track_manager_->frameMove();
    if (KestruneTeamplay* teamplay = KestruneTeamplay::getInstance()) teamplay->refreshTeamData();
}

ref_ptr<KestruneDamageHistory> KestruneGameScene::getDamageHistory() const { return damage_history_; }

void KestruneGameScene::setPaused(bool paused) { race_track_manager_->setPaused(paused); }

double KestruneGameScene::getCurrentRaceTime() const { return race_track_manager_->getTotalRaceTime(); }

void KestruneGameScene::placeHumanViewportCameras(
    const std::function<void(CameraEngine&, const ref_ptr<GamePlayer>&)>& place) {
    if (!player_manager_) return;
    int locals = static_cast<int>(player_manager_->getNumLocalPlayers(false));
    // A count outside 1 to 4 leaves the viewports as they were, yet the human players are still
    // handed to place further down.
    setupViewports(locals);
    // Split screen keeps the first view clear of the overlays.
    if (UtilsHUD* utils = event_huds::utilsHud()) utils->moveToViewport(locals > 1 ? 1 : 0, true);
    CameraEngine* cameras = host_.cameras();
    if (!cameras) return;
    GamePlayerManager::PlayerList humans;
    player_manager_->getAllHumanPlayers(humans);
    for (const ref_ptr<GamePlayer>& p : humans) place(*cameras, p);
}

void KestruneGameScene::setupViewports(int& players) {
    if (players < 1 || players > 4) return;
    GraphicsEngine* graphics = host_.graphics();
    if (!graphics) return;
    const ViewportDesc zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    // The row is the player count less one, the column the viewport. Three players use row 2,
    // whose third view starts at 0.125 and is 0.75 wide, which leaves 0.125 free on both sides and
    // centres it in the lower half.
    static const ViewportDesc kLayouts[4][4] = {
        {{0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, zero, zero, zero},
        {{0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 1.0f}, zero, zero},
        {{0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f},
         {0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f},
         {0.125f, 0.5f, 0.75f, 0.5f, 0.0f, 1.0f},
         zero},
        {{0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f},
         {0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 1.0f},
         {0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f},
         {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f}},
    };
    // All four are written each time, so a change from four players to two overwrites viewports 2
    // and 3 with the zero rectangle instead of leaving the old quarters.
    for (int i = 0; i < 4; ++i) graphics->SetViewport(i, kLayouts[players - 1][i]);
    if (players != 2) return;
    // Two half-height views leave the anti-aliasing passes too little to work with.
    if (auto* effects = dynamic_cast<PostEffectEngine*>(graphics->getPostEffectEngine())) {
        effects->disablePostEffect("ParticleSMAntiAliasing");
        effects->disablePostEffect("SMAntiAliasing");
    }
}
