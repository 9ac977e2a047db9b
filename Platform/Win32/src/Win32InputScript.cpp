// The scripted input file: lines of events grouped by frame, applied to the
// input state one frame per nextFrame call. The format is in Platform/README.md.
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "platform_settings.h"
#include "win32/win32_input.h"
#include "windows.h"

namespace {
// apply holds its arguments by value, so an event outlives the line it was parsed from.
struct ScriptEvent {
    int frame;
    std::function<void()> apply;
};

// Events are in frame order, and next is the index of the first one not yet handed out. The mutex
// is not recursive, so no function here may call another that locks while holding it.
struct Script {
    std::mutex lock;
    // Set once the INPUT_SCRIPT setting has been looked at or a script has been accepted, so the
    // setting is consulted at most once.
    bool settingRead = false;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    int frame = 0;
    platform::input::FrameHook hook = nullptr;
};

Script& script() {
    static Script s;
    return s;
}

// Base 0 lets the prefix choose the base: "0x1E" is 30 and "010" is octal 8. The catch covers
// words that are not numbers and values too large for long long. out may have been written even
// when false is returned.
bool parseInt(const std::string& word, long long min, long long max, long long& out) {
    if (word.empty()) return false;
    size_t used = 0;
    try {
        out = std::stoll(word, &used, 0);
    } catch (...) {
        return false;
    }
    // Requires the whole word to be used, so "12x" is refused and not read as 12.
    return used == word.size() && out >= min && out <= max;
}

bool parseDownUp(const std::string& word, bool& down) {
    if (word == "down") {
        down = true;
        return true;
    }
    if (word == "up") {
        down = false;
        return true;
    }
    return false;
}

// One line into an event; false with the reason when it is not a known form.
bool parseLine(const std::vector<std::string>& w, std::function<void()>& apply, std::string& why) {
    namespace in = platform::input;
    // Shared by the forms below; an attempt that fails may leave a value behind, but each form
    // parses its own numbers again before copying them.
    long long a = 0, b = 0;
    bool down = false;
    if (w[0] == "key" && w.size() == 3 && parseInt(w[1], 0, 255, a) && parseDownUp(w[2], down)) {
        const auto scan = static_cast<uint8_t>(a);
        apply = [scan, down] { in::pushKey(scan, down); };
        return true;
    }
    if (w[0] == "char" && w.size() == 2 && parseInt(w[1], 1, 255, a)) {
        // What the window is told of a typed character: to the window in front, as a keyboard's would be.
        const auto character = static_cast<WPARAM>(a);
        apply = [character] {
            // The window is looked up when the event is applied, not when it is parsed, and
            // without one the character is dropped.
            if (HWND window = GetForegroundWindow()) PostMessageA(window, WM_CHAR, character, 1);
        };
        return true;
    }
    if (w[0] == "mouse" && w.size() == 4 && w[1] == "move" && parseInt(w[2], -32768, 32767, a) &&
        parseInt(w[3], -32768, 32767, b)) {
        apply = [a, b] { in::pushMouseMove(static_cast<int>(a), static_cast<int>(b)); };
        return true;
    }
    if (w[0] == "mouse" && w.size() == 3 && w[1] == "wheel" && parseInt(w[2], -32768, 32767, a)) {
        apply = [a] { in::pushMouseWheel(static_cast<int>(a)); };
        return true;
    }
    if (w[0] == "mouse" && w.size() == 4 && w[1] == "button" && parseInt(w[2], 0, in::kMouseButtons - 1, a) &&
        parseDownUp(w[3], down)) {
        apply = [a, down] { in::pushMouseButton(static_cast<int>(a), down); };
        return true;
    }
    if (w[0] == "cursor" && w.size() == 3 && parseInt(w[1], -100000, 100000, a) && parseInt(w[2], -100000, 100000, b)) {
        apply = [a, b] { in::setCursorPos(static_cast<int>(a), static_cast<int>(b)); };
        return true;
    }
    if (w[0] == "focus" && w.size() == 2 && (w[1] == "lost" || w[1] == "gained")) {
        const bool focused = w[1] == "gained";
        apply = [focused] { in::setFocus(focused); };
        return true;
    }
    if (w[0] == "pad" && w.size() >= 3 && parseInt(w[1], 0, in::kMaxPads - 1, a)) {
        const int pad = static_cast<int>(a);
        if (w.size() == 3 && (w[2] == "connect" || w[2] == "disconnect")) {
            const bool connected = w[2] == "connect";
            apply = [pad, connected] { in::setPadConnected(pad, connected); };
            return true;
        }
        long long v[7];
        // Limits in the order of the words: buttons, left and right trigger, then left X, left Y,
        // right X and right Y. They match the types cast to below, so no cast can change a value.
        const long long lo[7] = {0, 0, 0, -32768, -32768, -32768, -32768};
        const long long hi[7] = {0xFFFF, 255, 255, 32767, 32767, 32767, 32767};
        if (w.size() == 10 && w[2] == "state") {
            for (int i = 0; i < 7; ++i) {
                if (!parseInt(w[3 + i], lo[i], hi[i], v[i])) {
                    why = "pad state value out of range: " + w[3 + i];
                    return false;
                }
            }
            // An array captured by value is copied whole, so the lambda does not refer to this
            // function's stack.
            apply = [pad, v] {
                in::setPadState(pad, static_cast<uint16_t>(v[0]), static_cast<uint8_t>(v[1]),
                                static_cast<uint8_t>(v[2]), static_cast<int16_t>(v[3]), static_cast<int16_t>(v[4]),
                                static_cast<int16_t>(v[5]), static_cast<int16_t>(v[6]));
            };
            return true;
        }
    }
    // The range spans signed and unsigned 32-bit values, so a code can be written as -1 or as
    // 0x80000000, which is kept as 2147483648.
    if (w[0] == "fail" && w.size() == 4 && parseInt(w[2], INT32_MIN, UINT32_MAX, a) && parseInt(w[3], 1, 1000000, b)) {
        const std::string call = w[1];
        apply = [call, a, b] { platform::input::failCalls(call, a, static_cast<int>(b)); };
        return true;
    }
    why = "not an input event: " + w[0];
    return false;
}
}  // namespace

