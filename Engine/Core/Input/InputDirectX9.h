// Keyboard and mouse through DirectInput 8 (its DirectInputSource). Used only
// inside InputDirectX9XBox; its pad operations answer neutral values.
#pragma once

#include "Input/AbstractInput.h"
#include "Input/DirectInputSource.h"

// Forwards the keyboard and mouse calls to its source. The pad calls do nothing and answer 0 or
// false, since the owning class takes pads from its XInput part.
class InputDirectX9 : public AbstractInput {
public:
    InputDirectX9();
    ~InputDirectX9() override;
    // Copying is ruled out because two objects would delete the same source_.
    InputDirectX9(const InputDirectX9&) = delete;
    InputDirectX9& operator=(const InputDirectX9&) = delete;

    // Before initialize the source has no devices, so this answers false.
    bool pollEvent(InputEvent* event) override { return source_->pollEvent(event); }
    int getRelativeMouseState(int* dx, int* dy, int* wheel) override {
        return source_->getRelativeMouseState(dx, dy, wheel);
    }
    int getMouseState(int* x, int* y) override { return source_->getMouseState(x, y); }
    int16_t getAxis(int, int) override { return 0; }
    uint8_t getHat(int, int) override { return 0; }
    bool addPad() override { return false; }
    bool checkPadConnected(int) override { return false; }
    // Nothing in the class changes padCount_, so the answer stays 0.
    int getNumConnectedPads() override { return padCount_; }
    void updateVibration(double) override {}
    bool isConnectionCheckDue(double) override { return false; }
    bool playVibration(int, VibrationRequest, double) override { return false; }
    bool setVibration(int, int, unsigned) override { return false; }
    bool stopVibration(int) override { return false; }
    bool isVibrating(int) override { return false; }
    bool isKeyDown(int keyCode) override { return source_->isKeyDown(keyCode); }
    bool isPadConnected(int) override { return false; }
    // False without a window; otherwise true even when a device failed (logged).
    bool initialize(HWND window) override;
    bool usesInputType(int, uint8_t) override { return false; }

    // The reference is valid only while this object lives.
    DirectInputSource& source() { return *source_; }

private:
    // Set in the constructor and kept until the destructor, which is why the forwarding methods do
    // not test it for null.
    DirectInputSource* source_;
    int32_t padCount_ = 0;
};
