#include "Kernel/EngineExceptionHandler.h"

#include <StackWalker.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

bool EngineExceptionHandler::exception_handling_enabled_ = true;
bool EngineExceptionHandler::exception_caught_ = false;
bool EngineExceptionHandler::catch_exceptions_silently_ = false;
bool EngineExceptionHandler::call_crashreporter_on_exception_ = false;
bool EngineExceptionHandler::exception_skip_engine_update_ = false;
bool EngineExceptionHandler::crashreporter_start_allowed_ = false;
char EngineExceptionHandler::user_name_[128] = "";
char EngineExceptionHandler::app_name_[128] = "";
char EngineExceptionHandler::app_version_[128] = "";

// The handler runs inside the fault's signal handler, where the heap may be
// held by the fault itself (glibc aborts inside malloc with its arena locked):
// its own work uses fixed buffers and system calls, and what cannot be made
// so is bounded by a watchdog.
namespace {
char g_tracePath[1024];
std::string g_lastTracePath;

void copyName(char (&target)[128], const char* text) { std::snprintf(target, sizeof target, "%s", text ? text : ""); }

// Anything that goes wrong while the trace is written is swallowed.
int swallowFilter(DWORD, EXCEPTION_POINTERS*, void*) { return EXCEPTION_EXECUTE_HANDLER; }

struct TraceRequest {
    DWORD code;
    EXCEPTION_POINTERS* pointers;
    const char* app;
    const char* version;
    const char* user;
};

// A line on stdout: what the stream still buffers goes first, when its lock
// is free (another thread may hold it for good), then the line itself.
void writeOut(const char* text) {
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    const int fd = fileno(stdout);
    size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = ::write(fd >= 0 ? fd : 1, text, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// The reporter's start: prepared at start-up, since building file actions
// allocates. The reporter gets none of the game's descriptors but the
// standard three.
posix_spawn_file_actions_t g_reporterActions;
const bool g_reporterActionsReady = [] {
    if (posix_spawn_file_actions_init(&g_reporterActions) != 0) return false;
    if (posix_spawn_file_actions_addclosefrom_np(&g_reporterActions, 3) != 0) {
        posix_spawn_file_actions_destroy(&g_reporterActions);
        return false;
    }
    return true;
}();

bool isExecutableFile(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// The folder of the running program, with its separator.
bool programFolderInto(char* out, size_t size) {
    const ssize_t n = ::readlink("/proc/self/exe", out, size - 1);
    if (n <= 0) return false;
    out[n] = '\0';
    char* slash = std::strrchr(out, '/');
    if (!slash) return false;
    slash[1] = '\0';
    return true;
}

// ---- watchdog ----
// alarm(2) is per process, armed and disarmed by async-signal-safe calls from
// whichever thread faulted, and neither inherited by a fork nor by the
// reporter's spawn; a watchdog thread would be gone in a forked child and
// share its pipe with it, and timer_create is not among the calls safe in a
// signal handler. SIGALRM goes to any thread that does not block it;
// the faulting one unblocks it, so a thread stuck on a lock still gets it.
// Long enough for the full trace of a big program with its debug information
// on a loaded machine (a few seconds), short beside a test's timeout.
unsigned g_watchdogSeconds = 20;
volatile sig_atomic_t g_watchedSignal = 0;
struct sigaction g_previousAlarmAction;
unsigned g_previousAlarm = 0;
bool g_watchdogArmed = false;

void onWatchdog(int) {
    static const char kLine[] = "the crash handler did not finish in time: the process ends\n";
    (void)!::write(2, kLine, sizeof kLine - 1);
    StackWalker::abandonPendingTrace();
    const int sig = g_watchedSignal ? g_watchedSignal : SIGABRT;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// The signal that raised an exception code, as the platform maps them; what
// no signal raised (a software exception, an uncaught C++ one) ends in abort.
int signalForCode(unsigned code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW: return SIGSEGV;
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT: return SIGBUS;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return SIGILL;
    case EXCEPTION_BREAKPOINT: return SIGTRAP;
    default: return code >= 0xC000008Du && code <= 0xC0000095u ? SIGFPE : SIGABRT;
    }
}

void startWatchdog() {
    if (g_watchdogSeconds == 0) return;
    struct sigaction action {};
    action.sa_handler = onWatchdog;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    sigaction(SIGALRM, &action, &g_previousAlarmAction);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    g_previousAlarm = alarm(g_watchdogSeconds);
    g_watchdogArmed = true;
}

void stopWatchdog() {
    if (!g_watchdogArmed) return;
    alarm(0);
    sigaction(SIGALRM, &g_previousAlarmAction, nullptr);
    if (g_previousAlarm != 0) alarm(g_previousAlarm);
    g_watchdogArmed = false;
}

// The watchdog from the first line of the handler's work to its answer.
struct WatchdogScope {
    explicit WatchdogScope(unsigned code) {
        g_watchedSignal = signalForCode(code);
        startWatchdog();
    }
    ~WatchdogScope() { stopWatchdog(); }
    WatchdogScope(const WatchdogScope&) = delete;
    WatchdogScope& operator=(const WatchdogScope&) = delete;
};

void captionInto(unsigned code, char* out, size_t size) {
    const char* name = nullptr;
    switch (code) {
    case 0xC0000409u:
    case 0xC0000005u:
    case 0xC0000008u:
    case 0xC0000017u:
    case 0xC000001Du:
    case 0xC0000025u:
    case 0xC00000FDu:
    case 0xC0000420u:
    case 0xE06D7363u: name = StackWalker::knownExceptionCodeName(code); break;
    default: break;
    }
    std::snprintf(out, size, "Critical Exception %s", name ? name : "UNKOWN");
}

bool startReporter(const char* tracePath, bool allowed) {
    char line[1400];
    struct stat st {};
    const bool traceExists = tracePath && *tracePath && ::stat(tracePath, &st) == 0 && S_ISREG(st.st_mode);
    bool started = false;
    if (!traceExists) {
        writeOut("no exception trace was written; the crash reporter is not started\n");
    } else if (!allowed) {
        std::snprintf(line, sizeof line, "the crash reporter is not enabled; exception trace: %s\n", tracePath);
        writeOut(line);
    } else {
        // The reporter of the program's own folder, never one the working
        // folder happens to hold, with the trace path as a single argument.
        char reporter[1100];
        char folder[1024];
        if (!programFolderInto(folder, sizeof folder)) std::snprintf(folder, sizeof folder, "./");
        std::snprintf(reporter, sizeof reporter, "%sCrashReporter.exe", folder);
        char program[1100];
        std::snprintf(program, sizeof program, "%s", reporter);
        if (!isExecutableFile(program)) {
            // A reporter built for this system goes without the extension.
            std::snprintf(program, sizeof program, "%sCrashReporter", folder);
        }
        unsigned error = 0;
        if (!isExecutableFile(program)) {
            error = ERROR_FILE_NOT_FOUND;
        } else {
            char name[] = "CrashReporter.exe";
            char argument[1024];
            std::snprintf(argument, sizeof argument, "%s", tracePath);
            char* argv[] = {name, argument, nullptr};
            pid_t pid = 0;
            // posix_spawn, unlike fork, neither runs the fork handlers nor
            // takes malloc's locks; the reporter is not waited on.
            const int rc = posix_spawn(&pid, program, g_reporterActionsReady ? &g_reporterActions : nullptr, nullptr,
                                       argv, environ);
            started = rc == 0;
            if (!started) {
                error = rc == ENOENT   ? ERROR_FILE_NOT_FOUND
                        : rc == EACCES ? ERROR_ACCESS_DENIED
                                       : ERROR_INVALID_PARAMETER;
            }
        }
        if (!started) {
            std::snprintf(line, sizeof line, "the crash reporter %s could not be started (error %u)\n", reporter,
                          error);
            writeOut(line);
        }
    }
    std::remove("last_exception.txt");
    return started;
}
}  // namespace

void EngineExceptionHandler::setUserName(const char* name) { copyName(user_name_, name); }
void EngineExceptionHandler::setAppName(const char* name) { copyName(app_name_, name); }
void EngineExceptionHandler::setAppVersion(const char* version) { copyName(app_version_, version); }
void EngineExceptionHandler::setCallCrashReporterOnExcpetion(bool call) { call_crashreporter_on_exception_ = call; }
void EngineExceptionHandler::setCatchExceptionsSilently(bool silently) { catch_exceptions_silently_ = silently; }
void EngineExceptionHandler::setExceptionHandlingEnabled(bool enabled) { exception_handling_enabled_ = enabled; }
void EngineExceptionHandler::setCrashReporterStartAllowed(bool allowed) { crashreporter_start_allowed_ = allowed; }
void EngineExceptionHandler::setWatchdogSeconds(unsigned seconds) { g_watchdogSeconds = seconds; }
bool EngineExceptionHandler::setImmediateCrashReporterOnExcpetion() { return call_crashreporter_on_exception_; }
bool EngineExceptionHandler::exceptionCaught() { return exception_caught_; }
bool EngineExceptionHandler::skipEngineUpdate() { return exception_skip_engine_update_; }
const std::string& EngineExceptionHandler::lastTracePath() {
    g_lastTracePath.assign(g_tracePath);
    return g_lastTracePath;
}

std::string EngineExceptionHandler::captionFor(unsigned int code) {
    char caption[96];
    captionInto(code, caption, sizeof caption);
    return caption;
}

int EngineExceptionHandler::guardFilter(DWORD code, EXCEPTION_POINTERS* pointers, void*) {
    return handleCoreException(code, pointers);
}

int EngineExceptionHandler::handleCoreException(unsigned int code, EXCEPTION_POINTERS* pointers) {
    char line[160];
    std::snprintf(line, sizeof line, " handleCoreException %u exception_handling_enabled_ %d exception_caught_ %d\n",
                  code, exception_handling_enabled_ ? 1 : 0,
                  __atomic_load_n(&exception_caught_, __ATOMIC_ACQUIRE) ? 1 : 0);
    writeOut(line);
    if (!exception_handling_enabled_) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // One exception is handled at a time: another, on any thread, while or
    // after the first is, is answered at once.
    if (catch_exceptions_silently_ || __atomic_exchange_n(&exception_caught_, true, __ATOMIC_ACQ_REL)) {
        return EXCEPTION_EXECUTE_HANDLER;
    }
    WatchdogScope watchdog(code);

    TraceRequest request{code, pointers, app_name_, app_version_, user_name_};
    const bool walked = platform::runGuarded(
        [&request] {
            StackWalker::writeExceptionTrace(request.code, request.pointers, "exceptions/exception", request.app,
                                             request.version, request.user, g_tracePath, sizeof g_tracePath);
        },
        swallowFilter);
    if (!walked) {
        StackWalker::abandonPendingTrace();
    }

    if (call_crashreporter_on_exception_) {
        startReporter(g_tracePath, crashreporter_start_allowed_);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    char caption[96];
    captionInto(code, caption, sizeof caption);
    // The player may take long to answer: the box's wait is not bounded.
    stopWatchdog();
    const int answer = MessageBoxA(
        nullptr,
        "There was a critical engine exeception \n\nPress TRY to stop updating the engine, this is the safest way "
        "to SAVE your changes later\n\nPress CONTINUE to ignore the exception, rendering CONTINUES but could be "
        "UNSTABLE\n\nPress CANCEL to close or debug the exception, your changes will be LOST",
        caption, MB_ICONERROR | MB_CANCELTRYCONTINUE);
    startWatchdog();
    switch (answer) {
    case IDCONTINUE: return EXCEPTION_EXECUTE_HANDLER;
    case IDTRYAGAIN: exception_skip_engine_update_ = true; return EXCEPTION_EXECUTE_HANDLER;
    case IDCANCEL:
        std::snprintf(line, sizeof line, "Exception Code: %u\n", code);
        writeOut(line);
        startReporter(g_tracePath, crashreporter_start_allowed_);
        return EXCEPTION_CONTINUE_SEARCH;
    default: return EXCEPTION_CONTINUE_EXECUTION;
    }
}

bool EngineExceptionHandler::openCrashReporterIfExcecptionDumped(const std::string& tracePath) {
    return startReporter(tracePath.c_str(), crashreporter_start_allowed_);
}
