#include <windows.h>

#include <execinfo.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <setjmp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>

#include "win32/win32_utf.h"

extern char** environ;

namespace {

// The Windows command-line rules, on code units of either width.
template <class Str>
std::vector<Str> splitWindows(const Str& line) {
    using C = typename Str::value_type;
    std::vector<Str> args;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](C c) { return c == C(' ') || c == C('\t'); };
    // The program name: up to the next blank, or inside quotes up to the next
    // quote; backslashes are plain characters there.
    if (n > 0) {
        Str first;
        if (line[0] == C('"')) {
            i = 1;
            while (i < n && line[i] != C('"')) first += line[i++];
            if (i < n) ++i;
        } else {
            while (i < n && !blank(line[i])) first += line[i++];
        }
        args.push_back(first);
    }
    while (true) {
        while (i < n && blank(line[i])) ++i;
        if (i >= n) break;
        Str arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(line[i]))) {
            if (line[i] == C('\\')) {
                size_t slashes = 0;
                while (i < n && line[i] == C('\\')) {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == C('"')) {
                    arg.append(slashes / 2, C('\\'));
                    if (slashes % 2 == 1) {
                        arg += C('"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, C('\\'));
                }
            } else if (line[i] == C('"')) {
                if (quoted && i + 1 < n && line[i + 1] == C('"')) {
                    arg += C('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

// ---- processes -----------------------------------------------------------------

class ProcessObject : public platform::KernelObject {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid) {}
    DWORD exitCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!reaped_) {
            int status = 0;
            pid_t waited = waitpid(pid_, &status, WNOHANG);
            if (waited == pid_) {
                reaped_ = true;
                code_ = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                          : static_cast<DWORD>(128 + WTERMSIG(status));
            } else if (waited < 0 && errno == ECHILD && ::kill(pid_, 0) != 0 && errno == ESRCH) {
                // Not a child (opened by id): it has ended, with a status unknown here.
                reaped_ = true;
                code_ = 0;
            }
        }
        return reaped_ ? code_ : STILL_ACTIVE;
    }

private:
    std::mutex mutex_;
    pid_t pid_;
    bool reaped_ = false;
    DWORD code_ = STILL_ACTIVE;
};

class ThreadOfProcess : public platform::KernelObject {};

bool isExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".exe";
}

int fdForStdHandle(HANDLE h) {
    if (h == GetStdHandle(STD_INPUT_HANDLE)) return 0;
    if (h == GetStdHandle(STD_OUTPUT_HANDLE)) return 1;
    if (h == GetStdHandle(STD_ERROR_HANDLE)) return 2;
    return -1;
}

// ---- structured exceptions ----------------------------------------------------------

struct GuardFrame {
    sigjmp_buf env;
    platform::ExceptionFilter filter;
    void* context;
    GuardFrame* outer;
};

thread_local GuardFrame* t_guard = nullptr;
thread_local uintptr_t t_stackLow = 0;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
struct sigaction g_previous[NSIG];
std::once_flag g_installOnce;
constexpr size_t kAltStackSize = 512 * 1024;

struct AltStack {
    void* memory = nullptr;
    stack_t previous{};
    int depth = 0;
};
thread_local AltStack t_altStack;

void handOnToSystem(int sig, siginfo_t* info, void* uc) {
    const struct sigaction& prev = g_previous[sig];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, uc);
        return;
    }
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: the signal is blocked while we run, so it is delivered,
    // and ends the process, as soon as the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Offers the record to the guards from the innermost outwards. Returns the
// answer that ended the search: EXECUTE_HANDLER never returns (it jumps to the
// guard), CONTINUE_EXECUTION or, when no guard took it, CONTINUE_SEARCH.
int dispatch(EXCEPTION_RECORD& record, CONTEXT& context) {
    EXCEPTION_POINTERS pointers{&record, &context};
    for (GuardFrame* frame = t_guard; frame; frame = frame->outer) {
        const int answer = frame->filter(record.ExceptionCode, &pointers, frame->context);
        if (answer == EXCEPTION_EXECUTE_HANDLER) {
            t_guard = frame->outer;
            siglongjmp(frame->env, 1);
        }
        if (answer == EXCEPTION_CONTINUE_EXECUTION) {
            return EXCEPTION_CONTINUE_EXECUTION;
        }
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void onSignal(int sig, siginfo_t* info, void* uc) {
    if (!t_guard) {
        handOnToSystem(sig, info, uc);
        return;
    }
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    uintptr_t sp = 0;
#if defined(__x86_64__)
    if (uc) {
        const ucontext_t* u = static_cast<const ucontext_t*>(uc);
        context.Rip = static_cast<DWORD64>(u->uc_mcontext.gregs[REG_RIP]);
        context.Rsp = static_cast<DWORD64>(u->uc_mcontext.gregs[REG_RSP]);
        context.Rbp = static_cast<DWORD64>(u->uc_mcontext.gregs[REG_RBP]);
        sp = static_cast<uintptr_t>(context.Rsp);
    }
#endif
    context.NativeContext = uc;
    const uintptr_t addr = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    bool nearStack = false;
    if (sig == SIGSEGV && addr != 0) {
        const uintptr_t distance = addr > sp ? addr - sp : sp - addr;
        nearStack = (sp != 0 && distance < 65536) ||
                    (t_stackLow != 0 && addr + 1024 * 1024 > t_stackLow && addr < t_stackLow + 65536);
    }
    record.ExceptionCode = platform::exceptionCodeForSignal(sig, info ? info->si_code : 0, nearStack);
    record.ExceptionAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(context.Rip));
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION || record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
        ULONG_PTR kind = 0;
#if defined(__x86_64__)
        if (uc) {
            const greg_t err = static_cast<const ucontext_t*>(uc)->uc_mcontext.gregs[REG_ERR];
            if (err & 0x10)
                kind = 8;
            else if (err & 0x2)
                kind = 1;
        }
#endif
        record.NumberParameters = 2;
        record.ExceptionInformation[0] = kind;
        record.ExceptionInformation[1] = static_cast<ULONG_PTR>(addr);
    }
    if (dispatch(record, context) == EXCEPTION_CONTINUE_EXECUTION) {
        return;
    }
    handOnToSystem(sig, info, uc);
}

bool dispatchSoftware(DWORD code, DWORD flags, DWORD count, const ULONG_PTR* args) {
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = flags;
    record.ExceptionAddress = __builtin_return_address(0);
    record.NumberParameters = count > EXCEPTION_MAXIMUM_PARAMETERS ? EXCEPTION_MAXIMUM_PARAMETERS : count;
    for (DWORD k = 0; k < record.NumberParameters && args; ++k) record.ExceptionInformation[k] = args[k];
    CONTEXT context{};
    context.Rip = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    context.Rsp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    context.Rbp = context.Rsp;
    return dispatch(record, context) == EXCEPTION_CONTINUE_EXECUTION;
}

[[noreturn]] void abortBySystem() {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGABRT, &dfl, nullptr);
    std::abort();
}

