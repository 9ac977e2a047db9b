#pragma once
#include "win32_types.h"

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
