// The crash handler: the filter of the structured-exception block around the
// engine run. It writes the exception trace with a copy of the log and hands
// over to the external crash reporter, or asks the user what to do.
#pragma once

#include <windows.h>

#include <string>

class EngineExceptionHandler {
public:
    static void setUserName(const char* name);
    static void setAppName(const char* name);
    static void setAppVersion(const char* version);
    static void setCallCrashReporterOnExcpetion(bool call);
    static void setCatchExceptionsSilently(bool silently);
    static void setExceptionHandlingEnabled(bool enabled);
    // Whether the reporter program may be started at all; off unless the
    // program's settings ask for it. With the reporter switch on and this
    // off, the trace is written and the exception goes on to the system.
    static void setCrashReporterStartAllowed(bool allowed);
    // Answers the crash-reporter switch; despite its name it sets nothing.
    static bool setImmediateCrashReporterOnExcpetion();
    // The bound on the handler's work after a fault (the trace, the reporter's
    // start): past it the process ends as the signal's default would end it.
    // The question box's wait is not counted. 20 s unless set; zero turns
    // the bound off.
    static void setWatchdogSeconds(unsigned seconds);
    static bool exceptionCaught();
    static bool skipEngineUpdate();

    // EXCEPTION_EXECUTE_HANDLER (1), EXCEPTION_CONTINUE_SEARCH (0) or
    // EXCEPTION_CONTINUE_EXECUTION (-1).
    static int handleCoreException(unsigned int code, EXCEPTION_POINTERS* pointers);
    // Starts "CrashReporter.exe" from the program's own folder with the trace
    // path as its one argument, when that trace exists and the start is
    // allowed; "last_exception.txt" is removed in any case. True when the
    // reporter was started.
    static bool openCrashReporterIfExcecptionDumped(const std::string& tracePath);

    static std::string captionFor(unsigned int code);
    // The trace written by the last handled exception, empty when none.
    static const std::string& lastTracePath();

    // The filter in the form the structured-exception guard calls it.
    static int guardFilter(DWORD code, EXCEPTION_POINTERS* pointers, void* context);

private:
    static bool exception_handling_enabled_;
    static bool exception_caught_;
    static bool catch_exceptions_silently_;
    static bool call_crashreporter_on_exception_;
    static bool exception_skip_engine_update_;
    static bool crashreporter_start_allowed_;
    static char user_name_[128];
    static char app_name_[128];
    static char app_version_[128];
};
