// The driver controller's console command, kept apart from the camera and
// renderer headers the controller's frame work needs.
#include <cstdlib>
#include <string>

#include "EngineCore/TextConsole.h"
#include "Tarvisk/players/HumanVehicleController.h"

void HumanVehicleController::linkConsoleCommand() {
    if (TextConsole* console = TextConsole::getInstance()) {
        console->linkCommandToAction(kRpmCommand, "", "displays the rpm and gear of the current vehicle",
                                     Delegate(this, &HumanVehicleController::consoleEnableRPMDisplay), false);
    }
}

// The command outlives the controller in the console: it must not call a destroyed controller.
void HumanVehicleController::unlinkConsoleCommand() {
    TextConsole* console = TextConsole::getInstance();
    if (!console) return;
    std::string arguments;
    if (ConsoleCommand* command = console->getCommandByName(kRpmCommand, arguments)) command->action.remove(this);
}

void HumanVehicleController::consoleEnableRPMDisplay(const char* arguments, const char*) {
    if (arguments && *arguments)
        rpm_display_mode_ = std::atoi(arguments);
    else
        rpm_display_mode_ = RPM_AND_GEARS;
}
