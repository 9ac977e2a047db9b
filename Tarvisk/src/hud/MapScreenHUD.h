// The turret map of a local shooter: the level's map picture with an icon for
// every turret and car, a selection moved from turret to turret by keys and
// confirmed, and the pick the movie reports through "turret_selected". The
// movie runs no script, so the HUD also does what its script would: it keeps
// the icons and the selection, answers the selection calls and marks the
// icons on the map picture. Every call is kept in order beside the movie.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Kernel/Referenced.h"
#include "GUI/ScaleformArgument.h"
#include "Tarvisk/hud/TurretPlayerHUD.h"

class KestrunePlayerManager;

class MapScreenHUD : public Referenced, public HudInvokeLog {
public:
    static constexpr const char* kMovieFile = "hud/map_screen.swf";
    static constexpr const char* kLevelMapMovie = "hud/ingame_shared.swf";
    static constexpr const char* kLevelMapSymbol = "level_map";
    static constexpr const char* kMapVisible = "root.map_visible";
    static constexpr const char* kCallback = "turret_selected";
    // What the script would show under the map: the chosen turret.
    static constexpr const char* kSelectionText = "root.map_selection_text";
    // The icons' colours on the map picture.
    static constexpr uint32_t kFreeTurret = 0xFF2EC8FFu;
    static constexpr uint32_t kTakenTurret = 0xFFFF8A1Eu;
    static constexpr uint32_t kChosenTurret = 0xFFFFFFFFu;
    static constexpr uint32_t kTeamCar = 0xFFFFD21Eu;
    static constexpr uint32_t kEnemyCar = 0xFFE8282Du;

    // "media:/hud/map_screen.swf" as a new instance; null when it is missing.
    static ref_ptr<ScaleformMovieInstance> loadMovie();

    // The movie's "turret_selected" goes to onTurretSelected. The map is closed until first opened.
    explicit MapScreenHUD(int viewport = 0, ref_ptr<ScaleformMovieInstance> movie = loadMovie());

    // Opens or closes the map: "root.map_visible", the hidden flag, and the movie listed on the viewport or
    // taken off. Asking for the state it is in does nothing.
    void playerHudSetMapVisible(bool visible);
    bool isPlaying() const { return playing_; }
    // Per-frame work while the map is open: nothing beyond what the calls do.
    void update(float frameTime) { (void)frameTime; }
    // "root.set_turret_ownership" (turret or -1, team, human) for every shooter, while the map shows.
    void sendTurretOwnership(const KestrunePlayerManager* players);
    // One turret's icon: id, place as fractions of the map, type and heading in whole degrees. A place that is
    // no number is sent as 0, so the movie never sees infinity or NaN.
    void setTurret(int32_t turretId, float x, float y, int32_t type, int32_t heading);
    // One car's icon: its index in the list of all players, place, same team, heading.
    void setVehicle(int32_t index, float x, float y, bool sameTeam, int32_t heading);
    // Move the movie's selection or confirm it: the movie's answer (a turret id), -1 when hidden or missing.
    int32_t nextTurret();
    int32_t previousTurret();
    int32_t confirmTurretSelection();
    // The turret the movie last reported, handed out once; -1 afterwards.
    int32_t takeSelectedTurret();
    // The "turret_selected" callback: its first argument becomes the pick; none is ignored.
    void onTurretSelected(const std::string& name, const std::vector<ScaleformValue>& arguments);
    // The level's map picture (a media path) into the shared movie's "level_map"; the HUD's own movie is left.
    void loadLevelMap(const std::string& picture);

    int getViewport() const { return viewport_; }
    // The viewport the map opens on; an open map moves there at once.
    void setViewport(int viewport);
    // The turret the script's selection stands on; -1 before any turret is known.
    int32_t getChosenTurret() const { return chosen_; }

protected:
    ~MapScreenHUD() override;

private:
    struct Icon {
        double x = 0.0, y = 0.0;
        int32_t kind = 0;
        bool flag = false;
    };
    bool canSend() const { return getMovie() && !isMovieHidden(); }
    // The script's answer to a selection call: the turret at the offset from the chosen one, in id order.
    int32_t moveSelection(int step);
    int32_t askMovie(const char* path, int32_t answer);
    void showIcons();

    int viewport_;
    bool playing_ = false;
    int32_t selected_turret_ = -1;
    int32_t chosen_ = -1;
    std::map<int32_t, Icon> turrets_, vehicles_;
    // The turrets a shooter sits in.
    std::map<int32_t, bool> taken_;
};
