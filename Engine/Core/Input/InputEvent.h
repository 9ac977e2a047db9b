// The input event record (laid out as a union of variants that all begin with
// the event type) and the timed vibration request. Keyboard key codes are the
// engine's own key codes (see InputKeyNames.h).
#pragma once

#include <cstdint>

enum InputEventType : uint8_t {
    INPUT_EVENT_NONE = 0,
    INPUT_EVENT_KEY_DOWN = 2,
    INPUT_EVENT_KEY_UP = 3,
    INPUT_EVENT_MOUSE_MOVE = 4,
    INPUT_EVENT_MOUSE_DOWN = 5,
    INPUT_EVENT_MOUSE_UP = 6,
    INPUT_EVENT_PAD_AXIS = 7,
    INPUT_EVENT_PAD_HAT_UP = 8,
    INPUT_EVENT_PAD_HAT_DOWN = 9,
    INPUT_EVENT_PAD_BUTTON_DOWN = 10,
    INPUT_EVENT_PAD_BUTTON_UP = 11,
};

struct InputKeyRecord {
    uint8_t scancode;
    int32_t key_code;
    uint32_t modifiers;
    uint16_t character;
};

struct InputKeyEvent {
    uint8_t type;
    uint8_t device;
    uint8_t state;
    InputKeyRecord key;
};

struct InputMouseMotionEvent {
    uint8_t type;
    uint8_t device;
    uint8_t buttons;
    uint16_t x;
    uint16_t y;
    int16_t rel_x;
    int16_t rel_y;
};

struct InputMouseButtonEvent {
    uint8_t type;
    uint8_t device;
    uint8_t button;
    uint8_t state;
    uint16_t x;
    uint16_t y;
};

struct InputPadAxisEvent {
    uint8_t type;
    uint8_t pad;
    uint8_t axis;
    int16_t value;
};

struct InputPadHatEvent {
    uint8_t type;
    uint8_t pad;
    uint8_t hat;
    uint8_t direction;
};

struct InputPadButtonEvent {
    uint8_t type;
    uint8_t pad;
    uint8_t button;
    uint8_t state;
};

union InputEvent {
    uint8_t type;
    InputKeyEvent key;
    InputMouseMotionEvent motion;
    InputMouseButtonEvent button;
    InputPadAxisEvent pad_axis;
    InputPadHatEvent pad_hat;
    InputPadButtonEvent pad_button;
};

// Pad axes as the events and getAxis number them.
enum PadAxis {
    PAD_AXIS_LEFT_X = 0,
    PAD_AXIS_LEFT_Y = 1,
    PAD_AXIS_LEFT_TRIGGER = 2,
    PAD_AXIS_RIGHT_Y = 3,
    PAD_AXIS_RIGHT_X = 4,
    PAD_AXIS_RIGHT_TRIGGER = 5,
    PAD_AXIS_COUNT = 6,
};

// D-pad directions of hat events; getHat answers them as the bits 1, 2, 4, 8.
enum PadDirection { PAD_DIR_UP = 0, PAD_DIR_RIGHT = 1, PAD_DIR_DOWN = 2, PAD_DIR_LEFT = 3, PAD_DIR_COUNT = 4 };
enum PadHatBit : uint8_t { PAD_HAT_UP = 1, PAD_HAT_RIGHT = 2, PAD_HAT_DOWN = 4, PAD_HAT_LEFT = 8 };

// Pad buttons by index.
enum PadButton {
    PAD_BUTTON_A = 0,
    PAD_BUTTON_B,
    PAD_BUTTON_X,
    PAD_BUTTON_Y,
    PAD_BUTTON_LB,
    PAD_BUTTON_RB,
    PAD_BUTTON_BACK,
    PAD_BUTTON_START,
    PAD_BUTTON_LEFT_STICK,
    PAD_BUTTON_RIGHT_STICK,
    PAD_BUTTON_COUNT,
};

enum VibrationWaveform {
    VIBRATION_NONE = 0,
    VIBRATION_CONSTANT = 1,
    VIBRATION_HALF_SINE = 2,
    VIBRATION_RAMP_DOWN = 3,
    VIBRATION_RAMP_DOWN_2 = 4,
    VIBRATION_SQUARE = 5,
};

enum VibrationMotorMode {
    VIBRATION_LEFT_MOTOR = 0,
    VIBRATION_RIGHT_MOTOR = 1,
    VIBRATION_LEFT_AND_INVERSE_RIGHT = 2,
    VIBRATION_BOTH_MOTORS = 3,
};

struct VibrationRequest {
    int32_t motor_mode = VIBRATION_LEFT_MOTOR;
    float strength = 1.0f;
    int32_t duration = 1000;  // milliseconds
    int32_t period = 100;     // milliseconds, one waveform cycle
    int32_t waveform = VIBRATION_SQUARE;
    bool fade_out = false;
};
