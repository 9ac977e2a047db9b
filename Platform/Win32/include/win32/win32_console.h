#pragma once
#include "win32_types.h"

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

HANDLE GetStdHandle(DWORD which);
// Colours are the console attribute values (7 default, 12 red, 13 magenta,
// 14 yellow); on a terminal they become ANSI colours, elsewhere nothing.
BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes);

#include <vector>

namespace platform {
// The attribute most recently set on the standard error handle.
WORD lastConsoleAttribute();
// Every attribute set on the standard error handle since the last call.
std::vector<WORD> takeConsoleAttributes();
}  // namespace platform
