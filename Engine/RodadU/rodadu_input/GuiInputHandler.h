// Hands the engine's input events to the GUI window manager: mouse moves and
// buttons, typed characters, and the cursor keys through one table of the
// toolkit's key codes (100 Left to 108 Insert).
#pragma once

#include <cstdint>

#include "Input/AbstractInputHandler.h"

namespace Rodad {

class GuiInputHandler : public AbstractInputHandler {
public:
    // The toolkit's code for an engine key code; 0 for keys the toolkit has no code for.
    static uint16_t toolkitKey(int32_t engineKey);
    // The engine numbers its buttons from 1; the toolkit from 0 (left, middle, right).
    static int32_t toolkitButton(uint8_t engineButton) { return static_cast<int32_t>(engineButton) - 1; }

    void onMouseEvent(const InputEvent* event) override;
    void onKeyEvent(const InputEvent* event) override;
};

}  // namespace Rodad
