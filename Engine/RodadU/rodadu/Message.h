// Input messages and the listeners that turn them into widget behaviour.
#pragma once

#include <cstdint>

#include "rodadu/core/Geometry.h"

namespace Rodad {

class Window;

class Message {
public:
    explicit Message(int32_t type) : type_(type) {}
    virtual ~Message() = default;
    int32_t type() const { return type_; }

    enum Type {
        MOUSE_MOVED = 0,
        MOUSE_BUTTON = 1,
        MOUSE_ENTERED = 2,
        MOUSE_LEFT = 3,
        CHARACTER = 4,
        KEY_DOWN = 5,
        KEY_UP = 6,
        VALUE_SET = 9,
        SELECTED = 11,
        DESELECTED = 12,
    };

protected:
    int32_t type_;
};

class MouseMessage : public Message {
public:
    MouseMessage(int32_t type, const Core::Point& position) : Message(type), position_(position) {}
    const Core::Point& position() const { return position_; }

protected:
    Core::Point position_;
};

class MouseClickMessage : public MouseMessage {
public:
    enum Event { PRESSED = 0, RELEASED = 1, DOUBLE_CLICK = 2 };
    MouseClickMessage(int32_t type, const Core::Point& position, int32_t button, int32_t event)
        : MouseMessage(type, position), button_(button), event_(event) {}
    int32_t button() const { return button_; }
    int32_t event() const { return event_; }

protected:
    int32_t button_;
    int32_t event_;
};

class KeyMessage : public Message {
public:
    KeyMessage(int32_t type, uint8_t character, uint16_t keyCode)
        : Message(type), character_(character), keyCode_(keyCode) {}
    uint8_t character() const { return character_; }
    uint16_t keyCode() const { return keyCode_; }

protected:
    uint8_t character_;
    uint16_t keyCode_;
};

class MessageListener {
public:
    virtual ~MessageListener() = default;
    virtual bool processMessage(const Message& message, Window& window) = 0;
    // True when a pointer move outside the window, after one outside it, only
    // moves the listener's last position: the window may then hand it the
    // position later instead of the message now.
    virtual bool ignoresMovesOutside() const { return false; }
    virtual void observeMove(const Core::Point&) {}
};

// Tracks the pointer per listener, makes enter and leave messages and keeps
// to the capture rule: while a window holds the capture, it alone gets
// moves, clicks and enters.
class MouseListener : public MessageListener {
public:
    MouseListener() : lastPosition_(-1000000.0f, -1000000.0f) {}
    bool processMessage(const Message& message, Window& window) override;
    virtual bool onMouseClick(const MouseClickMessage&) { return false; }
    virtual bool onMouseEnter(const MouseMessage&) { return false; }
    virtual bool onMouseLeave(const MouseMessage&) { return false; }
    virtual bool onMouseMove(const MouseMessage&) { return false; }
    const Core::Point& lastPosition() const { return lastPosition_; }
    bool ignoresMovesOutside() const override { return true; }
    void observeMove(const Core::Point& position) override { lastPosition_ = position; }

private:
    Core::Point lastPosition_;
};

// Acts only in the active window and never consumes a key: later listeners
// and windows still see it.
class KeyListener : public MessageListener {
public:
    bool processMessage(const Message& message, Window& window) override;
    bool ignoresMovesOutside() const override { return true; }
    virtual bool onCharacter(uint8_t) { return false; }
    virtual bool onKeyDown(uint16_t) { return false; }
    virtual bool onKeyUp(uint16_t) { return false; }
};

}  // namespace Rodad
