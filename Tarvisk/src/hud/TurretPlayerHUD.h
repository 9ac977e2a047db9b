// The shooter's HUD movie, as far as the turret reaches it: the
// out-of-ammunition alert. The movie may be absent; a hidden movie shows nothing.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "GUI/src/ScaleformModule.h"

class TurretPlayerHUD : public Referenced {
public:
    static constexpr const char* kAlertMessage = "root.alert";
    static constexpr const char* kOutOfAmmoText = "Out of Ammo";
    // Alerts closer than this (seconds of the engine's clock) are dropped.
    static constexpr double kOutOfAmmoInterval = 1.5;

    explicit TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie);

    // Throttled for the whole program: one alert of any shooter holds back
    // every other for the interval. The time is renewed even when the movie
    // is missing or hidden.
    void showOutOfAmmo();
    // The same at a given time of the engine's clock (seconds).
    void showOutOfAmmoAt(double now);

    void setMovieHidden(bool hidden) { hidden_ = hidden; }
    bool isMovieHidden() const { return hidden_; }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }

    // One invoke sent to the movie; the stand-in runs no script, so they are kept in order.
    struct SentInvoke {
        std::string method_;
        std::string text_;
    };
    const std::vector<SentInvoke>& getSentInvokes() const { return sent_; }
    // Lets the next alert through at once (a new game).
    static void resetOutOfAmmoTime() { last_out_of_ammo_time_ = 0.0; }

protected:
    ~TurretPlayerHUD() override = default;

private:
    static inline double last_out_of_ammo_time_ = 0.0;

    ref_ptr<ScaleformMovieInstance> movie_;
    bool hidden_ = false;
    std::vector<SentInvoke> sent_;
};
