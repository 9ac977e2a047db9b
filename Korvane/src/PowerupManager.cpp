#include "Korvane/PowerupManager.h"

#include <algorithm>
#include <string>

#include "Core/Kernel/Log.h"
#include "Core/Renderer/Effect.h"
#include "Core/Renderer/EffectRegistry.h"
#include "Core/Renderer/EffectTools.h"
#include "Core/Renderer/GeoChunk.h"
#include "Engine/GameEngine.h"
#include "Engine/gfx/techniques/assets/AssetTechniqueRecords.h"

PowerupManager* PowerupManager::this_ = nullptr;

PowerupManager* PowerupManager::getOrCreateInstance(const char* user) {
    if (this_) return this_;
    GameEngine* engine = GameEngine::getGameEngine();
    // The engine owns the manager; without one nobody would.
    if (!engine) {
        LOG_ERROR(Log::GAMEPLAY, std::string("no game engine: ") + user + " has no power-up manager");
        return nullptr;
    }
    ref_ptr<PowerupManager> made(new PowerupManager());
    if (!engine->addEntity(made.get())) {
        LOG_ERROR(Log::GAMEPLAY, std::string("the power-up manager could not join the engine; ") + user + " has none");
        return nullptr;
    }
    made->Init((std::string(user) + "()").c_str());
    return made.get();
}

PowerupManager::PowerupManager() : AbstractEntity(kName, kRenderStage) { this_ = this; }

PowerupManager::~PowerupManager() {
    if (this_ == this) this_ = nullptr;
}

void PowerupManager::addShotListener(PowerupShotListener* listener) {
    if (listener) shot_listeners_.push_back(listener);
}

void PowerupManager::removeShotListener(PowerupShotListener* listener) {
    shot_listeners_.erase(std::remove(shot_listeners_.begin(), shot_listeners_.end(), listener), shot_listeners_.end());
}

bool PowerupManager::detectShotPowerups(AssetBullet* bullet) {
    bool hit = false;
    // By index on the live list: a listener that leaves while it reacts is not called afterwards.
    for (std::size_t i = 0; i < shot_listeners_.size(); ++i) {
        hit = shot_listeners_[i]->checkForBulletCollision(bullet) || hit;
    }
    return hit;
}

void PowerupManager::addPowerupPicker(PowerupPicker* picker) {
    if (!picker || std::find(pickers_.begin(), pickers_.end(), picker) != pickers_.end()) return;
    pickers_.push_back(picker);
}

void PowerupManager::removePowerupPicker(PowerupPicker* picker) {
    if (!picker) return;
    for (std::size_t i = 0; i < shot_listeners_.size(); ++i) shot_listeners_[i]->removePicker(picker);
    pickers_.erase(std::remove(pickers_.begin(), pickers_.end(), picker), pickers_.end());
}

void PowerupManager::Init(const char*) {
    effect_ = gfx::GetEffect(kEffect);
    if (!effect_) LOG_WARNING(Log::GFX, "the power-up effect is not registered; power-ups are not drawn");
}

uint32_t PowerupManager::addPowerup(const Powerup& powerup) {
    const uint32_t id = next_id_++;
    powerups_[id] = powerup;
    return id;
}

bool PowerupManager::removePowerup(uint32_t id) { return powerups_.erase(id) > 0; }

bool PowerupManager::setPose(uint32_t id, const matrix_t& model) {
    auto it = powerups_.find(id);
    if (it == powerups_.end()) return false;
    it->second.model = model;
    return true;
}

Point4D PowerupManager::currentViewportRegion() {
    if (!Effect::tools_) return Point4D(0, 0, 1, 1);
    const ViewportDesc* v = Effect::tools_->getViewport();
    return Point4D(v->x, v->y, v->width, v->height);
}

EffectParams PowerupManager::powerupParams(const Powerup& powerup, const Point4D& viewportRegion) {
    EffectParams params;
    params.Set(EffectParams::MATRIX4_ARRAY_PARAM_0, matrix4_array{&powerup.model, 1});
    params.Set(EffectParams::POINT3D_PARAM_2, powerup.colour1);
    params.Set(EffectParams::POINT3D_PARAM_MATERIAL_LIGHTING, powerup.colour2);
    params.Set(EffectParams::FLOAT_PARAM_3, powerup.scale);
    params.Set(EffectParams::TEXTURE_PARAM_0, powerup.texture);
    AssetTechniqueRecords::setViewportRegion(params, viewportRegion);
    return params;
}

void PowerupManager::Render() {
    if (!effect_) return;
    const Point4D region = currentViewportRegion();
    for (const auto& [id, powerup] : powerups_)
        effect_->addDrawCommand(powerup.chunk.get(), powerupParams(powerup, region));
}
