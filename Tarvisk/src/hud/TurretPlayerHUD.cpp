#include "Tarvisk/hud/TurretPlayerHUD.h"

#include "Engine/GameEngine.h"

TurretPlayerHUD::TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie) : movie_(std::move(movie)) {}

void TurretPlayerHUD::showOutOfAmmo() {
    GameEngine* engine = GameEngine::getGameEngine();
    showOutOfAmmoAt(engine ? engine->getCurrentTimeHighPerf() : 0.0);
}

void TurretPlayerHUD::showOutOfAmmoAt(double now) {
    if (now - last_out_of_ammo_time_ <= kOutOfAmmoInterval) return;
    last_out_of_ammo_time_ = now;
    if (!movie_ || hidden_) return;
    movie_->invoke(kAlertMessage, ScaleformArgument(kOutOfAmmoText));
    sent_.push_back(SentInvoke{kAlertMessage, kOutOfAmmoText});
}
