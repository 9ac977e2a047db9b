// The keyboard as a pad: held keys steer the sticks and ramp the triggers, and
// a few keys act as pad buttons with their pad messages.
#pragma once

#include "Input/AbstractController.h"

class InputDirectX9XBox;

class KeyboardController : public AbstractController {
public:
    static constexpr float kTriggerRampPerUpdate = 1.0f / 150.0f;

    KeyboardController(InputDirectX9XBox* device, int id);

    int getType() const override { return KIND_KEYBOARD; }
    bool update(double time, MessageEngine* messages) override;
    bool refreshConnection() override;
    void onMouseEvent(const InputEvent*) override {}
    void onKeyEvent(const InputEvent* event, MessageEngine* messages) override;
    bool setVibration(int, unsigned) override { return true; }
    bool stopVibration() override { return true; }
    bool isVibrating() override { return true; }

private:
    bool held(int keyCode) const;

    InputDirectX9XBox* device_;
};
