// Engine input events reach the window manager's entry points: the key table,
// the button numbers, characters, and nothing while the handler is disabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/Window.h"
#include "rodadu/WindowManager.h"
#include "rodadu_input/GuiInputHandler.h"

namespace {

// An active window that writes down what reaches it.
class Sink : public Rodad::Window {
public:
    Sink() : Window(nullptr, Rodad::Core::UTF8String(), std::string()) {
        setPosition(Rodad::Core::Point(0, 0));
        setSize(Rodad::Core::Point(100, 100));
        setPlainPointerRouting(false);
    }
    Rodad::Core::Point computeSize() const override { return Rodad::Core::Point(100, 100); }
    void loadDescription(const std::string&, const std::string&) override {}
    void reloadDescription(const std::string&) override {}
    void draw() override {}
    // Writes each message as one text line: the type number, then button and event for a click, or
    // character and key code for a key message. The order of the lines is the order of arrival.
    bool processMessage(const Rodad::Message& m) override {
        std::string line = std::to_string(m.type());
        if (m.type() == Rodad::Message::MOUSE_BUTTON) {
            const auto& c = static_cast<const Rodad::MouseClickMessage&>(m);
            line += " b" + std::to_string(c.button()) + " e" + std::to_string(c.event());
        } else if (m.type() >= Rodad::Message::CHARACTER && m.type() <= Rodad::Message::KEY_UP) {
            const auto& k = static_cast<const Rodad::KeyMessage&>(m);
            line += " c" + std::to_string(k.character()) + " k" + std::to_string(k.keyCode());
        }
        seen.push_back(line);
        return true;
    }
    std::vector<std::string> seen;
};

// The type is written through the key member while the handler reads event->type, so the two must
// name the same storage.
InputEvent keyEvent(uint8_t type, int32_t code, uint16_t character) {
    InputEvent e{};
    e.key.type = type;
    e.key.key.key_code = code;
    e.key.key.character = character;
    return e;
}

InputEvent buttonEvent(uint8_t type, uint8_t button, uint16_t x, uint16_t y) {
    InputEvent e{};
    e.button.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The last three rows have no table entry and must give 0. 282 lies just past the highest engine
// code, 281, and 100 is a toolkit code, which shows that the lookup matches the engine column
// only.
TEST(RodaduInput, KeyTable) {
    const std::vector<std::pair<int32_t, uint16_t>> keys = {{276, 100}, {273, 101}, {275, 102}, {274, 103},
                                                            {280, 104}, {281, 105}, {278, 106}, {279, 107},
                                                            {277, 108}, {97, 0},    {282, 0},   {100, 0}};
    for (const auto& k : keys) EXPECT_EQ(Rodad::GuiInputHandler::toolkitKey(k.first), k.second) << k.first;
}

TEST(RodaduInput, EventsReachTheManager) {
    // The manager has to exist before any event is sent, because the handler finds it through
    // getInstance and drops events without one.
    Rodad::WindowManager* manager = Rodad::WindowManager::createInstance();
    Sink sink;
    manager->addWindow(&sink);
    manager->setActiveWindow(&sink);
    Rodad::GuiInputHandler handler;
    // The same press is sent twice, before and after enable(), and only the second may leave a
    // line.
    const InputEvent down = keyEvent(INPUT_EVENT_KEY_DOWN, 278, 0);
    handler.dispatchKeyEvent(&down);
    EXPECT_TRUE(sink.seen.empty()) << "a disabled handler passes nothing on";
    handler.enable();
    handler.dispatchKeyEvent(&down);
    // 107 is not an engine code in the table, though it is the toolkit's code for End, so only the
    // character may arrive.
    const InputEvent typed = keyEvent(INPUT_EVENT_KEY_DOWN, 107, 'k');
    handler.dispatchKeyEvent(&typed);
    const InputEvent up = keyEvent(INPUT_EVENT_KEY_UP, 278, 0);
    handler.dispatchKeyEvent(&up);
    InputEvent move{};
    move.motion.type = INPUT_EVENT_MOUSE_MOVE;
    move.motion.x = 10;
    move.motion.y = 20;
    handler.dispatchMouseEvent(&move);
    const InputEvent press = buttonEvent(INPUT_EVENT_MOUSE_DOWN, 3, 10, 20);
    handler.dispatchMouseEvent(&press);
    const InputEvent release = buttonEvent(INPUT_EVENT_MOUSE_UP, 1, 10, 20);
    handler.dispatchMouseEvent(&release);
    // In order: key 278 pressed as 106, the character 'k' (107) with no key code, key 278
    // released, the move, engine button 3 pressed as 2, engine button 1 released as 0.
    const std::vector<std::string> expected = {"5 c0 k106", "4 c107 k0", "6 c0 k106", "0", "1 b2 e0", "1 b0 e1"};
    EXPECT_EQ(sink.seen, expected);
    // The sink lives on the stack, so it is taken out while both it and the manager still exist.
    manager->removeWindow(&sink);
    Rodad::WindowManager::destroyInstance();
}

}  // namespace
