#include "Input/X360Controller.h"

#include <cmath>

#include "Input/InputDirectX9XBox.h"

X360Controller::X360Controller(InputDirectX9XBox* device, int pad) : device_(device) { id_ = pad; }

float X360Controller::applyDeadZone(float value) {
    float v = std::fabs(value) < kStickDeadZone ? 0.0f : value;
    if (v > 0.0f) {
        v -= kStickDeadZone;
    } else if (v < 0.0f) {
        v += kStickDeadZone;
    }
    return v * kStickRescale;
}

bool X360Controller::update(double time, MessageEngine* messages) {
    // Stick directions, on the state polled last frame.
    struct Direction {
        float value;
        bool positive;
        PadHappening happening;
    };
    const Direction directions[8] = {
        {left_stick_x_, false, PAD_Left_Stick_Left},   {left_stick_x_, true, PAD_Left_Stick_Right},
        {left_stick_y_, false, PAD_Left_Stick_Up},     {left_stick_y_, true, PAD_Left_Stick_Down},
        {right_stick_x_, false, PAD_Right_Stick_Left}, {right_stick_x_, true, PAD_Right_Stick_Right},
        {right_stick_y_, false, PAD_Right_Stick_Up},   {right_stick_y_, true, PAD_Right_Stick_Down},
    };
    for (int i = 0; i < 8; ++i) {
        const Direction& d = directions[i];
        Repeat& r = repeats_[i];
        const bool held = d.positive ? d.value > kDirectionThreshold : d.value < -kDirectionThreshold;
        if (!held) {
            r.count = 0;
            r.last = time;
            continue;
        }
        const double interval = kRepeatSeconds / (r.count / kRepeatAcceleration + 1);
        if (r.count == 0 || time - r.last > interval) {
            postPadMessage(d.happening, messages);
            ++r.count;
            r.last = time;
        }
    }
    // Triggers as buttons.
    if (left_trigger_ > kTriggerThreshold && !left_trigger_held_) {
        postPadMessage(PAD_Button_LT_down, messages);
        left_trigger_held_ = true;
    } else if (left_trigger_ <= kTriggerThreshold && left_trigger_held_) {
        postPadMessage(PAD_Button_LT_up, messages);
        left_trigger_held_ = false;
    }
    if (right_trigger_ > kTriggerThreshold && !right_trigger_held_) {
        postPadMessage(PAD_Button_RT_down, messages);
        right_trigger_held_ = true;
    } else if (right_trigger_ <= kTriggerThreshold && right_trigger_held_) {
        postPadMessage(PAD_Button_RT_up, messages);
        right_trigger_held_ = false;
    }
    pollPad();
    return true;
}

void X360Controller::releaseInputs() {
    left_stick_x_ = left_stick_y_ = right_stick_x_ = right_stick_y_ = 0.0f;
    left_trigger_ = right_trigger_ = 0.0f;
    dpad_up_ = dpad_down_ = dpad_right_ = dpad_left_ = false;
    button_a_ = button_b_ = button_x_ = button_y_ = button_lb_ = button_rb_ = button_back_ = button_start_ = false;
    left_stick_press_ = right_stick_press_ = false;
}

void X360Controller::pollPad() {
    if (!device_ || !device_->isPadConnected(id_)) {
        releaseInputs();
        return;
    }
    left_stick_x_ = applyDeadZone(device_->getAxis(id_, PAD_AXIS_LEFT_X) * kStickScale);
    left_stick_y_ = applyDeadZone(device_->getAxis(id_, PAD_AXIS_LEFT_Y) * kStickScale);
    right_stick_x_ = applyDeadZone(device_->getAxis(id_, PAD_AXIS_RIGHT_X) * kStickScale);
    right_stick_y_ = applyDeadZone(device_->getAxis(id_, PAD_AXIS_RIGHT_Y) * kStickScale);
    left_trigger_ = device_->getAxis(id_, PAD_AXIS_LEFT_TRIGGER) * kTriggerScale;
    right_trigger_ = device_->getAxis(id_, PAD_AXIS_RIGHT_TRIGGER) * kTriggerScale;
    const uint8_t hat = device_->getHat(id_, 0);
    dpad_up_ = (hat & PAD_HAT_UP) != 0;
    dpad_down_ = (hat & PAD_HAT_DOWN) != 0;
    dpad_right_ = (hat & PAD_HAT_RIGHT) != 0;
    dpad_left_ = (hat & PAD_HAT_LEFT) != 0;
}

