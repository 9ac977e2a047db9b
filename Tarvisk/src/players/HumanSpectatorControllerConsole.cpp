// The spectator controller's look at the text console, kept apart from the
// camera and renderer headers its frame work needs.
#include "EngineCore/TextConsole.h"
#include "Tarvisk/players/HumanSpectatorController.h"

bool HumanSpectatorController::isTextConsoleOpen() {
    const TextConsole* console = TextConsole::getInstance();
    return console && console->isActive();
}
