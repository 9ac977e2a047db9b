// The game-pad side of the input device: up to four XInput pads as pad events
// (buttons, D-pad, axes), pad queries, plug-in detection every few seconds and
// timed vibrations with waveforms and fading.
#pragma once

#include <xinput.h>

#include "Input/AbstractInput.h"

class InputXBox : public AbstractInput {
public:
    static constexpr int kPads = 4;
    static constexpr double kConnectionCheckSeconds = 5.0;
    static constexpr float kStickDeadZone = 3276.7f;  // 10 % of full deflection
    static constexpr int kTriggerDeadZone = 49;       // both triggers at or below count as released

    InputXBox();
    ~InputXBox() override;
    InputXBox(const InputXBox&) = delete;
    InputXBox& operator=(const InputXBox&) = delete;

    bool pollEvent(InputEvent* event) override;
    int getRelativeMouseState(int*, int*, int*) override { return 0; }
    int getMouseState(int*, int*) override { return 0; }
    int16_t getAxis(int pad, int axis) override;
    uint8_t getHat(int pad, int hat) override;
    bool addPad() override { return false; }
    bool checkPadConnected(int pad) override;
    int getNumConnectedPads() override { return connectedPads_; }
    void updateVibration(double time) override;
    bool isConnectionCheckDue(double time) override;
    bool playVibration(int pad, VibrationRequest request, double now) override;
    bool setVibration(int pad, int mode, unsigned speeds) override;
    bool stopVibration(int pad) override;
    bool isVibrating(int pad) override;
    bool isKeyDown(int) override { return false; }
    bool isPadConnected(int pad) override;
    bool initialize(HWND) override { return false; }
    bool usesInputType(int pad, uint8_t subType) override;

    // The motor speeds for a request at elapsed milliseconds; false when its
    // waveform is none the pad knows.
    static bool motorSpeeds(const VibrationRequest& request, int elapsedMs, WORD& left, WORD& right);

private:
    struct Pad {
        XINPUT_STATE state{};
        // Zero until a vibration is asked for: no waveform, nothing runs.
        VibrationRequest request{0, 0.0f, 0, 0, VIBRATION_NONE, false};
        double vibrationStart = 0.0;  // milliseconds
        bool connected = false;
        bool buttons[PAD_BUTTON_COUNT] = {};
        bool directions[PAD_DIR_COUNT] = {};
        DWORD lastPacket = 0;
    };

    bool buttonEvent(int pad, InputEvent* event);
    bool directionEvent(int pad, InputEvent* event);
    bool axisEvent(int pad, InputEvent* event);
    bool sendMotors(int pad, WORD left, WORD right);

    Pad pads_[kPads];
    // The axes last reported, one set for every pad: a pad's axis event is a
    // difference from whatever pad reported last.
    int16_t last_axes_[PAD_AXIS_COUNT] = {};
    int connectedPads_ = 0;
    double lastConnectionCheck_ = 0.0;
    bool connectionChecked_ = false;
};