bool X360Controller::refreshConnection() {
    connected_ = device_ && device_->checkPadConnected(id_);
    return true;
}

float X360Controller::getLeftTrigger() {
    return device_ ? device_->getAxis(id_, PAD_AXIS_LEFT_TRIGGER) * kTriggerScale : 0.0f;
}

float X360Controller::getRightTrigger() {
    return device_ ? device_->getAxis(id_, PAD_AXIS_RIGHT_TRIGGER) * kTriggerScale : 0.0f;
}

void X360Controller::onJoystickEvent(const InputEvent* event, MessageEngine* messages) {
    if (!event) return;
    if (event->type == INPUT_EVENT_PAD_HAT_DOWN || event->type == INPUT_EVENT_PAD_HAT_UP) {
        if (event->pad_hat.pad != id_ || event->pad_hat.direction >= PAD_DIR_COUNT) return;
        const bool press = event->type == INPUT_EVENT_PAD_HAT_DOWN;
        static const PadHappening kPress[PAD_DIR_COUNT] = {PAD_Hat_Up_down, PAD_Hat_Right_down, PAD_Hat_Down_down,
                                                           PAD_Hat_Left_down};
        static const PadHappening kRelease[PAD_DIR_COUNT] = {PAD_Hat_Up_up, PAD_Hat_Right_up, PAD_Hat_Down_up,
                                                             PAD_Hat_Left_up};
        bool* const flags[PAD_DIR_COUNT] = {&dpad_up_, &dpad_right_, &dpad_down_, &dpad_left_};
        const int d = event->pad_hat.direction;
        if (postPadMessage(press ? kPress[d] : kRelease[d], messages)) *flags[d] = press;
        return;
    }
    if (event->type == INPUT_EVENT_PAD_BUTTON_DOWN || event->type == INPUT_EVENT_PAD_BUTTON_UP) {
        if (event->pad_button.pad != id_ || event->pad_button.button >= PAD_BUTTON_COUNT) return;
        const bool press = event->type == INPUT_EVENT_PAD_BUTTON_DOWN;
        static const PadHappening kPress[PAD_BUTTON_COUNT] = {
            PAD_Button_A_down,         PAD_Button_B_down,         PAD_Button_X_down,    PAD_Button_Y_down,
            PAD_Button_LB_down,        PAD_Button_RB_down,        PAD_Button_Back_down, PAD_Button_Start_down,
            PAD_Left_Stick_Press_down, PAD_Right_Stick_Press_down};
        static const PadHappening kRelease[PAD_BUTTON_COUNT] = {
            PAD_Button_A_up,         PAD_Button_B_up,         PAD_Button_X_up,    PAD_Button_Y_up,
            PAD_Button_LB_up,        PAD_Button_RB_up,        PAD_Button_Back_up, PAD_Button_Start_up,
            PAD_Left_Stick_Press_up, PAD_Right_Stick_Press_up};
        bool* const flags[PAD_BUTTON_COUNT] = {&button_a_,         &button_b_,         &button_x_,    &button_y_,
                                               &button_lb_,        &button_rb_,        &button_back_, &button_start_,
                                               &left_stick_press_, &right_stick_press_};
        const int b = event->pad_button.button;
        if (postPadMessage(press ? kPress[b] : kRelease[b], messages)) *flags[b] = press;
    }
}

bool X360Controller::playVibration(VibrationRequest request, double time) {
    if (!vibration_enabled_ || !device_) return false;
    return device_->playVibration(id_, request, time);
}

bool X360Controller::setVibration(int mode, unsigned speeds) {
    return device_ && device_->setVibration(id_, mode, speeds);
}

bool X360Controller::stopVibration() { return device_ && device_->stopVibration(id_); }

bool X360Controller::isVibrating() { return device_ && device_->isVibrating(id_); }
