// The controller of one XInput pad: sticks (with a dead zone), triggers and
// D-pad copied from the pad each frame; stick directions that repeat faster
// the longer they are held, trigger presses, and button and D-pad events
// turned into pad messages; vibration passed to the pad.
#pragma once

#include "Input/AbstractController.h"

class InputDirectX9XBox;

class X360Controller : public AbstractController {
public:
    static constexpr float kStickDeadZone = 0.2f;
    static constexpr float kStickRescale = 1.25f;  // 1 / (1 - dead zone)
    static constexpr float kStickScale = 1.0f / 32768.0f;
    static constexpr float kTriggerScale = 1.0f / 255.0f;
    static constexpr float kDirectionThreshold = 0.9f;
    static constexpr float kTriggerThreshold = 0.9f;
    static constexpr double kRepeatSeconds = 0.25;
    static constexpr int kRepeatAcceleration = 5;  // the rate steps up every this many repeats

    X360Controller(InputDirectX9XBox* device, int pad);

    int getType() const override { return KIND_PAD; }
    bool update(double time, MessageEngine* messages) override;
    bool refreshConnection() override;
    float getLeftTrigger() override;
    float getRightTrigger() override;
    void onMouseEvent(const InputEvent*) override {}
    void onKeyEvent(const InputEvent*, MessageEngine*) override {}
    void onJoystickEvent(const InputEvent* event, MessageEngine* messages) override;
    bool playVibration(VibrationRequest request, double time) override;
    bool setVibration(int mode, unsigned speeds) override;
    bool stopVibration() override;
    bool isVibrating() override;

    // A raw stick value after the dead zone.
    static float applyDeadZone(float value);

private:
    struct Repeat {
        double last = 0.0;
        int count = 0;
    };
    void pollPad();
    // A pad that is gone holds nothing: every stick, trigger and button reads released.
    void releaseInputs();

    InputDirectX9XBox* device_;
    Repeat repeats_[8];
};
