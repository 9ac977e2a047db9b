// The input messages: keyboard and mouse messages of the input engine's poll,
// the main window's characters, and the game-pad messages the controllers post
// on three channels (1: the game controller, 2: the debug controller, ANY:
// every other controller, with its index). Receivers tell them apart by their
// exact class; every field is read directly.
#pragma once

#include <cstdint>
#include <string>

#include "Scene/GSMessage.h"

// A forward declaration is enough, since postInputMessage takes only a pointer; code that calls
// the engine, as InputMessages.cpp does, includes Scene/MessageEngine.h itself.
class MessageEngine;

// Shares its two fields with MsgKeyboardUp but no base that holds them, so code that handles both
// must cast to the exact class before it reads key_code_, as describeInputMessage does.
class MsgKeyboardDown : public GSMessage {
public:
    // Both values are stored as given, with no check: MsgKeyboardDown(97, 97) is described as
    // "MsgKeyboardDown key=97 char=97".
    MsgKeyboardDown(int32_t keyCode, uint32_t character) : key_code_(keyCode), character_(character) {}
    int32_t key_code_;
    // Wider than the 16-bit character of InputKeyRecord, so a value taken from there fits without
    // loss.
    uint32_t character_;
};

// Kept apart from MsgKeyboardDown rather than derived from it: a receiver that tests with
// dynamic_cast would otherwise take a release for a press.
class MsgKeyboardUp : public GSMessage {
public:
    MsgKeyboardUp(int32_t keyCode, uint32_t character) : key_code_(keyCode), character_(character) {}
    int32_t key_code_;
    uint32_t character_;
};

// Carries a character and no key code, so it cannot be matched to a key by number.
// InputEngine::externalWMCharEvent queues it, apart from the key messages.
class MsgKeyboardChar : public GSMessage {
public:
    MsgKeyboardChar(char character, uint32_t extra) : character_(character), extra_(extra) {}
    // A plain char, signed on some compilers: cast it to unsigned char before widening or
    // comparing it with codes above 127.
    char character_;
    // A plain 32-bit number, printed as "extra"; the message owns nothing through it.
    uint32_t extra_;
};

// Holds a position and a relative movement together, so a receiver can use either without
// remembering the previous message.
class MsgMouseMove : public GSMessage {
public:
    // Four of the five arguments describe coordinates and convert silently into one another, so
    // the compiler does not catch a swapped pair; keep the order x, y, relative x, relative y,
    // buttons.
    MsgMouseMove(uint32_t x, uint32_t y, int32_t relX, int32_t relY, uint32_t buttons)
        : x_(x), y_(y), rel_x_(relX), rel_y_(relY), buttons_(buttons) {}
    // Unsigned, as in InputMouseMotionEvent. Convert to a signed type before subtracting: 5 - 10
    // in uint32_t wraps to 4294967291 instead of giving -5.
    uint32_t x_, y_;
    // Signed, because a movement can go either way along an axis; the 16-bit values of
    // InputMouseMotionEvent widen with their sign kept.
    int32_t rel_x_, rel_y_;
    uint32_t buttons_;
};

// Carries the position as well as the button, so a receiver needs no earlier MsgMouseMove to place
// the click.
class MsgMouseDown : public GSMessage {
public:
    MsgMouseDown(uint32_t x, uint32_t y, uint32_t button) : x_(x), y_(y), button_(button) {}
    // The three fields share a type and are initialised in this order; MsgMouseDown(10, 20, 1) has
    // x 10, y 20 and button 1.
    uint32_t x_, y_, button_;
};

// Has the same fields as MsgMouseDown, so the class alone tells a release from a press; a receiver
// that tracks a drag has to match both.
class MsgMouseUp : public GSMessage {
public:
    MsgMouseUp(uint32_t x, uint32_t y, uint32_t button) : x_(x), y_(y), button_(button) {}
    uint32_t x_, y_, button_;
};

// Base of the any-pad messages; never posted itself.
class MsgXBOXPad_ANY_Message : public GSMessage {
public:
    // Explicit, so that a bare integer does not turn into a message by conversion. The index is
    // stored unchecked.
    explicit MsgXBOXPad_ANY_Message(int32_t padIndex) : pad_index_(padIndex) {}
    // Kept in the base so that one cast reads it for every ANY class, whichever happening it
    // stands for; describeInputMessage relies on this.
    int32_t pad_index_;
};

