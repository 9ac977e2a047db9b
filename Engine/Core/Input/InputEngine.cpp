/*
 * Gathers one frame of input per pollInputDevices call and passes it on as messages, as callbacks
 * to controllers and handlers, and as a queue of named actions. A device event goes to the
 * controllers and handlers first and then to handleEvent, which posts the message and, through
 * pressStep and releaseStep, updates the key states that the shortcut tables and name queries
 * share. The queue is emptied by the next poll, so getAction has to be called between polls.
 * Window and mouse helpers can be used outside that cycle.
 */
#include "Input/InputEngine.h"

#include <algorithm>

#include "Input/InputDirectX9XBox.h"
#include "Input/InputKeyNames.h"
#include "Input/InputMessages.h"
#include "Input/KeyboardController.h"
#include "Input/X360Controller.h"
#include "Kernel/Log.h"

namespace {
constexpr int kMouseLeftBit = 1, kMouseMiddleBit = 2, kMouseRightBit = 4;
}

// The order matters: key_states_ takes its names from key_names_, the controllers are built on
// device_, and mapShortCutKeys needs key_states_ filled because map refuses unknown names.
InputEngine::InputEngine() {
    for (size_t i = 0; i < kKeyNameCount; ++i) key_names_[kKeyNames[i].code] = kKeyNames[i].name;
    device_ = new InputDirectX9XBox();
    for (const auto& [code, name] : key_names_) key_states_[name] = false;
    for (int pad = 0; pad < kPadControllers; ++pad) controllers_.push_back(new X360Controller(device_, pad));
    // The keyboard controller follows the pads, so its index equals kPadControllers.
    controllers_.push_back(new KeyboardController(device_, static_cast<int>(controllers_.size())));
    for (AbstractController* controller : controllers_) controller->setAnyPadMessagesEnabled(true);
    // -1 means that no controller has been chosen for the role.
    game_controller_id_ = -1;
    debug_controller_id_ = -1;
    fallback_ = new AbstractController();
    mapShortCutKeys();
}

// The controllers were built with the device pointer, so they are deleted before the device.
// Registered handlers are not owned and are left alone.
InputEngine::~InputEngine() {
    mouse_device_ = joystick_device_ = keyboard_device_ = false;
    for (AbstractController* controller : controllers_) delete controller;
    controllers_.clear();
    delete device_;
    device_ = nullptr;
    delete fallback_;
    fallback_ = nullptr;
}

void InputEngine::Initialize(HWND window) {
    window_ = window;
    if (device_) device_->initialize(window);
}

// GetFocus sees only windows of the calling thread's message queue, so this has to be asked on the
// window's thread; the foreground test below works from any thread.
bool InputEngine::hasWindowFocus() const { return window_ && GetFocus() == window_; }

bool InputEngine::isWindowInForeground() const { return window_ && GetForegroundWindow() == window_; }

// SetCursorPos wants screen coordinates, while x and y are answered in client coordinates: a 1280
// by 720 client area gives 640 and 360 wherever the window stands. On false, x and y are left
// untouched.
bool InputEngine::centreCursorInWindow(int& x, int& y) {
    int width = 0, height = 0;
    if (!windowClientSize(width, height)) return false;
    POINT centre{width / 2, height / 2};
    POINT screen = centre;
    if (!ClientToScreen(window_, &screen)) return false;
    SetCursorPos(screen.x, screen.y);
    x = centre.x;
    y = centre.y;
    return true;
}

bool InputEngine::windowClientSize(int& width, int& height) const {
    RECT rect{};
    if (!window_ || !GetClientRect(window_, &rect)) return false;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return true;
}

