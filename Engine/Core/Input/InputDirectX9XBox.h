// The one input device of the engine: game pads through XInput (its InputXBox
// part) and keyboard and mouse through DirectInput (the InputDirectX9 it owns).
#pragma once

#include "Input/InputDirectX9.h"
#include "Input/InputXBox.h"

class InputDirectX9XBox : public InputXBox {
public:
    InputDirectX9XBox();
    ~InputDirectX9XBox() override;

    // Keyboard and mouse events first, then pad events.
    bool pollEvent(InputEvent* event) override;
    int getRelativeMouseState(int* dx, int* dy, int* wheel) override {
        return directInput_->getRelativeMouseState(dx, dy, wheel);
    }
    int getMouseState(int* x, int* y) override { return directInput_->getMouseState(x, y); }
    bool isKeyDown(int keyCode) override { return directInput_->isKeyDown(keyCode); }
    bool initialize(HWND window) override;

    InputDirectX9& directInput() { return *directInput_; }

private:
    InputDirectX9* directInput_;
};
