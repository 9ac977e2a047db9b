// Message boxes never block: the box is logged and answered from a setting.
#pragma once
#include <string>
#include <vector>
#include "win32_types.h"

#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_ABORTRETRYIGNORE 0x2u
#define MB_YESNOCANCEL 0x3u
#define MB_YESNO 0x4u
#define MB_RETRYCANCEL 0x5u
#define MB_CANCELTRYCONTINUE 0x6u
#define MB_ICONHAND 0x10u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x20u
#define MB_ICONEXCLAMATION 0x30u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION 0x40u
#define MB_TOPMOST 0x40000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDTRYAGAIN 10
#define IDCONTINUE 11

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

namespace platform {
struct MessageBoxRecord {
    std::string caption;
    std::string text;
    UINT type;
    int answer;
};
// Forces the next answers (0 returns to the setting PLATFORM_MESSAGEBOX_ANSWER
// or the default that lets the program go on).
void setMessageBoxAnswer(int answer);
std::vector<MessageBoxRecord> shownMessageBoxes();
void clearShownMessageBoxes();
}  // namespace platform
