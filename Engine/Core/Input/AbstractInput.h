// The input device interface: one stream of input events plus direct queries
// of the mouse, the keys and the pads. Pad indices are 0 to 3.
#pragma once

#include <cstdint>

#include <windows.h>

#include "Input/InputEvent.h"

class AbstractInput {
public:
    virtual ~AbstractInput() = default;

    // Writes the next pending event; false when none is left for this poll.
    virtual bool pollEvent(InputEvent* event) = 0;
    // Cursor movement since the last call that asked for any output, and the
    // wheel; answers the button mask (bit 0 left, 1 middle, 2 right).
    virtual int getRelativeMouseState(int* dx, int* dy, int* wheel) = 0;
    // The cursor in client coordinates; answers the button mask.
    virtual int getMouseState(int* x, int* y) = 0;
    virtual int16_t getAxis(int pad, int axis) = 0;
    // Hat mask: up 1, right 2, down 4, left 8; the hat number is not used.
    virtual uint8_t getHat(int pad, int hat) = 0;
    virtual bool addPad() = 0;
    virtual bool checkPadConnected(int pad) = 0;
    virtual int getNumConnectedPads() = 0;
    // Time in seconds.
    virtual void updateVibration(double time) = 0;
    virtual bool isConnectionCheckDue(double time) = 0;
    virtual bool playVibration(int pad, VibrationRequest request, double now) = 0;
    // Low 16 bits left motor, high 16 bits right motor. True when the motors took it.
    virtual bool setVibration(int pad, int mode, unsigned speeds) = 0;
    virtual bool stopVibration(int pad) = 0;
    virtual bool isVibrating(int pad) = 0;
    virtual bool isKeyDown(int keyCode) = 0;
    virtual bool isPadConnected(int pad) = 0;
    virtual bool initialize(HWND window) = 0;
    virtual bool usesInputType(int pad, uint8_t subType) = 0;
};
