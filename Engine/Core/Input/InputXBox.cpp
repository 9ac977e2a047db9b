#include "Input/InputXBox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr WORD kButtonMasks[PAD_BUTTON_COUNT] = {XINPUT_GAMEPAD_A,
                                                 XINPUT_GAMEPAD_B,
                                                 XINPUT_GAMEPAD_X,
                                                 XINPUT_GAMEPAD_Y,
                                                 XINPUT_GAMEPAD_LEFT_SHOULDER,
                                                 XINPUT_GAMEPAD_RIGHT_SHOULDER,
                                                 XINPUT_GAMEPAD_BACK,
                                                 XINPUT_GAMEPAD_START,
                                                 XINPUT_GAMEPAD_LEFT_THUMB,
                                                 XINPUT_GAMEPAD_RIGHT_THUMB};
constexpr WORD kDirectionMasks[PAD_DIR_COUNT] = {XINPUT_GAMEPAD_DPAD_UP, XINPUT_GAMEPAD_DPAD_RIGHT,
                                                 XINPUT_GAMEPAD_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_LEFT};
constexpr float kFullSpeed = 65535.0f;
constexpr float kPi = 3.14159265358979f;

// Up is positive on the pad and negative for the engine; -32768 has no positive
// counterpart and becomes the largest value.
int16_t negated(int16_t value) { return value == -32768 ? int16_t(32767) : static_cast<int16_t>(-value); }

bool insideStickDeadZone(SHORT x, SHORT y) {
    return x > -InputXBox::kStickDeadZone && x < InputXBox::kStickDeadZone && y > -InputXBox::kStickDeadZone &&
           y < InputXBox::kStickDeadZone;
}
}  // namespace

InputXBox::InputXBox() = default;

InputXBox::~InputXBox() {
    for (int pad = 0; pad < kPads; ++pad) {
        if (!pads_[pad].connected) continue;
        stopVibration(pad);
        pads_[pad].request.duration = -1;
        pads_[pad].request.waveform = VIBRATION_NONE;
        sendMotors(pad, 0, 0);
    }
}

bool InputXBox::pollEvent(InputEvent* event) {
    for (int pad = 0; pad < kPads; ++pad) {
        Pad& p = pads_[pad];
        if (!p.connected) continue;
        XInputGetState(static_cast<DWORD>(pad), &p.state);
        if (p.state.dwPacketNumber == p.lastPacket) continue;
        p.lastPacket = p.state.dwPacketNumber;
        // One event per new packet: a further difference waits for the next packet.
        if (buttonEvent(pad, event) || directionEvent(pad, event) || axisEvent(pad, event)) return true;
    }
    return false;
}

bool InputXBox::buttonEvent(int pad, InputEvent* event) {
    Pad& p = pads_[pad];
    for (int b = 0; b < PAD_BUTTON_COUNT; ++b) {
        const bool pressed = (p.state.Gamepad.wButtons & kButtonMasks[b]) != 0;
        if (pressed == p.buttons[b]) continue;
        p.buttons[b] = pressed;
        event->pad_button.type = pressed ? INPUT_EVENT_PAD_BUTTON_DOWN : INPUT_EVENT_PAD_BUTTON_UP;
        event->pad_button.pad = static_cast<uint8_t>(pad);
        event->pad_button.button = static_cast<uint8_t>(b);
        return true;
    }
    return false;
}

bool InputXBox::directionEvent(int pad, InputEvent* event) {
    Pad& p = pads_[pad];
    for (int d = 0; d < PAD_DIR_COUNT; ++d) {
        const bool pressed = (p.state.Gamepad.wButtons & kDirectionMasks[d]) != 0;
        if (pressed == p.directions[d]) continue;
        p.directions[d] = pressed;
        event->pad_hat.type = pressed ? INPUT_EVENT_PAD_HAT_DOWN : INPUT_EVENT_PAD_HAT_UP;
        event->pad_hat.pad = static_cast<uint8_t>(pad);
        event->pad_hat.hat = 0;
        event->pad_hat.direction = static_cast<uint8_t>(d);
        return true;
    }
    return false;
}

