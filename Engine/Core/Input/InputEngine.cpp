#include "Core/Input/InputEngine.h"

#include "Core/Kernel/Log.h"

InputEngine::InputEngine() = default;

InputEngine::~InputEngine() = default;

bool InputEngine::Initialize(HWND window) {
    window_ = window;
    LOG_WARNING(Log::NO_NAME, "no input devices are read in this build: keyboard, mouse and pads are ignored");
    return false;
}

void InputEngine::pollInputDevices(double, MessageEngine*) { ++polls_; }

bool InputEngine::getAction(const std::string&, bool) { return false; }
