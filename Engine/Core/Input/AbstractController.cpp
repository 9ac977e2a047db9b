/*
 * Supplies the neutral behaviour of a pad without a source: update and input hooks report success,
 * event handlers ignore their input and vibration is refused. Derived controllers can override
 * these and share the state fields and postPadMessage.
 */
#include "Input/AbstractController.h"

// The fields other than id_ have no initialisers, so this call gives them their first values. A
// virtual call here would not reach an override anyway.
AbstractController::AbstractController() { AbstractController::reset(); }

AbstractController::~AbstractController() = default;

bool AbstractController::update(double, MessageEngine*) { return true; }

bool AbstractController::onInputEvent(MessageEngine*) { return true; }

void AbstractController::onMouseEvent(const InputEvent*) {}

void AbstractController::onJoystickEvent(const InputEvent*, MessageEngine*) {}

void AbstractController::onKeyEvent(const InputEvent*, MessageEngine*) {}

bool AbstractController::playVibration(VibrationRequest, double) { return false; }

bool AbstractController::setVibration(int, unsigned) { return false; }

void AbstractController::reset() {
    left_stick_x_ = left_stick_y_ = right_stick_x_ = right_stick_y_ = 0.0f;
    left_trigger_ = right_trigger_ = 0.0f;
    dpad_up_ = dpad_down_ = dpad_right_ = dpad_left_ = false;
    button_a_ = button_b_ = button_x_ = button_y_ = button_lb_ = button_rb_ = button_back_ = button_start_ = false;
    left_stick_press_ = right_stick_press_ = false;
    left_trigger_held_ = right_trigger_held_ = false;
    vibration_enabled_ = true;
    // Closes the channels too, so they must be enabled again before postPadMessage sends anything.
    pad1_channel_ = pad2_channel_ = any_channel_ = false;
    connected_ = false;
}

void AbstractController::resetDPad() { dpad_up_ = dpad_down_ = dpad_right_ = dpad_left_ = false; }

// With pad 1 and any open, two messages go out and the result is true.
bool AbstractController::postPadMessage(PadHappening happening, MessageEngine* messages) {
    if (pad1_channel_) postInputMessage(messages, makePadMessage(happening, PAD_CHANNEL_1, id_));
    if (pad2_channel_) postInputMessage(messages, makePadMessage(happening, PAD_CHANNEL_2, id_));
    if (any_channel_) postInputMessage(messages, makePadMessage(happening, PAD_CHANNEL_ANY, id_));
    return pad1_channel_ || pad2_channel_ || any_channel_;
}
