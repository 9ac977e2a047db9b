/*
 * Names Windows error numbers as unsigned literals, matching DWORD, and declares the pair of calls
 * that read and store the last error, where a failing call leaves its reason.
 */
#pragma once
#include "win32_types.h"

// Error codes the stand-in sets; the values are Windows' own.
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_HANDLE_EOF 38u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NOT_OWNER 288u
#define WAIT_TIMEOUT_ERROR 258u

DWORD GetLastError();
void SetLastError(DWORD error);
