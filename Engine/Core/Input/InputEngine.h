// The engine's input service: owns the input device and the controllers, polls
// them once per frame (controllers, vibration, then every pending event as
// input messages and named actions), and answers direct queries of the mouse,
// the keys and the game and debug controllers. Main thread only.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "Input/InputEvent.h"

class AbstractController;
class InputDirectX9XBox;
class MessageEngine;

// Receives every input event of a poll.
class SDLEventHandler {
public:
    virtual void onInputEvent(const InputEvent* event) = 0;

protected:
    ~SDLEventHandler() = default;
};

class InputEngine {
public:
    static constexpr int kPadControllers = 4;

    InputEngine();
    virtual ~InputEngine();
    InputEngine(const InputEngine&) = delete;
    InputEngine& operator=(const InputEngine&) = delete;

    // Opens the devices on the window; the result of the device is not used. The window is the one whose focus
    // and cursor the engine answers for below.
    void Initialize(HWND window);
    // The frame's input step; time in seconds.
    void pollInputDevices(double time, MessageEngine* messages);

    // Shortcut keys and actions.
    bool map(const std::string& keyString, const std::string& action);
    void mapShortCutKey(std::string keyString, std::string action);
    void mapShortCutKeys();
    void mapVolumeShortCutKeys();
    void unmapShortCutKeys();
    void clearMap();
    void pushAction(const std::string& action);
    bool getAction(const std::string& action, bool consume);
    void clearQueue();
    void dump() {}
    void setKeyboardToActionEnabled(bool on) { keyboard_to_action_ = on; }
    // The name of a key code, or null when it has none.
    const char* keyName(int keyCode) const;
    // Held by the key events of the polls so far: the state key binds read.
    bool isKeyHeldByName(const std::string& name) const;
    const std::list<std::string>& getActions() const { return actions_; }

    // Controllers: an index outside the list answers the fallback controller.
    AbstractController* getController(unsigned long index);
    size_t getControllerCount() const { return controllers_.size(); }
    void setGameControllerId(int id);
    void setDebugControllerId(int id);
    void autoSetDebugController();
    AbstractController* getGameController();
    AbstractController* getDebugController();
    int getGameControllerId() const { return game_controller_id_; }
    int getDebugControllerId() const { return debug_controller_id_; }
    void setDPadStateReset(bool on) { dpad_reset_ = on; }
    int GetNumControllers();
    bool isOneInputDeviceConnected();

    // Keys and text.
    bool isKeyDown(int keyCode);
    // Queues a MsgKeyboardChar on the message engine installed.
    void externalWMCharEvent(char character, void* extra);
    // The message engine typed characters are posted to (none: they are dropped with a warning).
    void setMessageEngine(MessageEngine* messages) { messages_ = messages; }
    bool usesInputType(unsigned long pad, unsigned char subType);
    void addEventHandler(SDLEventHandler* handler) { handlers_.push_back(handler); }
    void removeEventHandler(SDLEventHandler* handler);

    // The mouse, asked of the device at the call.
    bool NativeMouseInterface_LeftButtonPressed();
    bool NativeMouseInterface_MiddleButtonPressed();
    bool NativeMouseInterface_RightButtonPressed();
    // True once after a press that was seen by an earlier call.
    bool NativeMouseInterface_LeftButtonReleased();
    bool NativeMouseInterface_RightButtonReleased();
    void NativeMouseInterface_CursorPosition(int& x, int& y);
    void NativeMouseInterface_RelativeCursorMovement(int& dx, int& dy);
    void NativeMouseInterface_RelativeWheelMovement(int& wheel);
    void HideMouseCursor() { mouse_hidden_ = true; }
    void ShowMouseCursor() { mouse_hidden_ = false; }
    bool IsMouseHidden() const { return mouse_hidden_; }
    void GrabMouseToWindow() {}
    void UngrabMouseFromWindow() {}

    // The window the engine was opened on: whether it has the keyboard focus (keys are read only then), whether
    // it is the foreground window (the mouse aims only then), and its cursor put back to the centre of its client
    // area (the centre answered in client pixels, as the cursor's position is read; false, the cursor left,
    // without a window).
    bool hasWindowFocus() const;
    bool isWindowInForeground() const;
    bool centreCursorInWindow(int& x, int& y);
    // The window's client size in pixels, which the cursor's position is measured in; false without a window.
    bool windowClientSize(int& width, int& height) const;
    // Moves the window by so much, keeping its size, without repainting: a drag of a window without a frame.
    void moveWindowBy(int dx, int dy);

    InputDirectX9XBox* getDevice() { return device_; }

protected:
    bool createMouseDevice() { return mouse_device_ = true; }
    void destroyMouseDevice() { mouse_device_ = false; }
    bool createJoystickDevice() { return false; }
    void destroyJoystickDevice() { joystick_device_ = false; }
    bool createKeyboardDevice() { return keyboard_device_ = true; }
    void destroyKeyboardDevice() { keyboard_device_ = false; }

private:
    void pressStep(int keyCode);
    void releaseStep(int keyCode);
    void holdStep();
    void handleEvent(const InputEvent& event, MessageEngine* messages);
    bool validController(int id) const { return id >= 0 && id < static_cast<int>(controllers_.size()); }
    int mouseButtons();

    InputDirectX9XBox* device_ = nullptr;
    HWND window_ = nullptr;
    std::vector<AbstractController*> controllers_;
    AbstractController* fallback_ = nullptr;
    // Where typed characters from the window go; the engine root installs its message engine.
    MessageEngine* messages_ = nullptr;
    bool mouse_hidden_ = false;
    bool mouse_device_ = true;
    bool joystick_device_ = false;
    bool keyboard_device_ = true;
    bool dpad_reset_ = false;
    bool left_release_latch_ = false;
    bool right_release_latch_ = false;
    std::list<std::string> actions_;
    std::map<std::string, std::string> press_table_;
    std::map<std::string, std::string> hold_table_;
    std::map<std::string, std::string> release_table_;
    std::map<std::string, bool> key_states_;
    std::map<int, const char*> key_names_;
    int game_controller_id_ = -1;
    int debug_controller_id_ = -1;
    std::vector<SDLEventHandler*> handlers_;
    bool keyboard_to_action_ = true;
};
