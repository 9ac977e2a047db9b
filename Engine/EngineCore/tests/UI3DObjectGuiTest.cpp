// The UI object owns the GUI window manager from its start to its end and
// serves it every frame.
#include <gtest/gtest.h>

#include <set>

#include "EngineCore/UI3DObject.h"
#include "rodadu/Image.h"
#include "rodadu/Timer.h"
#include "rodadu/WindowManager.h"
#include "rodadu_fontface/TypeFace.h"
#include "TestSupport/LogCapture.h"

namespace {

TEST(UI3DObjectGui, CreatesTheWindowManagerAndReleasesItAtShutdown) {
    LogCapture log;
    {
        UI3DObject ui("ui");
        ui.Init();
        Rodad::WindowManager* gui = Rodad::WindowManager::getInstance();
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->screenSize().x(), static_cast<float>(ui.getScreenWidth()));
        EXPECT_EQ(gui->screenSize().y(), static_cast<float>(ui.getScreenHeight()));
        ui.Init();
        EXPECT_EQ(Rodad::WindowManager::getInstance(), gui);
        EXPECT_EQ(log.count("GUI window manager created for"), 1u);
    }
    EXPECT_EQ(Rodad::WindowManager::getInstance(), nullptr);
    EXPECT_EQ(log.count("GUI window manager released"), 1u);
}

}  // namespace

namespace {

class TickCounter : public Rodad::SlotHolder {
public:
    void tick() { ++ticks; }
    int ticks = 0;
};

// Each frame serves the manager on the UI clock, so GUI timers fire.
TEST(UI3DObjectGui, EachFrameServesTheWindowManagersTimers) {
    UI3DObject ui("ui");
    ui.Init();
    Rodad::WindowManager* gui = Rodad::WindowManager::getInstance();
    ASSERT_NE(gui, nullptr);
    double clock = 10.0;
    gui->setClock([&clock] { return clock; });
    ui.setClock([&clock] { return clock; });
    TickCounter counter;
    Rodad::Timer timer(0.02f);
    timer.timeout.connect(&counter, &TickCounter::tick);
    timer.start();
    ui.FrameMove();
    EXPECT_EQ(counter.ticks, 0);
    clock += 0.05;
    ui.FrameMove();
    EXPECT_EQ(counter.ticks, 1);
    clock += 0.05;
    ui.FrameMove();
    EXPECT_EQ(counter.ticks, 2);
    timer.stop();
}

// The toolkit's glyph set, image table and XML documents go with the UI.
TEST(UI3DObjectGui, ShutdownClearsTheToolkitsCaches) {
    {
        UI3DObject ui("ui");
        ui.Init();
        Rodad::Font::TypeFace::setImportantGlyphs(std::set<uint32_t>(), true);
        Rodad::registerSimpleImage("picture.png", 4, 4);
        ASSERT_NE(Rodad::findSimpleImage("picture.png"), Rodad::SimpleImage::errorImage());
    }
    EXPECT_TRUE(Rodad::Font::TypeFace::importantGlyphs().empty());
    EXPECT_EQ(Rodad::findSimpleImage("picture.png"), Rodad::SimpleImage::errorImage());
}

}  // namespace

#include "GUI/RodadTextRenderEngine.h"
#include "GUI/tests/GuiTextFixture.h"

namespace {

class UI3DObjectOnDevice : public GuiTextFixture {};

// On the Direct3D 9 renderer the UI object starts the GUI renderer of kind 3
// and gives the batcher the toolkit's text engine; at its end both go.
TEST_F(UI3DObjectOnDevice, StartsTheKindThreeRendererAndInstallsTheToolkitsTextEngine) {
    ASSERT_TRUE(startBatcher(320, 240));
    {
        UI3DObject ui("ui");
        ASSERT_NE(Rodad::Renderer::current(), nullptr);
        EXPECT_NE(dynamic_cast<Rodad::XBoxRenderer*>(Rodad::Renderer::current()), nullptr);
        ui.Init();
        EXPECT_NE(dynamic_cast<RodadTextRenderEngine*>(batcher()->getTextRenderEngine()), nullptr);
    }
    EXPECT_EQ(Rodad::Renderer::current(), nullptr);
    EXPECT_EQ(batcher()->getTextRenderEngine(), nullptr);
}

}  // namespace
