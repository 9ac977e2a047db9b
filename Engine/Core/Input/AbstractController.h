// One input source seen as a uniform pad: sticks, triggers, D-pad, buttons and
// a connection flag, read by game code every frame, plus the pad messages the
// source posts on its open channels. Used on its own it has no source.
#pragma once

#include "Input/InputEvent.h"
#include "Input/InputMessages.h"

class MessageEngine;

class AbstractController {
public:
    enum Kind { KIND_KEYBOARD = 0, KIND_PAD = 2, KIND_NONE = 4 };

    AbstractController();
    virtual ~AbstractController();

    virtual int getId() const { return id_; }
    virtual int getType() const { return KIND_NONE; }
    // Once per frame; time in seconds (the frame's high-resolution time).
    virtual bool update(double time, MessageEngine* messages);
    virtual bool onInputEvent(MessageEngine* messages);
    virtual bool refreshConnection() { return false; }
    virtual float getLeftTrigger() { return left_trigger_; }
    virtual float getRightTrigger() { return right_trigger_; }
    virtual void onMouseEvent(const InputEvent* event);
    virtual void onJoystickEvent(const InputEvent* event, MessageEngine* messages);
    virtual void onKeyEvent(const InputEvent* event, MessageEngine* messages);
    virtual bool playVibration(VibrationRequest request, double time);
    // Left motor in the low 16 bits, right motor in the high 16 bits.
    virtual bool setVibration(int mode, unsigned speeds);
    virtual bool stopVibration() { return false; }
    virtual bool isVibrating() { return false; }
    // Every field but the id back to its constructed value.
    virtual void reset();
    virtual void resetDPad();
    virtual void setPad1MessagesEnabled(bool on) { pad1_channel_ = on; }
    virtual void setPad2MessagesEnabled(bool on) { pad2_channel_ = on; }
    virtual void setAnyPadMessagesEnabled(bool on) { any_channel_ = on; }

    float getLeftStickX() const { return left_stick_x_; }
    float getLeftStickY() const { return left_stick_y_; }
    float getRightStickX() const { return right_stick_x_; }
    float getRightStickY() const { return right_stick_y_; }
    bool getDPadUp() const { return dpad_up_; }
    bool getDPadDown() const { return dpad_down_; }
    bool getDPadRight() const { return dpad_right_; }
    bool getDPadLeft() const { return dpad_left_; }
    bool getButtonA() const { return button_a_; }
    bool getButtonB() const { return button_b_; }
    bool getButtonX() const { return button_x_; }
    bool getButtonY() const { return button_y_; }
    bool getButtonLB() const { return button_lb_; }
    bool getButtonRB() const { return button_rb_; }
    bool getButtonBack() const { return button_back_; }
    bool getButtonStart() const { return button_start_; }
    bool getLeftStickPress() const { return left_stick_press_; }
    bool getRightStickPress() const { return right_stick_press_; }
    bool isLeftTriggerHeld() const { return left_trigger_held_; }
    bool isRightTriggerHeld() const { return right_trigger_held_; }
    bool isConnected() const { return connected_; }
    bool isVibrationEnabled() const { return vibration_enabled_; }
    void setVibrationEnabled(bool on) { vibration_enabled_ = on; }
    bool isPad1MessagesEnabled() const { return pad1_channel_; }
    bool isPad2MessagesEnabled() const { return pad2_channel_; }
    bool isAnyPadMessagesEnabled() const { return any_channel_; }

protected:
    // Posts the happening on every open channel; false when none is open.
    bool postPadMessage(PadHappening happening, MessageEngine* messages);

    float left_stick_x_, left_stick_y_, right_stick_x_, right_stick_y_;
    float left_trigger_, right_trigger_;
    bool dpad_up_, dpad_down_, dpad_right_, dpad_left_;
    bool button_a_, button_b_, button_x_, button_y_, button_lb_, button_rb_, button_back_, button_start_;
    bool left_stick_press_, right_stick_press_;
    int id_ = 0;
    bool left_trigger_held_, right_trigger_held_;
    bool vibration_enabled_;
    bool pad1_channel_, pad2_channel_, any_channel_;
    bool connected_;
};
