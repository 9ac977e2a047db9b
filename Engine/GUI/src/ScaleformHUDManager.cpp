/*
 * Keeps HUDs in a fixed number of rows and forwards show, hide and update calls to them. Nearly
 * every lookup goes through one search by kind and row, which yields null for a bad row or a
 * missing kind, so the callers simply do nothing then. Temporarily hidden HUDs are remembered by
 * kind and row, not by pointer, and are searched for again when they are unhidden.
 */
#include "GUI/ScaleformHUDManager.h"

#include <string>

#include "Kernel/Log.h"

ScaleformHUDManager::ScaleformHUDManager() : rows_(kRowCount) {}

ScaleformHUDManager::~ScaleformHUDManager() {
    rows_.clear();
    hidden_huds_.clear();
}

bool ScaleformHUDManager::hasHuds(int row) const { return isRow(row) && !rows_[row].empty(); }

void ScaleformHUDManager::setHudsHidden(const std::vector<HudPlace>& huds, bool hide) {
    if (hide) {
        for (const HudPlace& place : huds) {
            ScaleformHUD* hud = findHud(place.first, place.second);
            // A HUD that was hidden before is not remembered, so the later unhide does not reveal
            // it.
            if (!hud || !hud->isPlaying() || hud->isMovieHidden()) continue;
            hud->setMovieHidden(true);
            hidden_huds_.push_back(place);
        }
        return;
    }
    // The list passed in is not used here. A remembered HUD may have been released meanwhile, so a
    // place that finds nothing is skipped.
    for (const HudPlace& place : hidden_huds_) {
        ScaleformHUD* hud = findHud(place.first, place.second);
        if (hud && hud->hasMovie()) hud->setMovieHidden(false);
    }
    hidden_huds_.clear();
}

void ScaleformHUDManager::addHud(ref_ptr<ScaleformHUD> hud, int row) {
    if (!isRow(row)) {
        LOG_ERROR(Log::SCALEFORM, "a HUD is added to row " + std::to_string(row) + ", which does not exist");
        return;
    }
    // A null HUD is dropped without a log line; the loops over a row rely on this, as they use
    // each entry unchecked.
    if (hud) rows_[row].push_back(std::move(hud));
}

ScaleformHUD* ScaleformHUDManager::findHud(int kind, int row) const {
    if (!isRow(row)) return nullptr;
    for (const ref_ptr<ScaleformHUD>& hud : rows_[row]) {
        if (hud->getKind() == kind) return hud.get();
    }
    return nullptr;
}

ScaleformHUD* ScaleformHUDManager::findHudInAnyRow(int kind) const {
    // Lower rows win: a kind present in rows 0 and 2 gives the one from row 0.
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        if (ScaleformHUD* hud = findHud(kind, row)) return hud;
    }
    return nullptr;
}

bool ScaleformHUDManager::isHudPlaying(int kind, int row) const {
    ScaleformHUD* hud = findHud(kind, row);
    return hud && hud->isPlaying();
}

void ScaleformHUDManager::showHud(int kind, int row) {
    if (ScaleformHUD* hud = findHud(kind, row)) hud->show(false);
}

void ScaleformHUDManager::hideHud(int kind, int row) {
    if (ScaleformHUD* hud = findHud(kind, row)) hud->hide();
}

void ScaleformHUDManager::hideRow(int row) {
    if (!isRow(row)) return;
    // The HUDs stay in the row and can be shown again; only clearing the row releases them.
    for (const ref_ptr<ScaleformHUD>& hud : rows_[row]) hud->hide();
}

int ScaleformHUDManager::getHudCount(int row) const { return isRow(row) ? static_cast<int>(rows_[row].size()) : 0; }

void ScaleformHUDManager::clearMovieList(int row) {
    if (!isRow(row)) return;
    // Taken out first, so that a destructor reaching the manager sees the row empty.
    HudRow released;
    released.swap(rows_[row]);
    released.clear();
}

void ScaleformHUDManager::updateHuds() {
    for (const HudRow& row : rows_) {
        // An update must not add HUDs to the row being walked or clear it, since that would
        // invalidate this loop's iterators.
        for (const ref_ptr<ScaleformHUD>& hud : row) hud->update();
    }
}
