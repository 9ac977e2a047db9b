// Processes, the command line, the program's own path, the user name and
// structured exceptions. A structured exception is a POSIX signal here: the
// guard maps SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP (and an
// uncaught C++ exception, through std::terminate) to the Windows codes and
// hands them to the guard's filter on an alternate signal stack.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "win32_types.h"
#include "win32_error.h"
#include "win32_sync.h"
#include "win32_thread.h"

typedef ULONG_PTR DWORD_PTR;

// ---- processes -------------------------------------------------------------

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
typedef STARTUPINFOA* LPSTARTUPINFOA;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

#define STARTF_USESTDHANDLES 0x00000100u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define CREATE_NO_WINDOW 0x08000000u

// Starts a program directly, never through a shell. The program is the
// application name when given (no search path is used), else the first word
// of the command line. The command line is split into the argument list by
// the Windows rules (CommandLineToArgvW). A program name ending in ".exe"
// that does not exist is also tried without that extension. The working
// folder, the environment block ("A=B\0C=D\0\0") and the standard handles of
// the start-up information (STARTF_USESTDHANDLES) are honoured.
BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                    LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE while the process runs; its exit status, or 128 + the signal
// that ended it. A process that is not a child of this one reports 0 once it
// has ended, its status being unknown here.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
// A handle on a running process by its id; null with ERROR_INVALID_PARAMETER
// when no process has that id.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

// Pins the calling thread (GetCurrentThread's pseudo-handle) to the processors
// of the mask, as far as they exist. Returns the previous mask, 0 on failure
// (another thread's handle, or a mask naming no processor of this machine).
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);

// ---- the program, its command line and its user -----------------------------

// The full path of the running program (module null or the program's own).
// Returns the length copied; on truncation the text is cut, terminated, the
// size is returned and the error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// The login name of the user running the process. On entry *size is the
// buffer size; on success it becomes the length including the terminator.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
// The process's command line: its arguments joined with the Windows quoting
// rules, so that CommandLineToArgvW gives them back.
LPCWSTR GetCommandLineW();
// Splits a command line by the Windows rules; the array is freed with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount);
HANDLE LocalFree(HANDLE memory);

#define CP_ACP 0u
#define CP_UTF8 65001u
// The system's ANSI code page is UTF-8 here.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount);

// ---- structured exceptions ----------------------------------------------------

#define EXCEPTION_MAXIMUM_PARAMETERS 15

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    LPVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
typedef EXCEPTION_RECORD* PEXCEPTION_RECORD;

// The machine state at the fault: the three registers a stack walk starts
// from, and the signal's own context (a ucontext_t) for whoever needs more.
struct CONTEXT {
    DWORD64 Rip;
    DWORD64 Rsp;
    DWORD64 Rbp;
    LPVOID NativeContext;
};
typedef CONTEXT* PCONTEXT;

struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
typedef EXCEPTION_POINTERS* PEXCEPTION_POINTERS;
typedef EXCEPTION_POINTERS* LPEXCEPTION_POINTERS;

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_NONCONTINUABLE 0x1u

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_INVALID_HANDLE 0xC0000008u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_NONCONTINUABLE_EXCEPTION 0xC0000025u
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
#define STATUS_ACCESS_VIOLATION 0xC0000005u
#define STATUS_INVALID_HANDLE 0xC0000008u
#define STATUS_NO_MEMORY 0xC0000017u
#define STATUS_ILLEGAL_INSTRUCTION 0xC000001Du
#define STATUS_NONCONTINUABLE_EXCEPTION 0xC0000025u
#define STATUS_STACK_OVERFLOW 0xC00000FDu
#define STATUS_STACK_BUFFER_OVERRUN 0xC0000409u
#define STATUS_ASSERTION_FAILURE 0xC0000420u
// The code an uncaught C++ exception arrives with.
#define EXCEPTION_CPP_UNCAUGHT 0xE06D7363u

// Raises a software exception on the calling thread: the innermost guard's
// filter decides, as for a fault. Without a guard, or when the filter lets the
// search go on, the process ends as an unhandled exception ends it.
void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments);

namespace platform {
typedef int (*ExceptionFilter)(DWORD code, EXCEPTION_POINTERS* pointers, void* context);

// Runs body inside a structured-exception block of the calling thread, as
// __try { body } __except (filter(...)) {} would. A fault inside body (or an
// uncaught C++ exception) calls filter on an alternate signal stack with the
// mapped code and pointers; its answer decides: EXCEPTION_EXECUTE_HANDLER
// leaves body at once and runGuarded returns false; EXCEPTION_CONTINUE_SEARCH
// hands the fault to the system, which ends the process by the signal;
// EXCEPTION_CONTINUE_EXECUTION resumes at the fault. Returns true when body
// ran to its end. Guards nest; the innermost one decides.
bool runGuarded(const std::function<void()>& body, ExceptionFilter filter, void* context = nullptr);

// The Windows code a signal maps to (code and errno-style si_code as the
// kernel gives them; faultAddress and writeAccess feed the access-violation
// parameters).
DWORD exceptionCodeForSignal(int signal, int signalCode, bool nearStackLimit);

// Windows quoting of one argument, so that CommandLineToArgvW returns it as given.
std::string quoteCommandLineArgument(const std::string& argument);
std::string joinCommandLine(const std::vector<std::string>& arguments);
// The Windows splitting rules on narrow text (the inverse of joinCommandLine).
std::vector<std::string> splitCommandLine(const std::string& commandLine);
// The folder of the running program, with a trailing '/'.
std::string programFolder();
}  // namespace platform
