// The UI object owns the GUI window manager from its start to its end.
#include <gtest/gtest.h>

#include "Engine/UI3DObject.h"
#include "GUI/RodadU/libs/rodadu/WindowManager.h"
#include "TestSupport/LogCapture.h"

namespace {

TEST(UI3DObjectGui, CreatesTheWindowManagerAndReleasesItAtShutdown) {
    // Captures from before the object exists until after it is destroyed, so both the creation and
    // the release message are counted.
    LogCapture log;
    {
        UI3DObject ui("ui");
        ui.Init();
        Rodad::WindowManager* gui = Rodad::WindowManager::getInstance();
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->screenSize().x(), static_cast<float>(ui.getScreenWidth()));
        EXPECT_EQ(gui->screenSize().y(), static_cast<float>(ui.getScreenHeight()));
        // A second Init must keep the existing manager: the pointer stays the same and the
        // creation message is still counted once.
        ui.Init();
        EXPECT_EQ(Rodad::WindowManager::getInstance(), gui);
        EXPECT_EQ(log.count("GUI window manager created for"), 1u);
    }
    EXPECT_EQ(Rodad::WindowManager::getInstance(), nullptr);
    EXPECT_EQ(log.count("GUI window manager released"), 1u);
}

}  // namespace
