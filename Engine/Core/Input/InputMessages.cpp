#include "Core/Input/InputMessages.h"

#include "Engine/MessageEngine.h"

namespace {
struct PadFactory {
    const char* name;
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
    if (happening < 0 || happening >= PAD_HAPPENING_COUNT) return nullptr;
    const PadFactory& f = kFactories[happening];
    switch (channel) {
    case PAD_CHANNEL_1: return f.pad1();
    case PAD_CHANNEL_2: return f.pad2();
    case PAD_CHANNEL_ANY: return f.any(padIndex);
    }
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
    messages->sendMessage(message, false);
}
