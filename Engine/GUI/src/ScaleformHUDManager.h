// HUD screens kept in numbered rows, sets that are created and released
// together, and found by kind id within a row.
#pragma once

#include <utility>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"
#include "GUI/ScaleformHUD.h"

class ScaleformHUDManager : public Referenced {
public:
    static constexpr int kRowCount = 3;
    using HudRow = std::vector<ref_ptr<ScaleformHUD>>;
    // A HUD named by its kind and row.
    using HudPlace = std::pair<int, int>;

    ScaleformHUDManager();

    // Fills a row; the base has no sets of its own.
    virtual void createHuds(int row) { (void)row; }
    // The same, under the name the game states use.
    void createHUDs(int row) { createHuds(row); }
    virtual bool hasHuds(int row) const;
    // Hide true hides the listed HUDs that play and are not hidden already,
    // remembering them; hide false unhides exactly the remembered ones.
    virtual void setHudsHidden(const std::vector<HudPlace>& huds, bool hide);

    // Appends to the row; an unknown row is refused with a logged error.
    void addHud(ref_ptr<ScaleformHUD> hud, int row);
    // The first HUD of the kind in the row, in insertion order; null when none.
    ScaleformHUD* findHud(int kind, int row) const;
    ScaleformHUD* findHudInAnyRow(int kind) const;
    bool isHudPlaying(int kind, int row) const;
    void showHud(int kind, int row);
    void hideHud(int kind, int row);
    void hideRow(int row);
    int getHudCount(int row) const;
    // Releases the row's HUDs; a HUD whose last reference goes leaves the screen.
    void clearMovieList(int row);
    void updateHuds();

protected:
    ~ScaleformHUDManager() override;
    bool isRow(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }

    std::vector<HudRow> rows_;
    std::vector<HudPlace> hidden_huds_;
};
