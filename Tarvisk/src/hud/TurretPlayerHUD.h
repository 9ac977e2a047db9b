// The shooter's HUD movie: every "root.*" message the shooter sends goes
// through invoke, and is kept in order with its arguments as text, since the
// stand-in movie runs no script. The movie may be absent; a hidden movie shows
// nothing, yet the record still holds what was asked of it.
#pragma once

#include <string>
#include <vector>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "GUI/src/ScaleformArgument.h"
#include "GUI/src/ScaleformMovieInstance.h"

// An argument as it is sent and as the record shows it.
struct HudArgument {
    HudArgument(int value);
    HudArgument(float value);
    HudArgument(double value) : HudArgument(static_cast<float>(value)) {}
    HudArgument(bool value);
    HudArgument(const std::string& value);
    HudArgument(const char* value) : HudArgument(std::string(value ? value : "")) {}

    ScaleformArgument value_;
    std::string text_;
};

// The messages one HUD movie was sent, kept for whoever reads the log.
class HudInvokeLog {
public:
    struct Entry {
        std::string method_;
        std::vector<std::string> args_;
    };

    // Calls the movie function (when the movie is there and shown) and keeps the call.
    void invoke(const std::string& method, const std::vector<HudArgument>& args = {});
    const std::vector<Entry>& getEntries() const { return entries_; }
    // How many calls of that function were made.
    size_t count(const std::string& method) const;
    // The last call of that function; null when none was made.
    const Entry* last(const std::string& method) const;
    void clearEntries() { entries_.clear(); }

    void setMovie(ref_ptr<ScaleformMovieInstance> movie) { movie_ = std::move(movie); }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    void setMovieHidden(bool hidden) { hidden_ = hidden; }
    bool isMovieHidden() const { return hidden_; }

private:
    ref_ptr<ScaleformMovieInstance> movie_;
    bool hidden_ = false;
    std::vector<Entry> entries_;
};

class TurretPlayerHUD : public Referenced, public HudInvokeLog {
public:
    static constexpr const char* kAlertMessage = "root.alert";
    static constexpr const char* kOutOfAmmoText = "Out of Ammo";
    // Alerts closer than this (seconds of the engine's clock) are dropped.
    static constexpr double kOutOfAmmoInterval = 1.5;

    explicit TurretPlayerHUD(ref_ptr<ScaleformMovieInstance> movie, int viewport = 0);

    // Throttled for the whole program: one alert of any shooter holds back
    // every other for the interval. The time is renewed even when the movie
    // is missing or hidden.
    void showOutOfAmmo();
    // The same at a given time of the engine's clock (seconds).
    void showOutOfAmmoAt(double now);

    // "root.alert" with the text.
    void showAlert(const std::string& text) { invoke(kAlertMessage, {text}); }
    // "root.send_message.<name>" with the arguments.
    void sendMessage(const std::string& name, const std::vector<HudArgument>& args = {}) {
        invoke("root.send_message." + name, args);
    }
    // "root.visible"; the movie is hidden while the HUD is.
    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void hideMessageBox() { invoke("root.hideMessageBox"); }
    // Per-frame state of the shooter: only changes reach the movie.
    void update(int healthPercent, int ammo);
    // Sets "root.rail_turret_position" while the movie is there and shown.
    void setRailTurretPosition(float position);
    int getViewport() const { return viewport_; }

    // One out-of-ammunition alert that reached a shown movie.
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

    int viewport_;
    bool visible_ = true;
    int shown_health_ = -1;
    int shown_ammo_ = -2;
    std::vector<SentInvoke> sent_;
};