bool InputXBox::axisEvent(int pad, InputEvent* event) {
    Pad& p = pads_[pad];
    const XINPUT_GAMEPAD& g = p.state.Gamepad;
    const bool leftDead = insideStickDeadZone(g.sThumbLX, g.sThumbLY);
    const bool rightDead = insideStickDeadZone(g.sThumbRX, g.sThumbRY);
    const bool triggersDead = g.bLeftTrigger <= kTriggerDeadZone && g.bRightTrigger <= kTriggerDeadZone;
    struct Axis {
        int axis;
        int16_t value;
        bool negate;
    };
    const Axis axes[] = {
        {PAD_AXIS_LEFT_X, leftDead ? int16_t(0) : g.sThumbLX, false},
        {PAD_AXIS_LEFT_Y, leftDead ? int16_t(0) : g.sThumbLY, true},
        {PAD_AXIS_RIGHT_X, rightDead ? int16_t(0) : g.sThumbRX, false},
        {PAD_AXIS_RIGHT_Y, rightDead ? int16_t(0) : g.sThumbRY, true},
        {PAD_AXIS_LEFT_TRIGGER, triggersDead ? int16_t(0) : int16_t(g.bLeftTrigger), false},
        {PAD_AXIS_RIGHT_TRIGGER, triggersDead ? int16_t(0) : int16_t(g.bRightTrigger), false},
    };
    for (const Axis& a : axes) {
        if (a.value == last_axes_[a.axis]) continue;
        last_axes_[a.axis] = a.value;
        event->pad_axis.type = INPUT_EVENT_PAD_AXIS;
        event->pad_axis.pad = static_cast<uint8_t>(pad);
        event->pad_axis.axis = static_cast<uint8_t>(a.axis);
        event->pad_axis.value = a.negate ? negated(a.value) : a.value;
        return true;
    }
    return false;
}

int16_t InputXBox::getAxis(int pad, int axis) {
    if (!isPadConnected(pad)) return 0;
    const XINPUT_GAMEPAD& g = pads_[pad].state.Gamepad;
    const bool triggersDead = g.bLeftTrigger <= kTriggerDeadZone && g.bRightTrigger <= kTriggerDeadZone;
    switch (axis) {
    case PAD_AXIS_LEFT_X: return g.sThumbLX;
    case PAD_AXIS_RIGHT_X: return g.sThumbRX;
    case PAD_AXIS_LEFT_Y: return negated(g.sThumbLY);
    case PAD_AXIS_RIGHT_Y: return negated(g.sThumbRY);
    case PAD_AXIS_LEFT_TRIGGER: return triggersDead ? int16_t(0) : int16_t(g.bLeftTrigger);
    case PAD_AXIS_RIGHT_TRIGGER: return triggersDead ? int16_t(0) : int16_t(g.bRightTrigger);
    default: return 0;
    }
}

uint8_t InputXBox::getHat(int pad, int) {
    if (!isPadConnected(pad)) return 0;
    const WORD buttons = pads_[pad].state.Gamepad.wButtons;
    uint8_t mask = 0;
    if (buttons & XINPUT_GAMEPAD_DPAD_UP) mask |= PAD_HAT_UP;
    if (buttons & XINPUT_GAMEPAD_DPAD_RIGHT) mask |= PAD_HAT_RIGHT;
    if (buttons & XINPUT_GAMEPAD_DPAD_DOWN) mask |= PAD_HAT_DOWN;
    if (buttons & XINPUT_GAMEPAD_DPAD_LEFT) mask |= PAD_HAT_LEFT;
    return mask;
}

bool InputXBox::isConnectionCheckDue(double time) {
    if (!connectionChecked_) {
        connectionChecked_ = true;
        return true;
    }
    if (lastConnectionCheck_ != 0.0 && time - lastConnectionCheck_ < kConnectionCheckSeconds) return false;
    lastConnectionCheck_ = time;
    for (Pad& p : pads_) p.connected = false;
    connectedPads_ = 0;
    return true;
}

bool InputXBox::checkPadConnected(int pad) {
    if (pad < 0 || pad >= kPads) return false;
    Pad& p = pads_[pad];
    if (p.connected) return true;
    if (XInputGetState(static_cast<DWORD>(pad), &p.state) != ERROR_DEVICE_NOT_CONNECTED) {
        p.connected = true;
        ++connectedPads_;
    }
    return p.connected;
}

bool InputXBox::isPadConnected(int pad) { return pad >= 0 && pad < kPads && pads_[pad].connected; }

