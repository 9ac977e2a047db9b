/*
 * Does all of its work inside one entry call: it finds the level's map picture, puts it in place
 * of an image in the shared HUD movie, initializes the drivers and then asks for the next state. A
 * picture or movie that cannot be used costs only the map picture; the error is logged and the
 * event goes on.
 */
#include "Tarvisk/gamestates/EventLoadState.h"

#include "FileIO/IOEngine.h"
#include "FileIO/ResourceEngine.h"
#include "FileIO/Settings.h"
#include "FileIO/TextureLoadDesc.h"
#include "Kernel/Log.h"
#include "Renderer/Texture.h"
#include "Renderer/Texture2.h"
#include "EngineCore/GameEngine.h"
#include "Graphics/gfx/techniques/post/FadePostEffects.h"
#include "GUI/ScaleformMovieBase.h"
#include "Tarvisk/gamestates/KestruneGameScene.h"
#include "Tarvisk/players/KestrunePlayerManager.h"
#include "Tarvisk/players/KestruneVehiclePlayer.h"

EventLoadState::EventLoadState(KestruneGameScene* scene) : EventState(kName, scene) { setPauseAllowed(false); }

EventLoadState::~EventLoadState() { minimap_ = ref_ptr<Texture>(); }

void EventLoadState::onEnter(const std::string&, const GameStateOptions& options) {
    takeOptions(options);
    subscribe();
    // Without a scene the path is empty, which takes the same branch as a level that names no
    // picture.
    const std::string picture = scene_ ? scene_->getLevelDescription().HUD_mini_map_image_path : std::string();
    ResourceEngine* resources = host().resources();
    if (!picture.empty() && resources) {
        // A small picture, taken from the cache when it is there, two mip levels finer than the texture quality.
        TextureLoadDesc desc;
        desc.cached = true;
        desc.detailBias = -2;
        minimap_ = resources->loadTexture(IO_MEDIA_PREFIX + picture, desc);
    } else {
        // Drops a picture held from an earlier entry, so getMinimapTexture() does not return
        // another level's map.
        minimap_ = ref_ptr<Texture>();
    }
    // A non-null minimap_ implies that scene_ is set, because the path came from it; the log text
    // below relies on this.
    if (minimap_ && resources) {
        // The definition stays in the resource engine's cache, which keeps the replacement for every instance.
        ref_ptr<ScaleformMovieBase> shared =
            resources->loadAs<ScaleformMovieBase>(IO_MEDIA_PREFIX + kSharedMovie, true);
        // The cast gives null for a texture of another class, and that case shares the log entry
        // of a refused override.
        auto* picture = dynamic_cast<Texture2*>(minimap_.get());
        if (!shared)
            LOG_ERROR(Log::SCALEFORM | Log::LOADING, std::string("the movie ") + kSharedMovie +
                                                         " cannot be loaded: the race's HUD shows no map picture");
        else if (!picture || !shared->overrideImageFromTexture(kMinimapImage, picture))
            LOG_ERROR(Log::SCALEFORM, std::string("the movie ") + kSharedMovie + " takes no picture " +
                                          IO_MEDIA_PREFIX + scene_->getLevelDescription().HUD_mini_map_image_path +
                                          " for its image \"" + kMinimapImage + "\"");
    }
    if (scene_ && scene_->getGamePlayerManager()) {
        GamePlayerManager::PlayerList drivers;
        scene_->getGamePlayerManager()->getAllPlayersOfClassType(GamePlayerDescription::PC_DRIVER, drivers);
        for (const ref_ptr<GamePlayer>& player : drivers) {
            if (KestruneVehiclePlayer* driver = KestrunePlayerManager::getPlayerAsVehicle(player)) {
                Settings none;
                driver->initialize(none);
            }
        }
    }
    // The view starts nearly closed and opens over the next frames.
    CamShutDownPostEffect::setShutDown(0, false);
    // Requested last, when the picture, the drivers and the shutter are already prepared.
    changeTo("EventIntroState", options_);
}

void EventLoadState::onLeave(const std::string&, const GameStateOptions&) { unsubscribe(); }