// Every happening of a pad, in one list for the three channels: the order of PadHappening.
#define TARVISK_PAD_HAPPENINGS(X) \
    X(Button_A_down)              \
    X(Button_A_up)                \
    X(Button_B_down)              \
    X(Button_B_up)                \
    X(Button_X_down)              \
    X(Button_X_up)                \
    X(Button_Y_down)              \
    X(Button_Y_up)                \
    X(Button_LB_down)             \
    X(Button_LB_up)               \
    X(Button_RB_down)             \
    X(Button_RB_up)               \
    X(Button_LT_down)             \
    X(Button_LT_up)               \
    X(Button_RT_down)             \
    X(Button_RT_up)               \
    X(Button_Back_down)           \
    X(Button_Back_up)             \
    X(Button_Start_down)          \
    X(Button_Start_up)            \
    X(Hat_Up_down)                \
    X(Hat_Up_up)                  \
    X(Hat_Down_down)              \
    X(Hat_Down_up)                \
    X(Hat_Left_down)              \
    X(Hat_Left_up)                \
    X(Hat_Right_down)             \
    X(Hat_Right_up)               \
    X(Left_Stick_Press_down)      \
    X(Left_Stick_Press_up)        \
    X(Right_Stick_Press_down)     \
    X(Right_Stick_Press_up)       \
    X(Left_Stick_Up)              \
    X(Left_Stick_Down)            \
    X(Left_Stick_Left)            \
    X(Left_Stick_Right)           \
    X(Right_Stick_Up)             \
    X(Right_Stick_Down)           \
    X(Right_Stick_Left)           \
    X(Right_Stick_Right)

// Channel 1: the game controller. No fields.
class MsgXBOXPad_1_Button_A_down : public GSMessage {};
// With no fields, the class is the whole message. Down and up are unrelated types, so a receiver
// that tracks a held button has to match both.
class MsgXBOXPad_1_Button_A_up : public GSMessage {};
class MsgXBOXPad_1_Button_B_down : public GSMessage {};
class MsgXBOXPad_1_Button_B_up : public GSMessage {};
class MsgXBOXPad_1_Button_X_down : public GSMessage {};
class MsgXBOXPad_1_Button_X_up : public GSMessage {};
class MsgXBOXPad_1_Button_Y_down : public GSMessage {};
class MsgXBOXPad_1_Button_Y_up : public GSMessage {};
class MsgXBOXPad_1_Button_LB_down : public GSMessage {};
class MsgXBOXPad_1_Button_LB_up : public GSMessage {};
class MsgXBOXPad_1_Button_RB_down : public GSMessage {};
class MsgXBOXPad_1_Button_RB_up : public GSMessage {};
// The triggers are axes in PadAxis and have no PadButton value, yet they are reported here as down
// and up pairs like the buttons. The message does not say how far the trigger is pulled.
class MsgXBOXPad_1_Button_LT_down : public GSMessage {};
class MsgXBOXPad_1_Button_LT_up : public GSMessage {};
class MsgXBOXPad_1_Button_RT_down : public GSMessage {};
class MsgXBOXPad_1_Button_RT_up : public GSMessage {};
// The happenings do not follow PadButton beyond RB, because the triggers stand in between. Twice
// the button index gives the down happening for A to RB (RB: 2 * 5 = 10), but for Back 2 * 6 = 12
// is Button_LT_down, while Button_Back_down is 16.
class MsgXBOXPad_1_Button_Back_down : public GSMessage {};
class MsgXBOXPad_1_Button_Back_up : public GSMessage {};
class MsgXBOXPad_1_Button_Start_down : public GSMessage {};
class MsgXBOXPad_1_Button_Start_up : public GSMessage {};
// The first Up names the direction and the last word the press or release, so Hat_Up_up is the
// release of up. The order is up, down, left, right, unlike PadDirection: PAD_DIR_RIGHT is 1, but
// stepping one pair from Hat_Up_down (20) reaches Hat_Down_down (22), and Hat_Right_down is 26.
class MsgXBOXPad_1_Hat_Up_down : public GSMessage {};
class MsgXBOXPad_1_Hat_Up_up : public GSMessage {};
class MsgXBOXPad_1_Hat_Down_down : public GSMessage {};
class MsgXBOXPad_1_Hat_Down_up : public GSMessage {};
class MsgXBOXPad_1_Hat_Left_down : public GSMessage {};
class MsgXBOXPad_1_Hat_Left_up : public GSMessage {};
class MsgXBOXPad_1_Hat_Right_down : public GSMessage {};
class MsgXBOXPad_1_Hat_Right_up : public GSMessage {};
// Pressing a stick is separate from tilting it: this pair belongs with the buttons, while
// Left_Stick_Up and its neighbours name directions.
class MsgXBOXPad_1_Left_Stick_Press_down : public GSMessage {};
class MsgXBOXPad_1_Left_Stick_Press_up : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Press_down : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Press_up : public GSMessage {};
// Up is a direction here, not a release. The stick directions have no down and up pair, so no
// class in this list reports a stick going back to its centre.
class MsgXBOXPad_1_Left_Stick_Up : public GSMessage {};
class MsgXBOXPad_1_Left_Stick_Down : public GSMessage {};
class MsgXBOXPad_1_Left_Stick_Left : public GSMessage {};
class MsgXBOXPad_1_Left_Stick_Right : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Up : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Down : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Left : public GSMessage {};
class MsgXBOXPad_1_Right_Stick_Right : public GSMessage {};