bool InputXBox::playVibration(int pad, VibrationRequest request, double now) {
    if (!isPadConnected(pad) || !(request.strength > 0.0f)) return false;
    pads_[pad].request = request;
    pads_[pad].vibrationStart = now * 1000.0;
    return true;
}

void InputXBox::updateVibration(double time) {
    for (int pad = 0; pad < kPads; ++pad) {
        Pad& p = pads_[pad];
        if (!p.connected) continue;
        if (p.request.waveform == VIBRATION_NONE) {
            stopVibration(pad);
            continue;
        }
        const int elapsed = static_cast<int>(time * 1000.0 - p.vibrationStart);
        if (elapsed < p.request.duration) {
            WORD left = 0, right = 0;
            if (motorSpeeds(p.request, elapsed, left, right)) sendMotors(pad, left, right);
        } else {
            stopVibration(pad);
            p.request.duration = -1;
            p.request.waveform = VIBRATION_NONE;
        }
    }
}

bool InputXBox::motorSpeeds(const VibrationRequest& request, int elapsedMs, WORD& left, WORD& right) {
    const int period = request.period;
    float w = 1.0f;
    if (request.waveform < VIBRATION_CONSTANT || request.waveform > VIBRATION_SQUARE) return false;
    // A period of one millisecond or less has no shape to follow: the level stays constant.
    if (period > 1) {
        const int phase = ((elapsedMs % period) + period) % period;
        const float f = static_cast<float>(phase) / static_cast<float>(period);
        switch (request.waveform) {
        case VIBRATION_CONSTANT: w = 1.0f; break;
        case VIBRATION_HALF_SINE: w = std::sin(f * kPi); break;
        case VIBRATION_RAMP_DOWN: w = 1.0f - f; break;
        case VIBRATION_RAMP_DOWN_2: w = 1.0f - 2.0f * std::fabs(0.5f * f); break;
        case VIBRATION_SQUARE: w = static_cast<float>(std::min(1, phase / (period / 2))); break;
        default: break;
        }
    }
    float g = 1.0f;
    if (request.fade_out && request.duration > 0) {
        const float x = static_cast<float>(elapsedMs) / static_cast<float>(request.duration);
        g = 1.0f - (3.0f * x * x - 2.0f * x * x * x);
    }
    const float level = request.strength * w * g;
    const float limited = std::clamp(level * kFullSpeed, 0.0f, kFullSpeed);
    const WORD s = static_cast<WORD>(limited);
    switch (request.motor_mode) {
    case VIBRATION_LEFT_MOTOR: left = s, right = 0; break;
    case VIBRATION_RIGHT_MOTOR: left = 0, right = s; break;
    case VIBRATION_LEFT_AND_INVERSE_RIGHT: left = s, right = static_cast<WORD>(kFullSpeed - limited); break;
    case VIBRATION_BOTH_MOTORS: left = s, right = s; break;
    default: left = 0, right = 0; break;
    }
    return true;
}

bool InputXBox::sendMotors(int pad, WORD left, WORD right) {
    XINPUT_VIBRATION vibration{left, right};
    return XInputSetState(static_cast<DWORD>(pad), &vibration) == ERROR_SUCCESS;
}

bool InputXBox::setVibration(int pad, int mode, unsigned speeds) {
    if (!isPadConnected(pad)) return false;
    const WORD left = static_cast<WORD>(speeds & 0xFFFFu);
    const WORD right = static_cast<WORD>(speeds >> 16);
    pads_[pad].request.motor_mode = mode;
    pads_[pad].request.strength = static_cast<float>(left);
    if (mode == VIBRATION_RIGHT_MOTOR) return sendMotors(pad, left, left);
    return sendMotors(pad, left, right);
}

bool InputXBox::stopVibration(int pad) {
    if (pad < 0 || pad >= kPads) return false;
    return sendMotors(pad, 0, 0);
}

bool InputXBox::isVibrating(int pad) { return isPadConnected(pad) && pads_[pad].request.waveform != VIBRATION_NONE; }

bool InputXBox::usesInputType(int pad, uint8_t subType) {
    if (pad < 0 || pad >= kPads) return false;
    XINPUT_CAPABILITIES caps{};
    if (XInputGetCapabilities(static_cast<DWORD>(pad), XINPUT_FLAG_GAMEPAD, &caps) != ERROR_SUCCESS) return false;
    return caps.Type == XINPUT_DEVTYPE_GAMEPAD && caps.SubType != subType;
}
