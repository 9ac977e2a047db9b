// The checks of the GUI renderers' device calls: a failed call is reported
// with the text naming it and its line, and stops the operation (GUI_FAIL in
// a function returning nothing, GUI_FAIL_FALSE in one returning false). For
// the renderers' own sources, where `report` is the renderer's.
#pragma once

#define GUI_FAIL(call, text)                      \
    do {                                          \
        if (FAILED(call)) {                       \
            report("SAFE_FAIL: " text, __LINE__); \
            return;                               \
        }                                         \
    } while (0)
#define GUI_FAIL_FALSE(call, text)                \
    do {                                          \
        if (FAILED(call)) {                       \
            report("SAFE_FAIL: " text, __LINE__); \
            return false;                         \
        }                                         \
    } while (0)
