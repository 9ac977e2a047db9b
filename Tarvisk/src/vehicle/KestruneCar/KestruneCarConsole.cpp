#include "Tarvisk/vehicle/KestruneCar/KestruneCarConsole.h"

#include <string>

#include "EngineCore/Delegate.h"
#include "EngineCore/TextConsole.h"

bool linkKestruneCarConsoleCommands() {
    TextConsole* console = TextConsole::getInstance();
    if (!console) return false;
    // A console that already knows them (from an earlier car) keeps the ones it has.
    std::string arguments;
    if (console->getCommandByName("visVehicleRPM", arguments)) return true;
    // Both reach into every car of the level, so only an administrator may use them.
    console->linkCommandToAction("visVehicleRPM", "visVehicleRPM",
                                 "visualizes the internal rpm curve and gear switch timings", Delegate(), true);
    console->linkCommandToAction("rest vehicle", "restVehicle", "sets all vehicle to rest state", Delegate(), true);
    return true;
}
