// Stand-in for the part of the Windows API that the engine calls. Each area
// lives in a header of its own under win32/ so that they can grow apart.
#pragma once

#include "win32/win32_types.h"
#include "win32/win32_error.h"
#include "win32/win32_handle.h"
#include "win32/win32_interlocked.h"
#include "win32/win32_time.h"
#include "win32/win32_debug.h"
#include "win32/win32_console.h"
#include "win32/win32_msgbox.h"
#include "win32/win32_sync.h"
#include "win32/win32_thread.h"
#include "win32/win32_file.h"
#include "win32/win32_window.h"
#include "win32/win32_input.h"
#include "win32/win32_process.h"
#include "win32/win32_crt.h"
