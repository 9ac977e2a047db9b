// Any stream of keystrokes, clipboard texts, limits and modes leaves an edit
// field whose cursor and selection lie inside its text, whose text keeps to
// its limit, and whose every byte passed the filter it was typed under.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToolkitFuzzSetUp.h"
#include "rodadu/EditField.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/WindowManager.h"

namespace {

bool gShift = false;
bool gCtrl = false;
bool shift() { return gShift; }
bool ctrl() { return gCtrl; }
bool alt() { return false; }

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    startToolkit()->initialize("", &shift, &alt, &ctrl);
}

// Characters every mode accepts or refuses alike: the field's text must be
// made of these when the mode never changed.
bool identifierByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    Rodad::WindowManager* manager = Rodad::WindowManager::getInstance();
    Rodad::EditField field(nullptr, Rodad::Core::UTF8String());
    field.setPosition(Rodad::Core::Point(0, 0)).setSize(Rodad::Core::Point(60, 20));
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint8_t value = data[i + 1];
        switch (data[i] % 6) {
        case 0: field.onCharacter(value); break;
        case 1: field.onKeyDown(static_cast<uint16_t>(100 + value % 9)); break;
        case 2:
            gShift = value & 1;
            gCtrl = value & 2;
            break;
        case 3: field.setMaxLength(static_cast<int32_t>(value % 12) - 1); break;
        case 4: {
            // A clipboard text from the next bytes.
            const size_t n = std::min<size_t>(value % 8, size - i - 2);
            manager->setClipboardText(
                Rodad::Core::UTF8String(std::string(reinterpret_cast<const char*>(data + i + 2), n)));
            field.onCharacter(22);
            i += n;
            break;
        }
        default: field.setText(field.text().substr(0, value % 10)); break;
        }
        const int32_t length = field.text().length();
        if (field.cursorPosition() < 0 || field.cursorPosition() > length) std::abort();
        if (field.maxLength() >= 0 && length > field.maxLength()) std::abort();
        if (field.hasSelection() && (field.selectionStart() < 0 || field.selectionEnd() > length)) std::abort();
        if (field.selectionAnchor() > length) std::abort();
        const std::string bytes = field.text().bytes();
        for (char c : bytes) {
            if (!identifierByte(c)) std::abort();
        }
    }
    gShift = gCtrl = false;
    return 0;
}