// Channel 2: the debug controller. No fields.
class MsgXBOXPad_2_Button_A_down : public GSMessage {};
// Shares nothing but GSMessage with its channel 1 namesake, so code that matches the MsgXBOXPad_1_
// class does not react to this one. A receiver meant for both controllers must name both classes.
class MsgXBOXPad_2_Button_A_up : public GSMessage {};
class MsgXBOXPad_2_Button_B_down : public GSMessage {};
class MsgXBOXPad_2_Button_B_up : public GSMessage {};
class MsgXBOXPad_2_Button_X_down : public GSMessage {};
class MsgXBOXPad_2_Button_X_up : public GSMessage {};
class MsgXBOXPad_2_Button_Y_down : public GSMessage {};
class MsgXBOXPad_2_Button_Y_up : public GSMessage {};
class MsgXBOXPad_2_Button_LB_down : public GSMessage {};
class MsgXBOXPad_2_Button_LB_up : public GSMessage {};
class MsgXBOXPad_2_Button_RB_down : public GSMessage {};
class MsgXBOXPad_2_Button_RB_up : public GSMessage {};
class MsgXBOXPad_2_Button_LT_down : public GSMessage {};
class MsgXBOXPad_2_Button_LT_up : public GSMessage {};
class MsgXBOXPad_2_Button_RT_down : public GSMessage {};
class MsgXBOXPad_2_Button_RT_up : public GSMessage {};
class MsgXBOXPad_2_Button_Back_down : public GSMessage {};
class MsgXBOXPad_2_Button_Back_up : public GSMessage {};
class MsgXBOXPad_2_Button_Start_down : public GSMessage {};
class MsgXBOXPad_2_Button_Start_up : public GSMessage {};
class MsgXBOXPad_2_Hat_Up_down : public GSMessage {};
class MsgXBOXPad_2_Hat_Up_up : public GSMessage {};
class MsgXBOXPad_2_Hat_Down_down : public GSMessage {};
class MsgXBOXPad_2_Hat_Down_up : public GSMessage {};
class MsgXBOXPad_2_Hat_Left_down : public GSMessage {};
class MsgXBOXPad_2_Hat_Left_up : public GSMessage {};
class MsgXBOXPad_2_Hat_Right_down : public GSMessage {};
class MsgXBOXPad_2_Hat_Right_up : public GSMessage {};
class MsgXBOXPad_2_Left_Stick_Press_down : public GSMessage {};
class MsgXBOXPad_2_Left_Stick_Press_up : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Press_down : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Press_up : public GSMessage {};
// As on channel 1, the message gives a direction without an amount; a receiver that needs the
// deflection has to ask the controller for it.
class MsgXBOXPad_2_Left_Stick_Up : public GSMessage {};
class MsgXBOXPad_2_Left_Stick_Down : public GSMessage {};
class MsgXBOXPad_2_Left_Stick_Left : public GSMessage {};
class MsgXBOXPad_2_Left_Stick_Right : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Up : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Down : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Left : public GSMessage {};
class MsgXBOXPad_2_Right_Stick_Right : public GSMessage {};