// Moves the outer rectangle and keeps its size. The final FALSE asks for no repaint.
void InputEngine::moveWindowBy(int dx, int dy) {
    RECT rect{};
    if (!window_ || !GetWindowRect(window_, &rect)) return;
    MoveWindow(window_, rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

void InputEngine::pollInputDevices(double time, MessageEngine* messages) {
    // The platform layer's scripted input, if any, moves on by one frame per poll.
    platform::input::nextFrame();
    // Connections are refreshed before the updates below, so these already work with the current
    // set of pads.
    if (device_ && device_->isConnectionCheckDue(time)) {
        for (AbstractController* controller : controllers_) controller->refreshConnection();
    }
    for (AbstractController* controller : controllers_) controller->update(time, messages);
    if (device_) device_->updateVibration(time);
    // Actions last for one poll: whatever was queued before this point and not consumed is dropped
    // here, including entries from pushAction.
    actions_.clear();
    if (dpad_reset_) {
        for (AbstractController* controller : controllers_) controller->resetDPad();
    }
    InputEvent event{};
    while (device_ && device_->pollEvent(&event)) {
        for (AbstractController* controller : controllers_) controller->onInputEvent(messages);
        for (SDLEventHandler* handler : handlers_) handler->onInputEvent(&event);
        handleEvent(event, messages);
        // Cleared so that the next event starts without fields of this one.
        event = InputEvent{};
    }
    // Runs after the event loop, so a key pressed in this poll already counts as held, while one
    // pressed and released within it does not.
    holdStep();
}

void InputEngine::handleEvent(const InputEvent& event, MessageEngine* messages) {
    switch (event.type) {
    case INPUT_EVENT_KEY_DOWN:
    case INPUT_EVENT_KEY_UP: {
        const bool press = event.type == INPUT_EVENT_KEY_DOWN;
        if (press) {
            // The state changes before the controllers and the message are served, so they find
            // the key already held or released.
            pressStep(event.key.key.key_code);
        } else {
            releaseStep(event.key.key.key_code);
        }
        for (AbstractController* controller : controllers_) controller->onKeyEvent(&event, messages);
        const uint32_t character = event.key.key.character;
        if (press) {
            postInputMessage(messages, new MsgKeyboardDown(event.key.key.key_code, character));
        } else {
            postInputMessage(messages, new MsgKeyboardUp(event.key.key.key_code, character));
        }
        break;
    }
    case INPUT_EVENT_MOUSE_MOVE:
        postInputMessage(messages, new MsgMouseMove(event.motion.x, event.motion.y, event.motion.rel_x,
                                                    event.motion.rel_y, event.motion.buttons));
        for (AbstractController* controller : controllers_) controller->onMouseEvent(&event);
        break;
    case INPUT_EVENT_MOUSE_DOWN:
    case INPUT_EVENT_MOUSE_UP: {
        const bool press = event.type == INPUT_EVENT_MOUSE_DOWN;
        if (press) {
            postInputMessage(messages, new MsgMouseDown(event.button.x, event.button.y, event.button.button));
        } else {
            postInputMessage(messages, new MsgMouseUp(event.button.x, event.button.y, event.button.button));
        }
        for (AbstractController* controller : controllers_) controller->onMouseEvent(&event);
        if (press) {
            // Mouse buttons 1 to 3 pass through the same code space as keys. The lowest code in
            // the DirectInput key table is 8, so the two do not collide.
            pressStep(event.button.button);
        } else {
            releaseStep(event.button.button);
        }
        break;
    }
    case INPUT_EVENT_PAD_AXIS:
    case INPUT_EVENT_PAD_HAT_UP:
    case INPUT_EVENT_PAD_HAT_DOWN:
        for (AbstractController* controller : controllers_) controller->onJoystickEvent(&event, messages);
        break;
    case INPUT_EVENT_PAD_BUTTON_DOWN:
    case INPUT_EVENT_PAD_BUTTON_UP:
        for (AbstractController* controller : controllers_) controller->onJoystickEvent(&event, messages);
        // Only the game controller's buttons drive shortcuts; buttons of other pads still reach
        // the controllers above.
        if (event.pad_button.pad == game_controller_id_) {
            const int code = KEY_PAD_BUTTON_BASE + event.pad_button.button;
            if (event.type == INPUT_EVENT_PAD_BUTTON_DOWN) {
                pressStep(code);
            } else {
                releaseStep(code);
            }
        }
        break;
    default: break;
    }
}

// Splits at the first dot: "key:l.press" gives the name "key:l" and the kind "press". The answer
// tells only whether the name is known; another kind, or no dot, binds nothing and still answers
// true. Binding the same name and kind again replaces the action.
bool InputEngine::map(const std::string& keyString, const std::string& action) {
    const size_t dot = keyString.find('.');
    const std::string name = dot == std::string::npos ? keyString : keyString.substr(0, dot);
    const std::string kind = dot == std::string::npos ? keyString : keyString.substr(dot + 1);
    // The key states hold exactly the names of the key-name table.
    if (key_states_.find(name) == key_states_.end()) return false;
    if (kind == "press") {
        press_table_[name] = action;
    } else if (kind == "release") {
        release_table_[name] = action;
    } else if (kind == "hold") {
        hold_table_[name] = action;
    }
    return true;
}

void InputEngine::mapShortCutKey(std::string keyString, std::string action) { map(keyString, action); }

void InputEngine::mapShortCutKeys() {
    // Defaults are filled in only while there is no press binding; release and hold bindings do
    // not count for this test.
    if (!press_table_.empty()) return;
    for (size_t i = 0; i < kDefaultShortcutCount; ++i) map(kDefaultShortcuts[i].keyString, kDefaultShortcuts[i].action);
}

void InputEngine::mapVolumeShortCutKeys() {
    map("key:l.press", "VolumeUp");
    map("key:k.press", "VolumeDown");
    map("key:m.press", "MuteGame");
}

void InputEngine::unmapShortCutKeys() { clearMap(); }

// Drops the bindings only; key states and actions already queued remain.
void InputEngine::clearMap() {
    release_table_.clear();
    hold_table_.clear();
    press_table_.clear();
}

void InputEngine::pushAction(const std::string& action) { actions_.push_back(action); }

// Consuming removes the first match only, so an action queued twice can be taken twice.
bool InputEngine::getAction(const std::string& action, bool consume) {
    auto it = std::find(actions_.begin(), actions_.end(), action);
    if (it == actions_.end()) return false;
    if (consume) actions_.erase(it);
    return true;
}

void InputEngine::clearQueue() { actions_.clear(); }

const char* InputEngine::keyName(int keyCode) const {
    auto it = key_names_.find(keyCode);
    return it == key_names_.end() ? nullptr : it->second;
}

// Reads the state built from events, which covers mouse and pad buttons as well as keys, whereas
// isKeyDown asks the device. Unknown names answer false.
bool InputEngine::isKeyHeldByName(const std::string& name) const {
    auto it = key_states_.find(name);
    return it != key_states_.end() && it->second;
}

void InputEngine::pressStep(int keyCode) {
    const char* name = keyName(keyCode);
    // Codes without a name have neither state nor bindings.
    if (!name) return;
    key_states_[name] = true;
    auto it = press_table_.find(name);
    // The switch holds back only the action. The state above is kept up to date, so it is right
    // when actions are turned on again.
    if (it != press_table_.end() && keyboard_to_action_) actions_.push_back(it->second);
}

void InputEngine::releaseStep(int keyCode) {
    const char* name = keyName(keyCode);
    if (!name) return;
    key_states_[name] = false;
    auto it = release_table_.find(name);
    if (it != release_table_.end() && keyboard_to_action_) actions_.push_back(it->second);
}

// Queues an action per poll for as long as the key is held: ten polls with the key down give ten
// actions. The lookup adds no new names, because map accepts only those already in key_states_.
void InputEngine::holdStep() {
    for (const auto& [name, action] : hold_table_) {
        if (key_states_[name] && keyboard_to_action_) actions_.push_back(action);
    }
}

// An index out of range gives the fallback controller instead of null, so callers can use the
// result directly.
AbstractController* InputEngine::getController(unsigned long index) {
    return index < controllers_.size() ? controllers_[index] : fallback_;
}

// The previous holder goes back to any-pad messages and the new one changes to pad 1 messages. An
// invalid id is stored too, and getGameController then answers the fallback.
void InputEngine::setGameControllerId(int id) {
    if (id == game_controller_id_) return;
    if (validController(game_controller_id_)) {
        controllers_[game_controller_id_]->setPad1MessagesEnabled(false);
        controllers_[game_controller_id_]->setAnyPadMessagesEnabled(true);
    }
    game_controller_id_ = id;
    if (validController(id)) {
        controllers_[id]->setPad1MessagesEnabled(true);
        controllers_[id]->setAnyPadMessagesEnabled(false);
    }
}

void InputEngine::setDebugControllerId(int id) {
    if (id == debug_controller_id_) return;
    if (validController(debug_controller_id_)) {
        controllers_[debug_controller_id_]->setPad2MessagesEnabled(false);
        controllers_[debug_controller_id_]->setAnyPadMessagesEnabled(true);
    }
    debug_controller_id_ = id;
    if (validController(id)) {
        controllers_[id]->setPad2MessagesEnabled(true);
        controllers_[id]->setAnyPadMessagesEnabled(false);
    }
}

void InputEngine::autoSetDebugController() {
    if (debug_controller_id_ != -1) {
        if (validController(debug_controller_id_)) {
            controllers_[debug_controller_id_]->setPad2MessagesEnabled(false);
            controllers_[debug_controller_id_]->setAnyPadMessagesEnabled(true);
        }
        // Reset first, so the role stays empty if no other connected controller is found.
        debug_controller_id_ = -1;
    }
    // The loop does not stop at the first match, so the highest index wins: with game controller 0
    // and controllers 1 and 3 connected, 1 is set first and then replaced by 3.
    for (int i = 0; i < static_cast<int>(controllers_.size()); ++i) {
        if (i != game_controller_id_ && controllers_[i]->isConnected()) setDebugControllerId(i);
    }
}

AbstractController* InputEngine::getGameController() {
    return validController(game_controller_id_) ? controllers_[game_controller_id_] : fallback_;
}

AbstractController* InputEngine::getDebugController() {
    return validController(debug_controller_id_) ? controllers_[debug_controller_id_] : fallback_;
}

// Counts pads only; the keyboard controller is not included.
int InputEngine::GetNumControllers() { return device_ ? device_->getNumConnectedPads() : 0; }

bool InputEngine::isOneInputDeviceConnected() { return device_ && device_->getNumConnectedPads() != 0; }

bool InputEngine::isKeyDown(int keyCode) { return device_ && device_->isKeyDown(keyCode); }

void InputEngine::externalWMCharEvent(char character, void* extra) {
    // This is called from outside the poll and gets no message engine, so it uses the stored one.
    MessageEngine* messages = messages_;
    if (!messages) {
        LOG_WARNING(Log::NO_NAME, "a typed character arrived without a message engine and is dropped");
        return;
    }
    // The window message's parameter is 32 bits wide on the system's own platform.
    postInputMessage(messages,
                     new MsgKeyboardChar(character, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(extra))));
}

bool InputEngine::usesInputType(unsigned long pad, unsigned char subType) {
    return device_ && device_->usesInputType(static_cast<int>(pad), subType);
}

// The poll loop walks this list while calling the handlers, so a handler must not remove itself
// from within its callback.
void InputEngine::removeEventHandler(SDLEventHandler* handler) {
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

// Passing null for the outputs reads the buttons without moving the base from which cursor
// movement is measured.
int InputEngine::mouseButtons() { return device_ ? device_->getRelativeMouseState(nullptr, nullptr, nullptr) : 0; }

bool InputEngine::NativeMouseInterface_LeftButtonPressed() { return (mouseButtons() & kMouseLeftBit) != 0; }

bool InputEngine::NativeMouseInterface_MiddleButtonPressed() { return (mouseButtons() & kMouseMiddleBit) != 0; }

bool InputEngine::NativeMouseInterface_RightButtonPressed() { return (mouseButtons() & kMouseRightBit) != 0; }

// Answers true once, on the first call that finds the button up after a call that saw it down.
// Calls that see down, down, up, up answer false, false, true, false. A press and release that
// both fall between two calls go unnoticed.
bool InputEngine::NativeMouseInterface_LeftButtonReleased() {
    if (mouseButtons() & kMouseLeftBit) {
        left_release_latch_ = true;
        return false;
    }
    if (left_release_latch_) {
        left_release_latch_ = false;
        return true;
    }
    return false;
}

// Has a latch of its own, so asking about one button does not use up the release of the other.
bool InputEngine::NativeMouseInterface_RightButtonReleased() {
    if (mouseButtons() & kMouseRightBit) {
        right_release_latch_ = true;
        return false;
    }
    if (right_release_latch_) {
        right_release_latch_ = false;
        return true;
    }
    return false;
}

// Without a device x and y keep the caller's values, so they should be set beforehand.
void InputEngine::NativeMouseInterface_CursorPosition(int& x, int& y) {
    if (device_) device_->getMouseState(&x, &y);
}

void InputEngine::NativeMouseInterface_RelativeCursorMovement(int& dx, int& dy) {
    if (device_) device_->getRelativeMouseState(&dx, &dy, nullptr);
}

// Also restarts the cursor movement count, so read the movement first when both are wanted.
void InputEngine::NativeMouseInterface_RelativeWheelMovement(int& wheel) {
    if (device_) device_->getRelativeMouseState(nullptr, nullptr, &wheel);
}
