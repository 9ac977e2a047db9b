// The engine's key codes and their text names, and the default shortcut keys.
// Key codes: keyboard keys by their classic key symbols (27 escape, 97..122 the
// letters, 273..276 the arrows, 282..296 F1..F15), mouse buttons 1 to 3, and
// the game controller's pad buttons 340 + button index.
#pragma once

#include <cstddef>
#include <string>

enum KeyCode : int {
    KEY_MOUSE_LEFT = 1,
    KEY_MOUSE_MIDDLE = 2,
    KEY_MOUSE_RIGHT = 3,
    KEY_BACKSPACE = 8,
    KEY_RETURN = 13,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_A = 97,
    KEY_D = 100,
    KEY_I = 105,
    KEY_S = 115,
    KEY_U = 117,
    KEY_W = 119,
    KEY_DELETE = 127,
    KEY_UP = 273,
    KEY_DOWN = 274,
    KEY_RIGHT = 275,
    KEY_LEFT = 276,
    KEY_F1 = 282,
    KEY_SHIFT_RIGHT = 303,
    KEY_SHIFT_LEFT = 304,
    KEY_CTRL_RIGHT = 305,
    KEY_ALT_RIGHT = 307,
    KEY_PAD_BUTTON_BASE = 340,
};

struct KeyName {
    int code;
    const char* name;
};
// Every named key, in ascending code order.
extern const KeyName kKeyNames[];
extern const size_t kKeyNameCount;

struct ShortcutBinding {
    const char* keyString;
    const char* action;
};
// The default shortcut keys, in the order they are installed.
extern const ShortcutBinding kDefaultShortcuts[];
extern const size_t kDefaultShortcutCount;

// True for a name of the key-name table ("key:up", "mouse:button_left").
bool isKeyName(const std::string& name);
// The key name of a Windows virtual-key code, as the controllers' configuration files once stored their keys;
// null for a code no named key answers. The generic Shift, Control and Alt codes name the left key.
const char* keyNameOfVirtualKey(int virtualKey);
// A key as a player reads it in a hint: the name without its device, upper case ("key:v" -> "V",
// "key:space" -> "SPACE"); empty for an empty name.
std::string keyLabel(const std::string& name);
