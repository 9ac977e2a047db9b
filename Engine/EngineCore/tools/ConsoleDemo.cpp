// Two consoles on one loopback session, driven by key messages: one opens,
// asks for help and the version, tries a wrong admin password, enters chat
// and says hello; the other answers. Prints both line histories.
#include <sodium.h>

#include <cstdio>
#include <string>

#include "Input/InputMessages.h"
#include "Network/NetworkEntity.h"
#include "Scene/MessageEngine.h"
#include "EngineCore/TextConsole.h"

namespace {
// Key presses carry two kinds of code here: the backquote goes as a key-up message with key code
// 96, while typed text goes as character messages.
const int32_t kKeyBackquote = 96;
const char kReturn = 13;

// Takes a freshly made message: the ref_ptr holds a reference across the call and drops it on
// return, so callers pass the result of new and keep no pointer.
void press(TextConsole& console, GSMessage* message) {
    ref_ptr<GSMessage> held(message);
    console.onMessage(message);
}

// Sends one message per character and then character 13, which ends the line: "version" makes
// eight messages.
void type(TextConsole& console, const std::string& text) {
    for (char c : text) press(console, new MsgKeyboardChar(c, 0));
    press(console, new MsgKeyboardChar(kReturn, 0));
}

void print(const char* title, const TextConsole& console) {
    std::printf("== %s\n", title);
    for (const ConsoleLine& line : console.getLineHistory()) {
        std::printf("%s%s\n", line.chat ? "[chat] " : "", line.text.c_str());
    }
}
}  // namespace

int main() {
    // libsodium must be initialised before its other functions are used; a negative result means
    // it could not be.
    if (sodium_init() < 0) return 1;
    char hash[crypto_pwhash_STRBYTES];
    const std::string secret = "demo-secret";
    // The hash is a zero-terminated string that carries its own salt and cost settings, so the
    // console needs nothing else to check a password. The minimum limits keep the demo quick.
    if (crypto_pwhash_str(hash, secret.c_str(), secret.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0) {
        return 1;
    }
    Log::getInstance().setOutputTargets(0);
    MessageEngine messages;
    LoopbackTransport transport;
    // Both entities share the one transport, and each names the other's id: 1 knows 2 as Bea, 2
    // knows 1 as Ada. The consoles take raw pointers to them, so they are declared later and
    // released first.
    NetworkEntity ada(&transport, 1), bea(&transport, 2);
    ada.getPlayers().setPlayer(2, "Bea");
    bea.getPlayers().setPlayer(1, "Ada");

    ref_ptr<TextConsole> first = new TextConsole();
    ref_ptr<TextConsole> second = new TextConsole();
    first->setNetworkEntity(&ada);
    second->setNetworkEntity(&bea);
    first->Init("");
    second->Init("");
    first->setAdminPasswordHash(hash);
    first->setChatUsername("Ada");
    second->setChatUsername("Bea");

    press(*first, new MsgKeyboardUp(kKeyBackquote, 0));
    type(*first, "leave chat");
    type(*first, "help");
    type(*first, "version");
    type(*first, "admin not-the-secret");
    type(*first, "chat");
    type(*first, "hello over the loopback");
    // Bea's side is stepped after Ada has typed, and Ada's after Bea has answered, both before the
    // histories are printed.
    bea.FrameMove();
    press(*second, new MsgKeyboardUp(kKeyBackquote, 0));
    type(*second, "hi Ada");
    ada.FrameMove();

    print("first console", *first);
    print("second console", *second);
    return 0;
}
