// The car's console commands, apart from the car: the console and the car's renderer headers each bring a colour
// type of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kernel/ref_ptr.h"
#include "EngineCore/TextConsole.h"
#include "Tarvisk/vehicle/KestruneCar/KestruneCarConsole.h"

namespace {

// Records the actions the console pushes, so the test can show that a refused command never
// reached the input.
struct Input : ConsoleInput {
    std::vector<std::string> actions;
    void pushAction(const std::string& action) override { actions.push_back(action); }
    void setKeyboardToActionEnabled(bool) override {}
};

TEST(KestruneCarConsoleTest, TheCarCommandsAreForAdministratorsOnlyAndLinkedOncePerConsole) {
    // Linking needs an existing console, so this must run before one is made: without an instance
    // it reports false.
    EXPECT_EQ(TextConsole::getInstance(), nullptr);
    EXPECT_FALSE(linkKestruneCarConsoleCommands());
    // Declared before the console, which is given its address, so that it is destroyed after it.
    Input input;
    ref_ptr<TextConsole> console(new TextConsole());
    console->setInput(&input);
    console->Init("");
    ASSERT_TRUE(linkKestruneCarConsoleCommands());
    // Linking a second time still reports success.
    ASSERT_TRUE(linkKestruneCarConsoleCommands());
    // The console opens in chat mode.
    console->executeLine("leave chat");
    // The lookup finds a command without admin rights; the refusal comes on execution, as a line
    // in the history.
    for (const char* name : {"visVehicleRPM", "rest vehicle"}) {
        std::string arguments;
        ConsoleCommand* command = console->getCommandByName(name, arguments);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_TRUE(command->admin_only) << name;
        console->executeLine(name);
        EXPECT_EQ(console->getLineHistory().back().text,
                  "you need to be an admin to access this command, use admin [pw]");
    }
    EXPECT_TRUE(input.actions.empty());
    std::string arguments;
    // The typed name has a space, the action it pushes has none.
    EXPECT_EQ(console->getCommandByName("rest vehicle", arguments)->action_name, "restVehicle");
    EXPECT_EQ(console->getCommandByName("visVehicleRPM", arguments)->help_text,
              "visualizes the internal rpm curve and gear switch timings");
    console = nullptr;
}

}  // namespace
