// A receiver of input events for parts that want them (the GUI toolkit's input
// handler): mouse events go to the mouse handler, key events to the key
// handler, each only while the handler is enabled.
#pragma once

#include "Input/InputEvent.h"

class AbstractInputHandler {
public:
    virtual ~AbstractInputHandler() = default;
    virtual void onMouseEvent(const InputEvent*) {}
    virtual void onOtherEvent(const InputEvent*) {}
    virtual void onKeyEvent(const InputEvent*) {}

    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    void enable() { enabled_ = true; }
    void disable() { enabled_ = false; }
    void dispatchMouseEvent(const InputEvent* event) {
        if (enabled_) onMouseEvent(event);
    }
    void dispatchOtherEvent(const InputEvent* event) {
        if (enabled_) onOtherEvent(event);
    }
    void dispatchKeyEvent(const InputEvent* event) {
        if (enabled_) onKeyEvent(event);
    }

private:
    bool enabled_ = false;
};
