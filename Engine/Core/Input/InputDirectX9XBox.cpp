/*
 * Puts keyboard and mouse ahead of the pads: InputXBox is polled only when the DirectInput side
 * has no event to give.
 */
#include "Input/InputDirectX9XBox.h"

InputDirectX9XBox::InputDirectX9XBox() : directInput_(new InputDirectX9()) {}

InputDirectX9XBox::~InputDirectX9XBox() { delete directInput_; }

bool InputDirectX9XBox::pollEvent(InputEvent* event) {
    if (directInput_->pollEvent(event)) return true;
    return InputXBox::pollEvent(event);
}

bool InputDirectX9XBox::initialize(HWND window) {
    directInput_->initialize(window);
    return true;
}
