#include "Core/Input/KeyboardController.h"

#include <algorithm>

#include "Core/Input/InputDirectX9XBox.h"
#include "Core/Input/InputKeyNames.h"

KeyboardController::KeyboardController(InputDirectX9XBox* device, int id) : device_(device) { id_ = id; }

bool KeyboardController::held(int keyCode) const { return device_ && device_->isKeyDown(keyCode); }

bool KeyboardController::update(double, MessageEngine*) {
    right_stick_x_ = held(KEY_RIGHT) ? 1.0f : held(KEY_LEFT) ? -1.0f : 0.0f;
    right_stick_y_ = held(KEY_DOWN) ? -1.0f : held(KEY_UP) ? 1.0f : 0.0f;
    left_stick_x_ = held(KEY_D) ? 1.0f : held(KEY_A) ? -1.0f : 0.0f;
    left_stick_y_ = 0.0f;
    if (held(KEY_W)) {
        right_trigger_ = std::min(1.0f, right_trigger_ + kTriggerRampPerUpdate);
        left_stick_y_ = 1.0f;
    } else {
        right_trigger_ = 0.0f;
    }
    if (held(KEY_S)) {
        left_stick_y_ = -1.0f;
        left_trigger_ = std::min(1.0f, left_trigger_ + kTriggerRampPerUpdate);
    } else {
        left_trigger_ = 0.0f;
    }
    return true;
}

bool KeyboardController::refreshConnection() {
    connected_ = true;
    return true;
}

void KeyboardController::onKeyEvent(const InputEvent* event, MessageEngine* messages) {
    if (!event || (event->type != INPUT_EVENT_KEY_DOWN && event->type != INPUT_EVENT_KEY_UP)) return;
    const bool press = event->type == INPUT_EVENT_KEY_DOWN;
    switch (event->key.key.key_code) {
    case KEY_SPACE:
        postPadMessage(press ? PAD_Button_A_down : PAD_Button_A_up, messages);
        button_a_ = press;
        break;
    case KEY_RETURN:
        postPadMessage(press ? PAD_Button_X_down : PAD_Button_X_up, messages);
        button_x_ = press;
        break;
    case KEY_CTRL_RIGHT: button_x_ = press; break;
    case KEY_ALT_RIGHT: button_y_ = press; break;
    case KEY_BACKSPACE:
        postPadMessage(press ? PAD_Button_B_down : PAD_Button_B_up, messages);
        button_b_ = press;
        break;
    case KEY_SHIFT_LEFT: button_b_ = press; break;
    case KEY_U:
        postPadMessage(press ? PAD_Button_LT_down : PAD_Button_LT_up, messages);
        left_trigger_held_ = press;
        break;
    case KEY_I:
        postPadMessage(press ? PAD_Button_RT_down : PAD_Button_RT_up, messages);
        right_trigger_held_ = press;
        break;
    // Escape stands for Back and F1 for Start, the same button on press and on release.
    case KEY_ESCAPE:
        postPadMessage(press ? PAD_Button_Back_down : PAD_Button_Back_up, messages);
        button_back_ = press;
        break;
    case KEY_F1:
        postPadMessage(press ? PAD_Button_Start_down : PAD_Button_Start_up, messages);
        button_start_ = press;
        break;
    case KEY_UP:
        if (press) postPadMessage(PAD_Left_Stick_Up, messages);
        break;
    case KEY_DOWN:
        if (press) postPadMessage(PAD_Left_Stick_Down, messages);
        break;
    case KEY_LEFT:
        if (press) postPadMessage(PAD_Left_Stick_Left, messages);
        break;
    case KEY_RIGHT:
        if (press) postPadMessage(PAD_Left_Stick_Right, messages);
        break;
    default: break;
    }
}
