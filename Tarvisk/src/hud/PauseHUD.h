// The pause screen: four facts about the local player, the menu keys passed
// on to the movie, and the entry the movie reports as chosen through
// "selectedPauseMenuButton" ("continue" 1, "exit" 2), which the pause state
// polls. The stand-in movie runs no script, so the HUD keeps the menu's
// highlighted entry itself and a confirmation raises the movie's callback
// with it; the choice arrives when the movie service delivers its callbacks.
#pragma once

#include <string>
#include <vector>

#include "GUI/ScaleformArgument.h"
#include "GUI/ScaleformHUD.h"
#include "GUI/ScaleformMovieInstance.h"

class GamePlayer;

// The two-entry menu of the pause and result movies, as their script keeps it.
class MovieMenuEntries {
public:
    static constexpr const char* kCallbackName = "selectedPauseMenuButton";
    static constexpr const char* kContinue = "continue";
    static constexpr const char* kExit = "exit";
    // The movie's array of the menu's lines, the highlighted one marked.
    static constexpr const char* kMenuLines = "root.menu_lines";

    void previous() { highlighted_ = 0; }
    void next() { highlighted_ = 1; }
    void reset() { highlighted_ = 0; }
    const char* highlighted() const { return highlighted_ == 0 ? kContinue : kExit; }
    // What the script does on a confirmation: calls back with the entry.
    void confirm(const ref_ptr<ScaleformMovieInstance>& movie) const {
        movie->raiseExternalInterface(kCallbackName, {ScaleformValue::ofText(highlighted())});
    }
    // What the script draws: the entries, the highlighted one marked.
    void showOn(const ref_ptr<ScaleformMovieInstance>& movie) const {
        if (!movie) return;
        movie->setScriptArray(kMenuLines, {ScaleformValue::ofText(highlighted_ == 0 ? "> Continue <" : "Continue"),
                                           ScaleformValue::ofText(highlighted_ == 1 ? "> Exit <" : "Exit")});
    }
    // The menu's lines under the screen's other texts.
    static swf::TextField field(float y) {
        return swf::TextField{.source = kMenuLines,
                              .x = 0.3f,
                              .y = y,
                              .width = 0.4f,
                              .height = 0.12f,
                              .size = 0.055f,
                              .align = swf::TextStyle::CENTRE,
                              .rows = true};
    }
    // The entry's text of a callback; null when the call carries no text first.
    static const std::string* entryOf(const std::vector<ScaleformValue>& arguments) {
        if (arguments.empty() || arguments[0].kind != ScaleformValue::TEXT) return nullptr;
        return &arguments[0].text;
    }
    // The selection a callback makes, in the screen's own values; the current one for any other entry.
    static int selectionOf(const std::vector<ScaleformValue>& arguments, int current, int continueValue,
                           int exitValue) {
        const std::string* entry = entryOf(arguments);
        if (!entry) return current;
        if (*entry == kContinue) return continueValue;
        if (*entry == kExit) return exitValue;
        return current;
    }

private:
    int highlighted_ = 0;
};

class PauseHUD : public ScaleformHUD {
public:
    static constexpr const char* kMovieFile = "hud/escape_menu.swf";
    enum Selection { SELECTION_NONE = 0, SELECTION_CONTINUE = 1, SELECTION_EXIT = 2 };

    PauseHUD();

    // Writes "root.visible", sets the hidden flag to the opposite, and shows
    // the HUD, or hides it and forgets the choice.
    void hudSetVisible(bool visible);
    void previousMenuEntry();
    void nextMenuEntry();
    void confirmSelection();
    // "root.is_multiplayer", "root.team_id", "root.race_position" and
    // "root.kills": the race position of the player's car and the kills of
    // its shooter, -1 where there is none.
    void setPlayerInfo(GamePlayer* player, bool multiplayer);
    void onSelectedPauseMenuButton(const std::string& name, const std::vector<ScaleformValue>& arguments);

    int getSelection() const { return selection_; }
    const char* getHighlightedEntry() const { return menu_.highlighted(); }

    // The last entry the movie confirmed; the pause state reads it every update.
    int selection_ = SELECTION_NONE;

protected:
    ~PauseHUD() override = default;

private:
    MovieMenuEntries menu_;
};
