// The input engine as far as this build has it: no keyboard, mouse or pad
// devices are read yet (logged once), so no action ever fires.
#pragma once

#include <string>

#include <windows.h>

class MessageEngine;

class InputEngine {
public:
    InputEngine();
    virtual ~InputEngine();

    // False: no input devices can be opened in this build.
    bool Initialize(HWND window);
    // Posts the input messages of this frame (none without devices).
    void pollInputDevices(double currentTime, MessageEngine* messages);
    // True when the action fired this frame; consume takes it away.
    bool getAction(const std::string& action, bool consume);
    HWND getWindow() const { return window_; }
    unsigned int getPolls() const { return polls_; }

private:
    HWND window_ = nullptr;
    unsigned int polls_ = 0;
};