// Set while an exception that reached std::terminate is held by the
// runtime's catch; the guard that handles it ends that catch, which frees it.
thread_local bool t_terminateCatchOpen = false;

[[noreturn]] void onTerminate() {
    t_terminateCatchOpen = static_cast<bool>(std::current_exception());
    dispatchSoftware(EXCEPTION_CPP_UNCAUGHT, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    abortBySystem();
}

void installHandlers() {
    // glibc loads its unwinder on the first backtrace; doing that inside a
    // signal handler would allocate, so it is done here once.
    void* warm[4];
    backtrace(warm, 4);
    for (int sig : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        // Not deferred: a fault inside a filter (a crash handler writing its
        // trace) must reach the inner guard instead of killing the process.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, &g_previous[sig]);
    }
    std::set_terminate(onTerminate);
}

void enterAltStack() {
    AltStack& s = t_altStack;
    if (s.depth++ > 0) return;
    s.memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (s.memory == MAP_FAILED) {
        s.memory = nullptr;
        return;
    }
    stack_t ours{};
    ours.ss_sp = s.memory;
    ours.ss_size = kAltStackSize;
    sigaltstack(&ours, &s.previous);
}

void leaveAltStack() {
    AltStack& s = t_altStack;
    if (--s.depth > 0 || !s.memory) return;
    if (s.previous.ss_sp && !(s.previous.ss_flags & SS_DISABLE)) {
        sigaltstack(&s.previous, nullptr);
    } else {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    munmap(s.memory, kAltStackSize);
    s.memory = nullptr;
}

uintptr_t lowestStackAddress() {
    pthread_attr_t attr;
    uintptr_t low = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0) low = reinterpret_cast<uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }
    return low;
}

