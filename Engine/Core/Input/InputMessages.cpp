/*
 * Turns pad happenings into message objects, hands messages to the engine's queue, and turns a
 * message back into a line of text. Two tables generated from the list in InputMessages.h carry
 * the pad part: kFactories makes and names the classes, kPadClasses recognises them, and a
 * PadHappening indexes both. A caller makes a message with makePadMessage and passes it to
 * postInputMessage, which takes ownership; describeInputMessage only reads.
 */
#include "Input/InputMessages.h"

#include <typeinfo>

#include "Scene/MessageEngine.h"

namespace {
// Pointers suffice because type_info objects live until the program ends; a type_info cannot be
// copied into a table.
struct PadClass {
    const std::type_info* pad1;
    const std::type_info* pad2;
    const std::type_info* any;
};
#define TARVISK_PAD_CLASS(happening) \
    {&typeid(MsgXBOXPad_1_##happening), &typeid(MsgXBOXPad_2_##happening), &typeid(MsgXBOXPad_ANY_##happening)},
// Row h describes the same happening as row h of kFactories, since both expand one list: row 12 is
// Button_LT_down in each.
const PadClass kPadClasses[PAD_HAPPENING_COUNT] = {TARVISK_PAD_HAPPENINGS(TARVISK_PAD_CLASS)};
#undef TARVISK_PAD_CLASS

// The leading space lets calls be chained after a class name: field("x", 10) gives " x=10". A long
// long holds both the int32_t and the uint32_t fields unchanged.
std::string field(const char* name, long long value) { return std::string(" ") + name + "=" + std::to_string(value); }

struct PadFactory {
    const char* name;
    // Captureless lambdas convert to these plain function pointers. Only the ANY maker takes an
    // index, as the other two channels' classes have no fields.
    GSMessage* (*pad1)();
    GSMessage* (*pad2)();
    GSMessage* (*any)(int32_t);
};

#define TARVISK_PAD_FACTORY(happening)                                          \
    {#happening, []() -> GSMessage* { return new MsgXBOXPad_1_##happening(); }, \
     []() -> GSMessage* { return new MsgXBOXPad_2_##happening(); },             \
     [](int32_t pad) -> GSMessage* { return new MsgXBOXPad_ANY_##happening(pad); }},
const PadFactory kFactories[PAD_HAPPENING_COUNT] = {TARVISK_PAD_HAPPENINGS(TARVISK_PAD_FACTORY)};
#undef TARVISK_PAD_FACTORY
}  // namespace

GSMessage* makePadMessage(PadHappening happening, PadChannel channel, int32_t padIndex) {
    // PAD_HAPPENING_COUNT is itself a value of the enum, so it must be refused before the table is
    // indexed.
    if (happening < 0 || happening >= PAD_HAPPENING_COUNT) return nullptr;
    const PadFactory& f = kFactories[happening];
    switch (channel) {
    case PAD_CHANNEL_1: return f.pad1();
    case PAD_CHANNEL_2: return f.pad2();
    case PAD_CHANNEL_ANY: return f.any(padIndex);
    }
    // Reached for a channel value outside the enum; postInputMessage accepts the null.
    return nullptr;
}

const char* padHappeningName(PadHappening happening) {
    return happening >= 0 && happening < PAD_HAPPENING_COUNT ? kFactories[happening].name : "";
}

void postInputMessage(MessageEngine* messages, GSMessage* message) {
    if (!message) return;
    if (!messages) {
        delete message;
        return;
    }
    // Ownership passes on here, so the caller must not touch the message after posting it.
    messages->sendMessage(message, false);
}

std::string describeInputMessage(const GSMessage& message) {
    // Yields the object's dynamic class only while GSMessage has a virtual function; otherwise
    // every message would read as a plain GSMessage.
    const std::type_info& type = typeid(message);
    if (type == typeid(MsgKeyboardDown) || type == typeid(MsgKeyboardUp)) {
        const bool down = type == typeid(MsgKeyboardDown);
        const int32_t code = down ? static_cast<const MsgKeyboardDown&>(message).key_code_
                                  : static_cast<const MsgKeyboardUp&>(message).key_code_;
        const uint32_t character = down ? static_cast<const MsgKeyboardDown&>(message).character_
                                        : static_cast<const MsgKeyboardUp&>(message).character_;
        return std::string(down ? "MsgKeyboardDown" : "MsgKeyboardUp") + field("key", code) + field("char", character);
    }
    if (type == typeid(MsgKeyboardChar)) {
        const auto& m = static_cast<const MsgKeyboardChar&>(message);
        // Without the cast a byte such as 233 would print as -23 where char is signed.
        return "MsgKeyboardChar" + field("char", static_cast<unsigned char>(m.character_)) + field("extra", m.extra_);
    }
    if (type == typeid(MsgMouseMove)) {
        const auto& m = static_cast<const MsgMouseMove&>(message);
        return "MsgMouseMove" + field("x", m.x_) + field("y", m.y_) + field("dx", m.rel_x_) + field("dy", m.rel_y_) +
               field("buttons", m.buttons_);
    }
    if (type == typeid(MsgMouseDown)) {
        const auto& m = static_cast<const MsgMouseDown&>(message);
        return "MsgMouseDown" + field("x", m.x_) + field("y", m.y_) + field("button", m.button_);
    }
    if (type == typeid(MsgMouseUp)) {
        const auto& m = static_cast<const MsgMouseUp&>(message);
        return "MsgMouseUp" + field("x", m.x_) + field("y", m.y_) + field("button", m.button_);
    }
    for (int h = 0; h < PAD_HAPPENING_COUNT; ++h) {
        const std::string name = kFactories[h].name;
        // Compares the type_info objects, not their addresses, which the language does not promise
        // to be unique for a type.
        if (type == *kPadClasses[h].pad1) return "MsgXBOXPad_1_" + name;
        if (type == *kPadClasses[h].pad2) return "MsgXBOXPad_2_" + name;
        if (type == *kPadClasses[h].any) {
            return "MsgXBOXPad_ANY_" + name +
                   field("pad", static_cast<const MsgXBOXPad_ANY_Message&>(message).pad_index_);
        }
    }
    // A bare MsgXBOXPad_ANY_Message also ends here, as the tables hold only its derived classes.
    return std::string();
}
