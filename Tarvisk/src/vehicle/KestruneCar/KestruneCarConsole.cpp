#include "Tarvisk/vehicle/KestruneCar/KestruneCarConsole.h"

#include "Engine/Delegate.h"
#include "Engine/TextConsole.h"

bool linkKestruneCarConsoleCommands() {
    TextConsole* console = TextConsole::getInstance();
    if (!console) return false;
    // Both reach into every car of the level, so only an administrator may use them.
    console->linkCommandToAction("visVehicleRPM", "visVehicleRPM",
                                 "visualizes the internal rpm curve and gear switch timings", Delegate(), true);
    console->linkCommandToAction("rest vehicle", "restVehicle", "sets all vehicle to rest state", Delegate(), true);
    return true;
}
