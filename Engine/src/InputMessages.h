// Engine messages posted for keyboard keys and game-pad presses. The pad
// messages carry nothing: each class means its button was pressed, or its
// left-stick direction taken, on any pad.
#pragma once

#include <cstdint>

#include "Engine/GSMessage.h"

// Key codes of the input engine that the engine's own parts react to.
enum EngineKeyCode : int32_t {
    KEY_BACKQUOTE = 96,
    KEY_ARROW_UP = 273,
    KEY_ARROW_DOWN = 274,
    KEY_PAGE_UP = 280,
    KEY_PAGE_DOWN = 281,
};

class MsgKeyboardUp : public GSMessage {
public:
    explicit MsgKeyboardUp(int32_t key) : key_(key) {}
    int32_t getKey() const { return key_; }

private:
    int32_t key_;
};

class MsgKeyboardChar : public GSMessage {
public:
    explicit MsgKeyboardChar(char character, intptr_t lParam = 0) : character_(character), lparam_(lParam) {}
    char getChar() const { return character_; }
    intptr_t getLParam() const { return lparam_; }

private:
    char character_;
    intptr_t lparam_;
};

#define DECLARE_PAD_MESSAGE(Name) \
    class Name : public GSMessage {};
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_A_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_B_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_X_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_Y_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_LB_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Button_RB_down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Left_Stick_Up)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Left_Stick_Down)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Left_Stick_Left)
DECLARE_PAD_MESSAGE(MsgXBOXPad_ANY_Left_Stick_Right)
#undef DECLARE_PAD_MESSAGE
