/*
 * Creates and deletes the DirectInputSource it owns and opens it with the module instance read
 * from the window.
 */
#include "Input/InputDirectX9.h"

InputDirectX9::InputDirectX9() : source_(new DirectInputSource()) {}

InputDirectX9::~InputDirectX9() { delete source_; }

bool InputDirectX9::initialize(HWND window) {
    if (!window) return false;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(GetWindowLongW(window, GWL_HINSTANCE)));
    source_->open(instance, window);
    return true;
}
