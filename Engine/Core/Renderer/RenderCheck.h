// Checks of device calls: a failing call is reported with its text, the
// source file, the line and the build stamp, and the macro either goes on or
// returns. NOT_NULL, IS_NULL and CHECK_BOOL turn pointers and flags into
// results, so "SAFE_RETURN: NOT_NULL(x)" names the check that failed.
#pragma once

#include <windows.h>

#define RENDER_BUILD_STAMP __DATE__ " " __TIME__

// Receives every failed check; the default writes an error through the log.
typedef void (*RenderCheckHook)(const char* text, const char* file, int line, const char* buildStamp);
void setRenderCheckHook(RenderCheckHook hook);
void reportRenderCheck(const char* text, const char* file, int line, const char* buildStamp);

#define NOT_NULL(x) ((x) != nullptr ? S_OK : E_FAIL)
#define IS_NULL(x) ((x) == nullptr ? S_OK : E_FAIL)
#define CHECK_BOOL(x) ((x) ? S_OK : E_FAIL)

// Logs and goes on.
#define HR(call)                                                                                       \
    do {                                                                                               \
        const HRESULT hrCheck_ = (call);                                                               \
        if (FAILED(hrCheck_)) reportRenderCheck("HR: " #call, __FILE__, __LINE__, RENDER_BUILD_STAMP); \
    } while (0)

// Logs and returns the failing result.
#define SAFE_RETURN(call)                                                                     \
    do {                                                                                      \
        const HRESULT hrCheck_ = (call);                                                      \
        if (FAILED(hrCheck_)) {                                                               \
            reportRenderCheck("SAFE_RETURN: " #call, __FILE__, __LINE__, RENDER_BUILD_STAMP); \
            return hrCheck_;                                                                  \
        }                                                                                     \
    } while (0)

// Logs and returns false.
#define SAFE_FAIL(call)                                                                     \
    do {                                                                                    \
        const HRESULT hrCheck_ = (call);                                                    \
        if (FAILED(hrCheck_)) {                                                             \
            reportRenderCheck("SAFE_FAIL: " #call, __FILE__, __LINE__, RENDER_BUILD_STAMP); \
            return false;                                                                   \
        }                                                                                   \
    } while (0)

// Logs and returns from a function without a result.
#define SAFE_VOID(call)                                                                     \
    do {                                                                                    \
        const HRESULT hrCheck_ = (call);                                                    \
        if (FAILED(hrCheck_)) {                                                             \
            reportRenderCheck("SAFE_VOID: " #call, __FILE__, __LINE__, RENDER_BUILD_STAMP); \
            return;                                                                         \
        }                                                                                   \
    } while (0)