namespace platform::input {

// Parses into a local list and takes the lock only at the end, so a refused text leaves the
// current script and its position as they were. Events before any frame line belong to frame 0.
bool loadScriptText(const std::string& text, std::string* error) {
    std::vector<ScriptEvent> events;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    int frame = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        std::string why;
        long long n = 0;
        if (w[0] == "frame") {
            // The same number may repeat, but a smaller one is refused: nextFrame stops at the
            // first event that is not yet due and relies on this order.
            if (w.size() != 2 || !parseInt(w[1], 0, INT32_MAX, n) || n < frame) {
                why = "a frame number that does not go backwards is expected";
            } else {
                frame = static_cast<int>(n);
                continue;
            }
        } else {
            std::function<void()> apply;
            if (parseLine(w, apply, why)) {
                events.push_back(ScriptEvent{frame, apply});
                continue;
            }
        }
        // A bad line refuses the whole script, so that no half of it plays.
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    }
    Script& s = script();
    std::lock_guard<std::mutex> guard(s.lock);
    // Keeps the first nextFrame from replacing this script with the one named by the setting.
    s.settingRead = true;
    s.events = std::move(events);
    s.next = 0;
    s.frame = 0;
    return true;
}

// Carriage returns kept by binary mode do no harm, as the parser splits words on whitespace.
bool loadScript(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "input script %s cannot be read\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    if (!loadScriptText(text.str(), &error)) {
        std::fprintf(stderr, "input script %s is refused: %s\n", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

void nextFrame() {
    Script& s = script();
    std::vector<std::function<void()>> due;
    int applied = 0;
    platform::input::FrameHook hook = nullptr;
    {
        std::unique_lock<std::mutex> guard(s.lock);
        if (!s.settingRead) {
            // Set before loading, so a file that cannot be read or is refused is reported once and
            // not tried again each frame.
            s.settingRead = true;
            const std::string path = platform::setting("INPUT_SCRIPT");
            if (!path.empty()) {
                // loadScript ends up locking this same mutex, so keeping it held here would
                // deadlock.
                guard.unlock();
                loadScript(path);
                guard.lock();
            }
        }
        // With events at frames 0 and 2, the first call applies one, the second none and the third
        // the other.
        while (s.next < s.events.size() && s.events[s.next].frame <= s.frame) {
            due.push_back(s.events[s.next].apply);
            ++s.next;
        }
        // The hook is told the frame just applied, while scriptFrame() already gives the next one.
        applied = s.frame++;
        hook = s.hook;
    }
    // Run after the lock is released: events take the input lock, and reset() takes the two locks
    // in the opposite order. Focus events can also run window procedures, which may call back into
    // here. The hook comes last and so sees the frame's input in place.
    for (const auto& apply : due) apply();
    if (hook) hook(applied);
}

void setFrameHook(FrameHook hook) {
    Script& s = script();
    std::lock_guard<std::mutex> guard(s.lock);
    s.hook = hook;
}

int scriptFrame() {
    Script& s = script();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.frame;
}

}  // namespace platform::input
