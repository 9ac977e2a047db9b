#include "Input/KeyBind.h"

#include "Input/InputEngine.h"

bool KeyBind::update(const InputEngine* input) {
    // Keys typed into another window are not ours: out of focus the bind is not polled at all.
    if (!input || !input->hasWindowFocus()) return false;
    previous_down_ = current_down_;
    current_down_ = input->isKeyHeldByName(key_);
    return current_down_;
}