// Channel ANY: every other controller, with the index of the one that posted it.
class MsgXBOXPad_ANY_Button_A_down : public MsgXBOXPad_ANY_Message {
public:
    // The constructor is written out because base constructors are not inherited by themselves;
    // without it the factory's new with a pad index would not compile.
    explicit MsgXBOXPad_ANY_Button_A_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
// Derives straight from MsgXBOXPad_ANY_Message, which makes the static_cast to that base valid
// once the exact class is known. A class of this channel that derived from GSMessage alone would
// break that cast.
class MsgXBOXPad_ANY_Button_A_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_A_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_B_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_B_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_B_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_B_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_X_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_X_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_X_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_X_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Y_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Y_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Y_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Y_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_LB_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_LB_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_LB_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_LB_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_RB_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_RB_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_RB_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_RB_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_LT_down : public MsgXBOXPad_ANY_Message {
public:
    // With pad index 3 this is described as "MsgXBOXPad_ANY_Button_LT_down pad=3"; the channel 1
    // and 2 forms end after the name.
    explicit MsgXBOXPad_ANY_Button_LT_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_LT_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_LT_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_RT_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_RT_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_RT_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_RT_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Back_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Back_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Back_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Back_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Start_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Start_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Button_Start_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Button_Start_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
// Several controllers can post this same class, so a receiver that pairs a press with its release
// must compare pad_index_ as well as the class.
class MsgXBOXPad_ANY_Hat_Up_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Up_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Up_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Up_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Down_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Down_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Down_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Down_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Left_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Left_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Left_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Left_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Right_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Right_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Hat_Right_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Hat_Right_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Left_Stick_Press_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Press_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Left_Stick_Press_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Press_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Press_down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Press_down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Press_up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Press_up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
// State kept per stick direction needs the pad index in its key too, or two controllers on this
// channel would overwrite each other's.
class MsgXBOXPad_ANY_Left_Stick_Up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Left_Stick_Down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Left_Stick_Left : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Left(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Left_Stick_Right : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Left_Stick_Right(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Up : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Up(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Down : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Down(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Left : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Left(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};
class MsgXBOXPad_ANY_Right_Stick_Right : public MsgXBOXPad_ANY_Message {
public:
    explicit MsgXBOXPad_ANY_Right_Stick_Right(int32_t padIndex) : MsgXBOXPad_ANY_Message(padIndex) {}
};

// Values count up from 0 in list order: PAD_Button_A_down is 0, PAD_Hat_Up_down 20,
// PAD_Left_Stick_Up 32 and PAD_Right_Stick_Right 39, which makes PAD_HAPPENING_COUNT 40. The count
// must stay last, since it sizes both tables in InputMessages.cpp and bounds their index.
enum PadHappening {
// The trailing comma belongs to the macro, so the expanded list runs straight on into
// PAD_HAPPENING_COUNT.
#define TARVISK_PAD_HAPPENING_ENUM(happening) PAD_##happening,
    // Inserting or moving an entry of the list renumbers this enum and the tables together, so
    // they stay in step, but any number stored outside the program would change its meaning. A new
    // entry also needs its three classes written by hand above, or the tables do not compile.
    TARVISK_PAD_HAPPENINGS(TARVISK_PAD_HAPPENING_ENUM)
#undef TARVISK_PAD_HAPPENING_ENUM
        PAD_HAPPENING_COUNT
};

// Selects which of a happening's three classes makePadMessage creates; with the same happening and
// index 2, PAD_CHANNEL_1 drops the index and PAD_CHANNEL_ANY stores it.
enum PadChannel { PAD_CHANNEL_1 = 0, PAD_CHANNEL_2 = 1, PAD_CHANNEL_ANY = 2 };

// A new message of a happening on a channel; padIndex is used by ANY only.
GSMessage* makePadMessage(PadHappening happening, PadChannel channel, int32_t padIndex);
// The happening's name as its classes carry it ("Button_A_down").
const char* padHappeningName(PadHappening happening);

// The exact class of an input message and its fields, as one line
// ("MsgMouseDown x=10 y=20 button=1"); empty for a message of another family.
std::string describeInputMessage(const GSMessage& message);

// Queues a newly made message for the next dispatch; without a message engine
// the message is dropped (deleted).
void postInputMessage(MessageEngine* messages, GSMessage* message);