std::u16string g_commandLine;
std::once_flag g_commandLineOnce;
}  // namespace

// ---- processes ---------------------------------------------------------------------

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL inheritHandles, DWORD, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
    std::vector<std::string> args = platform::splitCommandLine(commandLine ? commandLine : "");
    std::string program = applicationName ? applicationName : (args.empty() ? std::string() : args[0]);
    if (program.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (args.empty()) args.push_back(program);
    if (!isExecutable(program) && endsWithExe(program) && isExecutable(program.substr(0, program.size() - 4))) {
        program = program.substr(0, program.size() - 4);
    }
    if (!isExecutable(program)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (startupInfo && (startupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        const HANDLE handles[3] = {startupInfo->hStdInput, startupInfo->hStdOutput, startupInfo->hStdError};
        for (int target = 0; target < 3; ++target) {
            const int fd = fdForStdHandle(handles[target]);
            if (fd >= 0 && fd != target) posix_spawn_file_actions_adddup2(&actions, fd, target);
        }
    }
    if (!inheritHandles) {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    if (currentDirectory && *currentDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, currentDirectory);
    }

    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** env = environ;
    if (environment) {
        for (const char* p = static_cast<const char*>(environment); *p; p += std::strlen(p) + 1) {
            envStrings.emplace_back(p);
        }
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(rc == ENOENT   ? ERROR_FILE_NOT_FOUND
                     : rc == EACCES ? ERROR_ACCESS_DENIED
                                    : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (processInformation) {
        processInformation->hProcess = platform::registerHandle(std::make_shared<ProcessObject>(pid));
        processInformation->hThread = platform::registerHandle(std::make_shared<ThreadOfProcess>());
        processInformation->dwProcessId = static_cast<DWORD>(pid);
        processInformation->dwThreadId = static_cast<DWORD>(pid);
    }
    return TRUE;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    const pid_t pid = static_cast<pid_t>(processId);
    // A process that exists but may not be signalled answers EPERM: it runs.
    if (processId == 0 || pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return platform::registerHandle(std::make_shared<ProcessObject>(pid));
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
    auto object = platform::lookupHandleAs<ProcessObject>(process);
    if (!object || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = object->exitCode();
    return TRUE;
}

// ---- program, command line, user ---------------------------------------------------

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !fileName || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len = static_cast<size_t>(n);
    if (len + 1 > size) {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path, len);
    fileName[len] = '\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(len);
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char scratch[4096];
    if (getpwuid_r(getuid(), &pw, scratch, sizeof scratch, &found) == 0 && found && found->pw_name) {
        name = found->pw_name;
    } else if (const char* env = std::getenv("USER")) {
        name = env;
    } else {
        name = std::to_string(getuid());
    }
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

LPCWSTR GetCommandLineW() {
    std::call_once(g_commandLineOnce, [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\0') {
                args.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
        if (start < all.size()) args.push_back(all.substr(start));
        g_commandLine = utf::utf8ToUtf16(platform::joinCommandLine(args));
    });
    return g_commandLine.c_str();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argumentCount) {
    if (!argumentCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string line = commandLine ? std::u16string(commandLine) : std::u16string();
    std::vector<std::u16string> args;
    if (line.empty()) {
        // Windows answers with the program's path for an empty line.
        char path[4096];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
        args.push_back(utf::utf8ToUtf16(std::string(path, n)));
    } else {
        args = splitWindows(line);
    }
    // One block: the pointer array, then the strings, freed by one LocalFree.
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
    for (const auto& a : args) bytes += (a.size() + 1) * sizeof(WCHAR);
    char* block = static_cast<char*>(std::malloc(bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LPWSTR* table = reinterpret_cast<LPWSTR*>(block);
    WCHAR* text = reinterpret_cast<WCHAR*>(block + (args.size() + 1) * sizeof(LPWSTR));
    for (size_t k = 0; k < args.size(); ++k) {
        table[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    table[args.size()] = nullptr;
    *argumentCount = static_cast<int>(args.size());
    return table;
}

HANDLE LocalFree(HANDLE memory) {
    std::free(memory);
    return nullptr;
}

int WideCharToMultiByte(UINT, DWORD, LPCWSTR wide, int wideCount, LPSTR multiByte, int multiByteCount, LPCSTR,
                        BOOL* usedDefaultChar) {
    if (!wide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = wideCount < 0 ? std::char_traits<char16_t>::length(wide) + 1 : static_cast<size_t>(wideCount);
    bool replaced = false;
    std::string out = utf::utf16ToUtf8(std::u16string_view(wide, n), &replaced);
    if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
    if (multiByteCount == 0) return static_cast<int>(out.size());
    if (!multiByte || static_cast<size_t>(multiByteCount) < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(multiByte, out.data(), out.size());
    return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT, DWORD, LPCSTR multiByte, int multiByteCount, LPWSTR wide, int wideCount) {
    if (!multiByte) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = multiByteCount < 0 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
    std::u16string out = utf::utf8ToUtf16(std::string(multiByte, n));
    if (wideCount == 0) return static_cast<int>(out.size());
    if (!wide || static_cast<size_t>(wideCount) < out.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
    return static_cast<int>(out.size());
}

// ---- structured exceptions ----------------------------------------------------------

void RaiseException(DWORD code, DWORD flags, DWORD argumentCount, const ULONG_PTR* arguments) {
    std::call_once(g_installOnce, installHandlers);
    if (dispatchSoftware(code, flags, argumentCount, arguments)) {
        return;
    }
    abortBySystem();
}

namespace platform {

bool runGuarded(const std::function<void()>& body, ExceptionFilter filter, void* context) {
    std::call_once(g_installOnce, installHandlers);
    if (t_stackLow == 0) t_stackLow = lowestStackAddress();
    enterAltStack();
    GuardFrame frame;
    frame.filter = filter;
    frame.context = context;
    frame.outer = t_guard;
    bool completed = false;
    if (sigsetjmp(frame.env, 1) == 0) {
        t_guard = &frame;
        body();
        completed = true;
    }
    t_guard = frame.outer;
    if (!completed && t_terminateCatchOpen) {
        t_terminateCatchOpen = false;
        __cxxabiv1::__cxa_end_catch();
    }
    leaveAltStack();
    return completed;
}

DWORD exceptionCodeForSignal(int signal, int signalCode, bool nearStackLimit) {
    switch (signal) {
    case SIGSEGV: return nearStackLimit ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return signalCode == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
    case SIGILL:
        return (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG) ? EXCEPTION_PRIV_INSTRUCTION
                                                                      : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    case SIGABRT:
        // What the Windows runtime raises for abort() and failed checks.
        return STATUS_STACK_BUFFER_OVERRUN;
    case SIGTRAP: return EXCEPTION_BREAKPOINT;
    default: return EXCEPTION_NONCONTINUABLE_EXCEPTION;
    }
}

std::string quoteCommandLineArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
        } else if (c == '"') {
            out.append(slashes + 1, '\\');
            out += '"';
            slashes = 0;
            continue;
        } else {
            slashes = 0;
        }
        if (c != '"') out += c;
    }
    out.append(slashes, '\\');
    out += '"';
    return out;
}

std::string joinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (size_t k = 0; k < arguments.size(); ++k) {
        if (k > 0) line += ' ';
        if (k == 0) {
            // The program name has no escapes: quotes only around blanks.
            const std::string& a = arguments[0];
            line += (a.empty() || a.find_first_of(" \t") != std::string::npos) ? "\"" + a + "\"" : a;
        } else {
            line += quoteCommandLineArgument(arguments[k]);
        }
    }
    return line;
}

std::vector<std::string> splitCommandLine(const std::string& commandLine) { return splitWindows(commandLine); }

std::string programFolder() {
    char path[4096];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string full(path, n);
    const size_t slash = full.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : full.substr(0, slash + 1);
}

}  // namespace platform
