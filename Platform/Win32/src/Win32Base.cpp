/*
 * Backs a handful of Windows base calls with Linux ones: the last error, debugger detection,
 * console colours, settings read from PLATFORM_ environment variables, and two pseudo-random
 * sequences. The last error and the random seeds are kept per thread, so threads neither see nor
 * disturb one another's. The console attribute and its history are shared by the process, the
 * first as an atomic, the second under a mutex. The typed settings readers build on setting(), and
 * the debug output switch builds on them in turn.
 */
#include <windows.h>
#include <platform_settings.h>
#include <win32/win32_render_rand.h>

#include <sys/syscall.h>
#include <csignal>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {
thread_local DWORD t_lastError = 0;
std::atomic<WORD> g_consoleAttribute{7};
std::mutex g_consoleMutex;
std::vector<WORD> g_consoleHistory;
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL IsDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The label is ten characters long, hence the offset below, and strtol skips the tab after
        // it. A tracer number of 1234 gives TRUE; 0 means that no process is tracing this one.
        if (line.rfind("TracerPid:", 0) == 0) {
            long pid = std::strtol(line.c_str() + 10, nullptr, 10);
            return pid != 0 ? TRUE : FALSE;
        }
    }
    return FALSE;
}

// Without a debugger the signal's default action would end the process, so nothing is raised then.
void DebugBreak() {
    // A breakpoint signal, which the debugger stops at and lets the program
    // continue from; a trap instruction would stop again at every continue.
    if (IsDebuggerPresent()) {
        ::raise(SIGTRAP);
    }
}

void OutputDebugStringA(LPCSTR text) {
    if (text && platform::settingBool("DEBUG_OUTPUT", false)) {
        std::fputs(text, stderr);
    }
}

HANDLE GetStdHandle(DWORD which) {
    switch (which) {
    case STD_INPUT_HANDLE: return reinterpret_cast<HANDLE>(static_cast<intptr_t>(1));
    case STD_OUTPUT_HANDLE: return reinterpret_cast<HANDLE>(static_cast<intptr_t>(2));
    case STD_ERROR_HANDLE: return reinterpret_cast<HANDLE>(static_cast<intptr_t>(3));
    default: return INVALID_HANDLE_VALUE;
    }
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attributes) {
    FILE* stream = nullptr;
    if (console == GetStdHandle(STD_OUTPUT_HANDLE)) {
        stream = stdout;
    } else if (console == GetStdHandle(STD_ERROR_HANDLE)) {
        stream = stderr;
        g_consoleAttribute = attributes;
        std::lock_guard<std::mutex> lock(g_consoleMutex);
        // Past 4096 entries the history stops growing, while the last attribute is still updated.
        if (g_consoleHistory.size() < 4096) g_consoleHistory.push_back(attributes);
    } else {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (::isatty(::fileno(stream))) {
        // Console attribute bits: 1 blue, 2 green, 4 red, 8 intensity.
        static const int ansi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
        // Attribute 12 is red (4) with intensity (8): index 4 gives 31, sent as 1;31. Exactly 7
        // resets the terminal instead.
        int colour = ansi[attributes & 7];
        if (attributes == 7) {
            std::fputs("\033[0m", stream);
        } else {
            std::fprintf(stream, "\033[%d;%dm", (attributes & 8) ? 1 : 0, colour);
        }
    }
    return TRUE;
}

namespace platform {
WORD lastConsoleAttribute() { return g_consoleAttribute; }

std::vector<WORD> takeConsoleAttributes() {
    std::lock_guard<std::mutex> lock(g_consoleMutex);
    std::vector<WORD> out;
    out.swap(g_consoleHistory);
    return out;
}

std::string setting(const char* name, const std::string& fallback) {
    std::string key = std::string("PLATFORM_") + name;
    const char* value = std::getenv(key.c_str());
    // A variable that is set but empty gives the empty string here, not the fallback.
    return value ? std::string(value) : fallback;
}

int settingInt(const char* name, int fallback) {
    std::string text = setting(name);
    int value = fallback;
    if (!text.empty()) {
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number that fits an int: "12abc" gives the fallback.
        if (ec != std::errc() || ptr != text.data() + text.size()) {
            return fallback;
        }
    }
    return value;
}

bool settingBool(const char* name, bool fallback) {
    std::string text = setting(name);
    if (text.empty()) {
        return fallback;
    }
    // Other non-empty text, "TRUE" included, is false even where the fallback is true.
    return text == "1" || text == "true" || text == "yes" || text == "on";
}
}  // namespace platform

namespace {
thread_local unsigned int t_randSeed = 1;
}

int crt_rand() {
    // From seed 1: 214013 + 2531011 = 2745024, and shifted right by 16 that returns 41.
    t_randSeed = t_randSeed * 214013u + 2531011u;
    return static_cast<int>((t_randSeed >> 16) & 0x7fffu);
}

void crt_srand(unsigned int seed) { t_randSeed = seed; }

namespace {
thread_local unsigned int t_renderRandSeed = 1;
}

int crt_render_rand() {
    // The same formula on a seed of its own, so draws here do not shift crt_rand's sequence.
    t_renderRandSeed = t_renderRandSeed * 214013u + 2531011u;
    return static_cast<int>((t_renderRandSeed >> 16) & 0x7fffu);
}

void crt_render_srand(unsigned int seed) { t_renderRandSeed = seed; }
