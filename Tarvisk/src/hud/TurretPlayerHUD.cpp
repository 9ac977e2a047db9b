#include "Tarvisk/hud/TurretPlayerHUD.h"

#include <cstdio>

#include "Engine/GameEngine.h"
#include "GUI/src/ScaleformArgument.h"
#include "GUI/src/ScaleformMovieInstance.h"

HudArgument::HudArgument(int value) : value_(value), text_(std::to_string(value)) {}

HudArgument::HudArgument(float value) : value_(static_cast<double>(value)) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    text_ = text;
}

HudArgument::HudArgument(bool value) : value_(value), text_(value ? "true" : "false") {}

HudArgument::HudArgument(const std::string& value) : value_(value), text_(value) {}

void HudInvokeLog::invoke(const std::string& method, const std::vector<HudArgument>& args) {
    Entry entry{method, {}};
    for (const HudArgument& a : args) entry.args_.push_back(a.text_);
    entries_.push_back(std::move(entry));
    if (!movie_ || hidden_) return;
    // The movie takes at most 17 arguments; the rest would be dropped by it anyway.
    ScaleformArgument given[17];
    for (size_t i = 0; i < args.size() && i < 17; ++i) given[i] = args[i].value_;
    movie_->invoke(method, given[0], given[1], given[2], given[3], given[4], given[5], given[6], given[7], given[8],
                   given[9], given[10], given[11], given[12], given[13], given[14], given[15], given[16]);
}

size_t HudInvokeLog::count(const std::string& method) const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.method_ == method ? 1u : 0u;
    return n;
}

const HudInvokeLog::Entry* HudInvokeLog::last(const std::string& method) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->method_ == method) return &*it;
    return nullptr;
}

TurretPlayerHUD::TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie, int viewport) : viewport_(viewport) {
    setMovie(std::move(movie));
}

void TurretPlayerHUD::showOutOfAmmo() {
    GameEngine* engine = GameEngine::getGameEngine();
    showOutOfAmmoAt(engine ? engine->getCurrentTimeHighPerf() : 0.0);
}

void TurretPlayerHUD::showOutOfAmmoAt(double now) {
    if (now - last_out_of_ammo_time_ <= kOutOfAmmoInterval) return;
    last_out_of_ammo_time_ = now;
    showAlert(kOutOfAmmoText);
    if (!getMovie() || isMovieHidden()) return;
    sent_.push_back(SentInvoke{kAlertMessage, kOutOfAmmoText});
}

void TurretPlayerHUD::setVisible(bool visible) {
    visible_ = visible;
    invoke("root.visible", {visible});
}

void TurretPlayerHUD::update(int healthPercent, int ammo) {
    if (healthPercent != shown_health_) {
        shown_health_ = healthPercent;
        invoke("root.set_health", {healthPercent});
    }
    if (ammo != shown_ammo_) {
        shown_ammo_ = ammo;
        invoke("root.set_weapon_ammo", {ammo});
    }
}

void TurretPlayerHUD::setRailTurretPosition(float position) {
    if (!getMovie() || isMovieHidden()) return;
    invoke("root.rail_turret_position", {position});
}
