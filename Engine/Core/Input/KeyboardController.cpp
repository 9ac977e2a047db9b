#include "Input/KeyboardController.h"

#include <algorithm>

#include "Input/InputDirectX9XBox.h"
#include "Input/InputKeyNames.h"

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
    // What a key posts on press and on release (kNone: nothing) and the button state it holds, if any.
    struct KeyBinding {
        int key;
        PadHappening down;
        PadHappening up;
        bool KeyboardController::*state;
    };
    static constexpr PadHappening kNone = PAD_HAPPENING_COUNT;
    static const KeyBinding kBindings[] = {
        {KEY_SPACE, PAD_Button_A_down, PAD_Button_A_up, &KeyboardController::button_a_},
        {KEY_RETURN, PAD_Button_X_down, PAD_Button_X_up, &KeyboardController::button_x_},
        {KEY_CTRL_RIGHT, kNone, kNone, &KeyboardController::button_x_},
        {KEY_ALT_RIGHT, kNone, kNone, &KeyboardController::button_y_},
        {KEY_BACKSPACE, PAD_Button_B_down, PAD_Button_B_up, &KeyboardController::button_b_},
        {KEY_SHIFT_LEFT, kNone, kNone, &KeyboardController::button_b_},
        {KEY_U, PAD_Button_LT_down, PAD_Button_LT_up, &KeyboardController::left_trigger_held_},
        {KEY_I, PAD_Button_RT_down, PAD_Button_RT_up, &KeyboardController::right_trigger_held_},
        // Escape stands for Back and F1 for Start, the same button on press and on release.
        {KEY_ESCAPE, PAD_Button_Back_down, PAD_Button_Back_up, &KeyboardController::button_back_},
        {KEY_F1, PAD_Button_Start_down, PAD_Button_Start_up, &KeyboardController::button_start_},
        // The arrows nudge the left stick on press only.
        {KEY_UP, PAD_Left_Stick_Up, kNone, nullptr},
        {KEY_DOWN, PAD_Left_Stick_Down, kNone, nullptr},
        {KEY_LEFT, PAD_Left_Stick_Left, kNone, nullptr},
        {KEY_RIGHT, PAD_Left_Stick_Right, kNone, nullptr},
    };
    const int code = static_cast<int>(event->key.key.key_code);
    for (const KeyBinding& binding : kBindings) {
        if (binding.key != code) continue;
        const PadHappening happening = press ? binding.down : binding.up;
        if (happening != kNone) postPadMessage(happening, messages);
        if (binding.state) this->*binding.state = press;
        return;
    }
}
