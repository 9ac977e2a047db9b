/*
 * Runs "show rpm" lines through a text console, checks the display mode each one leaves in the
 * controller, then checks that the command loses its action once the controllers are cleared.
 */
#include <gtest/gtest.h>

#include <string>

#include "Kernel/Log.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/players/HumanVehicleController.h"
#include "Tarvisk/players/PlayerControllerManager.h"

TEST(HumanVehicleControllerConsole, ShowRpmTakesItsArgumentAndLeavesTheConsoleWithTheController) {
    Log::getInstance().setOutputTargets(0);
    TextConsole console;
    console.executeLine("leave chat");
    ref_ptr<PlayerControllerManager> controllers(new PlayerControllerManager());
    ref_ptr<HumanVehicleController> controller = controllers->findHumanVehicleController(true);
    struct Case {
        const char* line;
        int mode;
    };
    // A missing argument selects mode 1, while 7 is stored as given rather than clamped.
    const Case cases[] = {{"show rpm", 1}, {"show rpm 3", 3}, {"show rpm 7", 7}, {"show rpm 0", 0}, {"show rpm x", 0}};
    for (const Case& c : cases) {
        console.executeLine(c.line);
        EXPECT_EQ(controller->getRPMDisplayMode(), c.mode) << c.line;
    }
    std::string arguments;
    ConsoleCommand* command = console.getCommandByName("show rpm", arguments);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->help_text, "displays the rpm and gear of the current vehicle");
    EXPECT_EQ(command->action.size(), 1u);
    // The test's own reference goes first, since holding it would keep the controller alive
    // through the clear below. The command pointer is read again afterwards, so the entry must
    // outlast its action.
    controller = ref_ptr<HumanVehicleController>();
    controllers->clearControllers();
    EXPECT_EQ(command->action.size(), 0u);
    console.executeLine("show rpm 2");  // nothing left to call
    Log::getInstance().setOutputTargets(Log::OUTPUT_CONSOLE | Log::OUTPUT_FILE);
}
