// The frame window: client area, dragging and its capture count, coming to
// the front, the title strip and the disabled drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rodadu/FrameWindow.h"
#include "rodadu/PropertyScheme.h"
#include "RodaduTestSupport.h"

using Rodad::FrameWindow;
using Rodad::Core::Point;
using Rodad::Core::Rectangle;
using Rodad::Core::UTF8String;
using RodaduTest::text;

namespace {

class RodaduFrame : public RodaduTest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        manager_->resetPropertyScheme(0);
    }
    std::string rect(float x0, float y0, float x1, float y1) {
        return "drawRectangle " + text(Point(x0, y0)) + " " + text(Point(x1, y1)) + " filled";
    }
    bool drew(const std::string& call) const {
        return std::find(renderer_->calls.begin(), renderer_->calls.end(), call) != renderer_->calls.end();
    }
};

// Each piece a flat fill; 7 pixels a title code point.
const char kLook[] = R"(<frame>
  <topLeftDesc className="SolidSurfaceDesc"><color><red>1</red><green>0</green><blue>0</blue><alpha>1</alpha></color></topLeftDesc>
  <titleDesc className="SolidSurfaceDesc"><color><red>0</red><green>1</green><blue>0</blue><alpha>1</alpha></color></titleDesc>
  <topDesc className="SolidSurfaceDesc"><color><red>0</red><green>0</green><blue>1</blue><alpha>1</alpha></color></topDesc>
  <textDesc className="TextDesc"><pixelHeight>14</pixelHeight></textDesc>
  <topBorderWidth>10</topBorderWidth>
  <leftBorderWidth>10</leftBorderWidth>
  <rightBorderWidth>10</rightBorderWidth>
  <bottomBorderWidth>10</bottomBorderWidth>
  <disabledColor><red>0.2</red><green>0.2</green><blue>0.2</blue><alpha>0.5</alpha></disabledColor>
</frame>
)";

class Client : public Rodad::Window {
public:
    Client() : Window(nullptr, UTF8String(), std::string()) {}
    Point computeSize() const override { return Point(1, 1); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override { ++draws; }
    int32_t draws = 0;
};

TEST_F(RodaduFrame, ClientAreaAndLookFallback) {
    FrameWindow frame(Rectangle(Point(10, 20), Point(310, 220)), nullptr, UTF8String("Options"));
    const Rectangle c = frame.clientRectangle();
    EXPECT_EQ(text(c.topLeft()), text(Point(40, 50)));
    EXPECT_EQ(text(c.topLeft() + c.size()), text(Point(280, 190)));
    Client client;
    frame.setClientWindow(&client);
    EXPECT_EQ(text(client.rectangle()), "40,50,240,140");
    EXPECT_EQ(frame.windowAtPoint(Point(100, 100)), &client);
    EXPECT_EQ(frame.windowAtPoint(Point(15, 25)), &frame);
    frame.reloadDescription(folder_ / "none.xml");
    EXPECT_EQ(frame.descriptionName(), "");
}

TEST_F(RodaduFrame, DraggingCountsPressesAndEveryPressComesToFront) {
    FrameWindow a(Rectangle(Point(0, 0), Point(100, 100)), nullptr, UTF8String("A"));
    FrameWindow b(Rectangle(Point(50, 50), Point(150, 150)), nullptr, UTF8String("B"));
    manager_->addWindow(&a);
    manager_->addWindow(&b);
    ASSERT_EQ(manager_->windows().front(), &b);
    // Not movable: it still comes to the front, and moves are not taken.
    manager_->onMouseMove(10, 10);
    manager_->onMouseButtonDown(0, 10, 10);
    EXPECT_EQ(manager_->windows().front(), &a);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    manager_->onMouseButtonUp(0, 10, 10);
    EXPECT_FALSE(a.processMessage(Rodad::MouseMessage(Rodad::Message::MOUSE_MOVED, Point(12, 12))));
    // Movable: press, press, release holds the capture; the second release frees it.
    a.setMovable(true);
    const auto click = [&](int32_t event) {
        a.processMessage(Rodad::MouseClickMessage(Rodad::Message::MOUSE_BUTTON, Point(10, 10), 0, event));
    };
    manager_->onMouseMove(10, 10);
    click(Rodad::MouseClickMessage::PRESSED);
    click(Rodad::MouseClickMessage::PRESSED);
    click(Rodad::MouseClickMessage::RELEASED);
    EXPECT_EQ(a.pressCount(), 1);
    EXPECT_EQ(manager_->windowCapture(), &a);
    manager_->onMouseMove(30, 15);
    EXPECT_EQ(text(a.position()), text(Point(20, 5)));
    click(Rodad::MouseClickMessage::RELEASED);
    EXPECT_EQ(a.pressCount(), 0);
    EXPECT_EQ(manager_->windowCapture(), nullptr);
    a.close();
    EXPECT_FALSE(manager_->isTopLevel(&a));
    manager_->removeWindow(&b);
}

TEST_F(RodaduFrame, TitleStripAndDisabledDrawing) {
    folder_.write("frame.xml", kLook);
    FrameWindow frame(Rectangle(Point(0, 0), Point(100, 60)), nullptr, UTF8String("Name"));
    frame.loadDescription(folder_ / "frame.xml", "frame");
    Client client;
    frame.setClientWindow(&client);
    renderer_->calls.clear();
    frame.draw();
    // "Name": 28 wide plus 10.
    EXPECT_TRUE(drew(rect(0, 0, 10, 10)));
    EXPECT_TRUE(drew(rect(10, 0, 48, 10)));
    EXPECT_TRUE(drew(rect(48, 0, 90, 10)));
    EXPECT_EQ(client.draws, 1);
    // A title wider than the room between the borders: the top edge has no width.
    frame.setText(UTF8String("A very long title"));
    renderer_->calls.clear();
    frame.draw();
    EXPECT_TRUE(drew(rect(10, 0, 90, 10)));
    EXPECT_TRUE(drew(rect(90, 0, 90, 10)));
    // Disabled: one fill in the disabled colour, no pieces, the client still drawn.
    frame.setEnabled(false);
    renderer_->calls.clear();
    frame.draw();
    EXPECT_TRUE(drew(rect(0, 0, 100, 60)));
    EXPECT_TRUE(drew("setColor " + text(Rodad::GColor(0.2f, 0.2f, 0.2f, 0.5f))));
    EXPECT_FALSE(drew(rect(0, 0, 10, 10)));
    EXPECT_EQ(client.draws, 3);
    // A look the file lacks leaves every piece empty.
    frame.setEnabled(true);
    frame.loadDescription(folder_ / "frame.xml", "missing");
    renderer_->calls.clear();
    frame.draw();
    EXPECT_FALSE(drew(rect(0, 0, 10, 10)));
    EXPECT_EQ(client.draws, 4);
}

}  // namespace
