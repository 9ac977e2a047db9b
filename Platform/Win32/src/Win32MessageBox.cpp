#include <windows.h>
#include <platform_settings.h>

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_boxMutex;
std::vector<platform::MessageBoxRecord> g_shown;
int g_forcedAnswer = 0;

int answerFromName(const std::string& name) {
    static const struct {
        const char* word;
        int id;
    } table[] = {
        {"OK", IDOK},   {"CANCEL", IDCANCEL}, {"ABORT", IDABORT},       {"RETRY", IDRETRY},       {"IGNORE", IDIGNORE},
        {"YES", IDYES}, {"NO", IDNO},         {"TRYAGAIN", IDTRYAGAIN}, {"CONTINUE", IDCONTINUE},
    };
    for (const auto& entry : table) {
        if (name == entry.word) {
            return entry.id;
        }
    }
    return 0;
}

bool answerFits(UINT buttons, int answer) {
    switch (buttons) {
    case MB_OK: return answer == IDOK;
    case MB_OKCANCEL: return answer == IDOK || answer == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return answer == IDABORT || answer == IDRETRY || answer == IDIGNORE;
    case MB_YESNOCANCEL: return answer == IDYES || answer == IDNO || answer == IDCANCEL;
    case MB_YESNO: return answer == IDYES || answer == IDNO;
    case MB_RETRYCANCEL: return answer == IDRETRY || answer == IDCANCEL;
    case MB_CANCELTRYCONTINUE: return answer == IDCANCEL || answer == IDTRYAGAIN || answer == IDCONTINUE;
    default: return false;
    }
}

// The answer that lets a run without anyone at the screen go on.
int defaultAnswer(UINT buttons) {
    switch (buttons) {
    case MB_OKCANCEL: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDIGNORE;
    case MB_YESNOCANCEL: return IDYES;
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_CANCELTRYCONTINUE: return IDCONTINUE;
    default: return IDOK;
    }
}
}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    const UINT buttons = type & 0xFu;
    std::lock_guard<std::mutex> lock(g_boxMutex);
    int answer = g_forcedAnswer;
    if (answer == 0) {
        answer = answerFromName(platform::setting("MESSAGEBOX_ANSWER"));
    }
    if (!answerFits(buttons, answer)) {
        answer = defaultAnswer(buttons);
    }
    platform::MessageBoxRecord record{caption ? caption : "", text ? text : "", type, answer};
    std::fprintf(stderr, "[message box] %s: %s -> %d\n", record.caption.c_str(), record.text.c_str(), answer);
    g_shown.push_back(std::move(record));
    return answer;
}

namespace platform {
void setMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_forcedAnswer = answer;
}

std::vector<MessageBoxRecord> shownMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    return g_shown;
}

void clearShownMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    g_shown.clear();
}
}  // namespace platform
