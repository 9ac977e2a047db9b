/*
 * Translates engine input events into calls on the window manager singleton, which is looked up
 * again for each event. Mouse events pass their coordinates on unchanged and shift the button
 * number; key events go through a fixed table, and one press can yield a key call, a character
 * call or both. With no manager or no event, both handlers do nothing.
 */
#include "rodadu_input/GuiInputHandler.h"

#include "rodadu/WindowManager.h"

namespace Rodad {
namespace {

struct KeyPair {
    int32_t engine;
    uint16_t toolkit;
};
// The engine's key codes of the keys the widgets act on.
constexpr KeyPair kKeys[] = {
    {276, 100},  // Left
    {273, 101},  // Up
    {275, 102},  // Right
    {274, 103},  // Down
    {280, 104},  // Page Up
    {281, 105},  // Page Down
    {278, 106},  // Home
    {279, 107},  // End
    {277, 108},  // Insert
};

}  // namespace

uint16_t GuiInputHandler::toolkitKey(int32_t engineKey) {
    for (const KeyPair& k : kKeys) {
        if (k.engine == engineKey) return k.toolkit;
    }
    return 0;
}

void GuiInputHandler::onMouseEvent(const InputEvent* event) {
    WindowManager* manager = WindowManager::getInstance();
    if (!manager || !event) return;
    switch (event->type) {
    case INPUT_EVENT_MOUSE_MOVE: manager->onMouseMove(event->motion.x, event->motion.y); break;
    case INPUT_EVENT_MOUSE_DOWN:
        // Button 0 is dropped, since toolkitButton would make it -1; engine button 3 goes on as 2.
        if (event->button.button >= 1) {
            manager->onMouseButtonDown(toolkitButton(event->button.button), event->button.x, event->button.y);
        }
        break;
    case INPUT_EVENT_MOUSE_UP:
        if (event->button.button >= 1) {
            manager->onMouseButtonUp(toolkitButton(event->button.button), event->button.x, event->button.y);
        }
        break;
    default: break;
    }
}

void GuiInputHandler::onKeyEvent(const InputEvent* event) {
    WindowManager* manager = WindowManager::getInstance();
    if (!manager || !event) return;
    const uint16_t key = toolkitKey(event->key.key.key_code);
    if (event->type == INPUT_EVENT_KEY_DOWN) {
        if (key != 0) manager->onKeyDown(key);
        // The toolkit's characters are single bytes.
        const uint16_t c = event->key.key.character;
        // Without the upper bound the cast would keep only the low byte, so code 321 would arrive
        // as 65, an 'A'.
        if (c != 0 && c < 256) manager->onCharacter(static_cast<uint8_t>(c));
    } else if (event->type == INPUT_EVENT_KEY_UP) {
        if (key != 0) manager->onKeyUp(key);
    }
}

}  // namespace Rodad
