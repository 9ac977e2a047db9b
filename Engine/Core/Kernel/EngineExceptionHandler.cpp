#include "Kernel/EngineExceptionHandler.h"

#include <StackWalker.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

bool EngineExceptionHandler::exception_handling_enabled_ = true;
bool EngineExceptionHandler::exception_caught_ = false;
bool EngineExceptionHandler::catch_exceptions_silently_ = false;
bool EngineExceptionHandler::call_crashreporter_on_exception_ = false;
bool EngineExceptionHandler::exception_skip_engine_update_ = false;
bool EngineExceptionHandler::crashreporter_start_allowed_ = false;
char EngineExceptionHandler::user_name_[128] = "";
char EngineExceptionHandler::app_name_[128] = "";
char EngineExceptionHandler::app_version_[128] = "";

namespace {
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
    std::string path;
};
}  // namespace

void EngineExceptionHandler::setUserName(const char* name) { copyName(user_name_, name); }
void EngineExceptionHandler::setAppName(const char* name) { copyName(app_name_, name); }
void EngineExceptionHandler::setAppVersion(const char* version) { copyName(app_version_, version); }
void EngineExceptionHandler::setCallCrashReporterOnExcpetion(bool call) { call_crashreporter_on_exception_ = call; }
void EngineExceptionHandler::setCatchExceptionsSilently(bool silently) { catch_exceptions_silently_ = silently; }
void EngineExceptionHandler::setExceptionHandlingEnabled(bool enabled) { exception_handling_enabled_ = enabled; }
void EngineExceptionHandler::setCrashReporterStartAllowed(bool allowed) { crashreporter_start_allowed_ = allowed; }
bool EngineExceptionHandler::setImmediateCrashReporterOnExcpetion() { return call_crashreporter_on_exception_; }
bool EngineExceptionHandler::exceptionCaught() { return exception_caught_; }
bool EngineExceptionHandler::skipEngineUpdate() { return exception_skip_engine_update_; }
const std::string& EngineExceptionHandler::lastTracePath() { return g_lastTracePath; }

std::string EngineExceptionHandler::captionFor(unsigned int code) {
    switch (code) {
    case 0xC0000409u:
    case 0xC0000005u:
    case 0xC0000008u:
    case 0xC0000017u:
    case 0xC000001Du:
    case 0xC0000025u:
    case 0xC00000FDu:
    case 0xC0000420u:
    case 0xE06D7363u: return "Critical Exception " + StackWalker::exceptionCodeName(code);
    default: return "Critical Exception UNKOWN";
    }
}

int EngineExceptionHandler::guardFilter(DWORD code, EXCEPTION_POINTERS* pointers, void*) {
    return handleCoreException(code, pointers);
}

int EngineExceptionHandler::handleCoreException(unsigned int code, EXCEPTION_POINTERS* pointers) {
    std::fprintf(stdout, " handleCoreException %u exception_handling_enabled_ %d exception_caught_ %d\n", code,
                 exception_handling_enabled_ ? 1 : 0, exception_caught_ ? 1 : 0);
    std::fflush(stdout);
    if (!exception_handling_enabled_) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (exception_caught_ || catch_exceptions_silently_) {
        return EXCEPTION_EXECUTE_HANDLER;
    }
    exception_caught_ = true;

    TraceRequest request{code, pointers, app_name_, app_version_, user_name_, std::string()};
    platform::runGuarded(
        [&request] {
            request.path = StackWalker::writeExceptionTraceToFile(
                request.code, request.pointers, "exceptions/exception", request.app, request.version, request.user);
        },
        swallowFilter);
    g_lastTracePath = request.path;

    const std::string caption = captionFor(code);
    if (call_crashreporter_on_exception_) {
        openCrashReporterIfExcecptionDumped(request.path);
        return EXCEPTION_CONTINUE_SEARCH;
    }

    const int answer = MessageBoxA(
        nullptr,
        "There was a critical engine exeception \n\nPress TRY to stop updating the engine, this is the safest way "
        "to SAVE your changes later\n\nPress CONTINUE to ignore the exception, rendering CONTINUES but could be "
        "UNSTABLE\n\nPress CANCEL to close or debug the exception, your changes will be LOST",
        caption.c_str(), MB_ICONERROR | MB_CANCELTRYCONTINUE);
    switch (answer) {
    case IDCONTINUE: return EXCEPTION_EXECUTE_HANDLER;
    case IDTRYAGAIN: exception_skip_engine_update_ = true; return EXCEPTION_EXECUTE_HANDLER;
    case IDCANCEL:
        std::fprintf(stdout, "Exception Code: %u\n", code);
        std::fflush(stdout);
        openCrashReporterIfExcecptionDumped(request.path);
        return EXCEPTION_CONTINUE_SEARCH;
    default: return EXCEPTION_CONTINUE_EXECUTION;
    }
}

bool EngineExceptionHandler::openCrashReporterIfExcecptionDumped(const std::string& tracePath) {
    bool started = false;
    struct stat st {};
    const bool traceExists = !tracePath.empty() && ::stat(tracePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!traceExists) {
        std::fprintf(stdout, "no exception trace was written; the crash reporter is not started\n");
    } else if (!crashreporter_start_allowed_) {
        std::fprintf(stdout, "the crash reporter is not enabled; exception trace: %s\n", tracePath.c_str());
    } else {
        // The reporter of the program's own folder, never one the working
        // folder happens to hold, with the trace path as a single argument.
        const std::string reporter = platform::programFolder() + "CrashReporter.exe";
        std::string commandLine = platform::joinCommandLine({"CrashReporter.exe", tracePath});
        SECURITY_ATTRIBUTES threadAttributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        started = CreateProcessA(reporter.c_str(), commandLine.data(), nullptr, &threadAttributes, FALSE,
                                 NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info) != FALSE;
        if (started) {
            // The reporter is not waited on; its handles are of no further use.
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        } else {
            std::fprintf(stdout, "the crash reporter %s could not be started (error %u)\n", reporter.c_str(),
                         GetLastError());
        }
    }
    std::fflush(stdout);
    std::remove("last_exception.txt");
    return started;
}
