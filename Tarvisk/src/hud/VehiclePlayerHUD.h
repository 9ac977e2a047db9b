// The driver's HUD movie of one viewport: the messages of the race (off
// track, kills, pick-ups, laps, callouts), alerts, the team communication
// menu and the race-end countdown. Every call to the movie is kept in order
// with its arguments, since the movie stand-in runs no script; a missing
// movie still keeps the record.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/ref_ptr.h"
#include "GUI/src/ScaleformArgument.h"
#include "GUI/src/ScaleformMovieInstance.h"

namespace sound {
class SplitScreenSoundManager;
}
class KestruneVehiclePlayer;

class VehiclePlayerHUD : public Referenced {
public:
    // One argument of a movie call, with the text it is recorded as.
    struct Argument {
        Argument(int value);
        Argument(unsigned value) : Argument(static_cast<int>(value)) {}
        Argument(float value);
        Argument(double value) : Argument(static_cast<float>(value)) {}
        Argument(bool value);
        Argument(const std::string& value);
        Argument(const char* value) : Argument(std::string(value ? value : "")) {}

        ScaleformArgument value_;
        std::string text_;
    };

    static constexpr const char* kMovieFile = "hud/hud_driver.swf";
    // What the race part of the movie shows: "Lap 1/2", "Position 3/5", the race time.
    static constexpr const char* kLapText = "root.lap_text";
    static constexpr const char* kPositionText = "root.position_text";
    static constexpr const char* kTimeText = "root.race_time_text";
    static constexpr const char* kMessagePrefix = "root.send_message.";
    static constexpr const char* kAlert = "root.alert";
    static constexpr const char* kCommunication = "root.showPlayerCommunication";
    static constexpr const char* kRaceEndCountdown = "root.setRaceEndCountdown";
    static constexpr const char* kVisible = "root.visible";
    static constexpr const char* kHideMessageBox = "root.hideMessageBox";
    static constexpr const char* kLastLapVoiceOver = "vo_last_lap";
    // Longer argument lists are cut here: the movie takes no more.
    static constexpr size_t kMaxArguments = 17;

    struct SentInvoke {
        std::string method_;
        std::vector<std::string> args_;
    };

    explicit VehiclePlayerHUD(int viewport, ref_ptr<ScaleformMovieInstance> movie = ref_ptr<ScaleformMovieInstance>());
    // The race clock's text for a race time: every hundredth it prints is the time's own, none before the start.
    static std::string clockText(double raceTime);

    // Start-up: the movie is prepared but not played.
    void startup() { prepared_ = true; }
    bool isPrepared() const { return prepared_; }
    // Lists the movie on the HUD's viewport, loading "hud/hud_driver.swf"
    // first when the HUD was given none.
    void playMovie(bool restart);
    void stopMovie();
    bool isPlaying() const { return playing_; }

    void setVisible(bool visible);
    bool isVisible() const { return visible_; }
    void hideMessageBox();
    // "root.send_message.<name>" with the arguments; "last_lap" also asks for
    // its voice-over when the HUD has a movie that is not hidden.
    void sendMessage(const std::string& name, std::initializer_list<Argument> args = {});
    void alert(const std::string& text);
    // Told every frame; the movie hears "press_key_to_respawn" only when the hint comes or goes.
    void showPressKeyToRespawn(bool shown);
    bool isPressKeyToRespawnShown() const { return press_key_to_respawn_; }
    void showPlayerCommunication(bool visible, int selection);
    void setRaceEndCountdown(int seconds);
    void setTimeTillOver(float seconds, bool show) {
        time_till_over_ = seconds;
        time_till_over_shown_ = show;
    }
    // The driver's health went from `oldHealth` to `newHealth` (percent of the initial health). The movie has no
    // handler for it, so nothing is sent; the last change and their count are kept.
    void onHealthUpdate(float oldHealth, float newHealth) {
        last_health_update_ = {oldHealth, newHealth};
        ++health_updates_;
    }
    std::pair<float, float> getLastHealthUpdate() const { return last_health_update_; }
    size_t getHealthUpdateCount() const { return health_updates_; }
    float getTimeTillOver() const { return time_till_over_; }
    bool isTimeTillOverShown() const { return time_till_over_shown_; }
    // The frame's update with the driver and the race time (seconds): a
    // playing movie is sent the lap, the place and the time when they change.
    void update(KestruneVehiclePlayer* driver, double raceTime);
    double getLastRaceTime() const { return last_race_time_; }
    size_t getUpdateCount() const { return updates_; }

    // Where the voice-over of a message goes; null plays nothing (the request is still recorded).
    void setSoundManager(sound::SplitScreenSoundManager* manager) { sound_manager_ = manager; }

    int getViewport() const { return viewport_; }
    const ref_ptr<ScaleformMovieInstance>& getMovie() const { return movie_; }
    const std::deque<SentInvoke>& getSentInvokes() const { return sent_; }
    const std::vector<std::string>& getVoiceOvers() const { return voice_overs_; }
    // How many calls of that method were sent; the last one, or null.
    size_t count(const std::string& method) const;
    const SentInvoke* last(const std::string& method) const;
    void clearSentInvokes() { sent_.clear(); }

protected:
    ~VehiclePlayerHUD() override;

private:
    void invoke(const std::string& method, std::initializer_list<Argument> args);
    void addRaceFields();
    // Sets the text variable when it differs from what was sent last.
    void sendText(const char* path, const std::string& text, std::string& sent);

    int viewport_;
    ref_ptr<ScaleformMovieInstance> movie_;
    sound::SplitScreenSoundManager* sound_manager_ = nullptr;
    bool prepared_ = false;
    bool playing_ = false;
    bool visible_ = true;
    float time_till_over_ = 0.0f;
    bool time_till_over_shown_ = false;
    double last_race_time_ = 0.0;
    size_t updates_ = 0;
    bool press_key_to_respawn_ = false;
    std::pair<float, float> last_health_update_{0.0f, 0.0f};
    size_t health_updates_ = 0;
    std::string lap_sent_, position_sent_, time_sent_;
    std::deque<SentInvoke> sent_;
    std::vector<std::string> voice_overs_;
};
