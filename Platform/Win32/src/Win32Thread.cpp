/*
 * Emulates Windows threads, their priorities, processor masks, names and thread-local slots on
 * Linux. CreateThread starts a detached pthread and shares a ThreadObject with it; the new thread
 * publishes its id there, runs the start routine, and its Finisher records the exit code and wakes
 * waiters. Since nothing joins the pthread, waiting on a thread means waiting for that object's
 * finished flag, guarded by the same syncMutex as events and mutexes. Thread-local slots are
 * separate: a shared table of slot states and generations, and a table of values per thread.
 */
#include <windows.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "Win32Waitable.h"

namespace {
// The processors the process started with, read before any thread narrows its own.
const cpu_set_t& processAffinity() {
    static const cpu_set_t mask = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            const long count = sysconf(_SC_NPROCESSORS_CONF);
            for (long cpu = 0; cpu < count && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &set);
        }
        return set;
    }();
    return mask;
}
// Forces the mask to be read during static initialisation instead of at the first call, which
// might come after a thread has narrowed its own mask.
const cpu_set_t& g_affinityAtStartup = processAffinity();
}  // namespace

namespace {
using platform::detail::syncMutex;
using platform::detail::Waitable;

constexpr SIZE_T kMinimumStack = 256 * 1024;
const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

std::atomic<int> g_failCreateThread{0};

// Shared by the handle and the running thread, so it survives whichever goes first. Acquiring
// changes nothing: a finished thread stays signalled, and any number of waits on it succeed.
class ThreadObject : public Waitable {
public:
    bool isSignalled(DWORD) const override { return finished; }
    bool acquire(DWORD) override { return false; }

    // All guarded by syncMutex.
    DWORD threadId = 0;
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    SIZE_T stackSize = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    std::condition_variable started;
};

// Carries the arguments of CreateThread across pthread_create, which passes a single pointer. The
// new thread owns and frees it; if no thread could be started, CreateThread does.
struct StartBlock {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

thread_local DWORD t_exitCode = 0;
// The priority of threads not made by CreateThread (main thread and others).
thread_local int t_priority = THREAD_PRIORITY_NORMAL;
// Null on threads that CreateThread did not make.
thread_local ThreadObject* t_self = nullptr;

// Runs when the thread's start routine returns and also when ExitThread
// unwinds the thread, so the handle is signalled on both paths.
struct Finisher {
    std::shared_ptr<ThreadObject> thread;
    ~Finisher() {
        // Mutexes are abandoned before the thread is marked finished, so whoever waits for the
        // thread's end finds them already released. It also has to precede the lock below, because
        // it takes syncMutex itself.
        platform::detail::abandonMutexesOfCallingThread();
        std::lock_guard<std::mutex> lock(syncMutex());
        // This runs on the ending thread, so its own t_exitCode is read: set from the start
        // routine's return value or by ExitThread.
        thread->exitCode = t_exitCode;
        thread->finished = true;
        thread->notifyWaiters();
    }
};

void* threadMain(void* argument) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(argument));
    // Must exist before the start routine runs, so that both a normal return and an unwinding exit
    // pass through it.
    Finisher finisher{block->thread};
    t_self = block->thread.get();
    {
        std::lock_guard<std::mutex> lock(syncMutex());
        // CreateThread sleeps until this becomes non-zero, so it is set before any of the caller's
        // code runs.
        block->thread->threadId = GetCurrentThreadId();
        block->thread->started.notify_all();
    }
    t_exitCode = block->start(block->parameter);
    return nullptr;
}

// For the pseudo handle this returns null without setting an error; callers that accept that
// handle deal with it first.
std::shared_ptr<ThreadObject> threadOf(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        return nullptr;
    }
    auto object = platform::lookupHandleAs<ThreadObject>(handle);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

bool validPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL: return true;
    default: return false;
    }
}

// Nice values run the other way: lower means more processor time. The default case serves
// THREAD_PRIORITY_NORMAL, as SetThreadPriority has already refused unknown values.
int niceFor(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return 0;
    }
}

// The id 0xFFFFFFFF stands for the calling thread.
std::string commPath(DWORD threadId) {
    if (threadId == 0xFFFFFFFFu) threadId = GetCurrentThreadId();
    return "/proc/self/task/" + std::to_string(threadId) + "/comm";
}

// Slots as many as Windows offers; a freed slot's generation moves on so
// that values stored before TlsFree read back as null afterwards.
constexpr DWORD kTlsSlots = 1088;
std::mutex g_tlsMutex;
std::atomic<bool> g_tlsUsed[kTlsSlots];
// Raised by both TlsAlloc and TlsFree. A slot first allocated has generation 1; after a free and a
// new allocation it has 3, so a value stored under 1 no longer matches and reads as null.
std::atomic<uint32_t> g_tlsGeneration[kTlsSlots];

struct TlsEntry {
    LPVOID value;
    uint32_t generation;
};
thread_local std::unique_ptr<TlsEntry[]> t_tls;

// Sets the last error itself, so callers only have to return their failure value.
bool tlsIndexValid(DWORD index) {
    if (index >= kTlsSlots || !g_tlsUsed[index].load(std::memory_order_acquire)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}
}  // namespace

// Locks ask for the caller's id on every entry and exit; the kernel call is
// made once per thread.
namespace {
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_threadId = 0;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
    return t_threadId;
}

// Works only on the calling thread, named by the pseudo handle; a real handle is refused, even the
// thread's own. Returns the previous mask, or 0 on failure.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    if (thread != GetCurrentThread() || mask == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    cpu_set_t current;
    CPU_ZERO(&current);
    if (pthread_getaffinity_np(pthread_self(), sizeof current, &current) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD_PTR previous = 0;
    // The mask has one bit per processor, so on a 64-bit build processors from 64 up can be
    // neither reported nor chosen.
    const int bits = static_cast<int>(sizeof(DWORD_PTR) * 8);
    for (int cpu = 0; cpu < bits && cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &current)) previous |= DWORD_PTR(1) << cpu;
    }
    // As on Windows a thread's processors are some of its process's: the mask is cut to the processors the process
    // was started with (taskset, a container's share), and a mask that keeps none of them is refused.
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (int cpu = 0; cpu < bits && cpu < CPU_SETSIZE; ++cpu) {
        // If the process started on processors 0 to 3, the mask 0x3C (2 to 5) leaves 2 and 3,
        // while 0xF0 leaves none and fails below.
        if ((mask & (DWORD_PTR(1) << cpu)) && CPU_ISSET(cpu, &processAffinity())) CPU_SET(cpu, &wanted);
    }
    if (CPU_COUNT(&wanted) == 0 || pthread_setaffinity_np(pthread_self(), sizeof wanted, &wanted) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return previous;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
    // Reserving stack size is the only flag accepted; others, such as creating the thread
    // suspended, fail here.
    if (!start || (creationFlags & ~STACK_SIZE_PARAM_IS_A_RESERVATION) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Uses up one failure requested through failNextCreateThread(). A failed exchange reloads
    // pending, so threads racing here each consume a different one, and the loop ends when none is
    // left.
    for (int pending = g_failCreateThread.load(); pending > 0;) {
        if (g_failCreateThread.compare_exchange_weak(pending, pending - 1)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    const SIZE_T page = static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE));
    // Raised to the minimum, then rounded up to whole pages: with 4096-byte pages, 0 becomes
    // 262144 and 300000 becomes 303104 (74 pages).
    SIZE_T size = stackSize < kMinimumStack ? kMinimumStack : stackSize;
    size = (size + page - 1) / page * page;

    auto thread = std::make_shared<ThreadObject>();
    thread->stackSize = size;
    auto* block = new StartBlock{thread, start, parameter};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, size);
    // Windows threads start with the process's processors, not their
    // creator's; Linux would inherit a mask the creator narrowed for itself.
    pthread_attr_setaffinity_np(&attributes, sizeof processAffinity(), &processAffinity());
    pthread_t native;
    const int error = pthread_create(&native, &attributes, threadMain, block);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        // No thread took the block over, so it is freed here. After a successful start it must not
        // be touched, as the new thread may already have deleted it.
        delete block;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD id = 0;
    {
        // The id is known once the thread runs; Windows gives it at once.
        std::unique_lock<std::mutex> lock(syncMutex());
        // The condition also covers a thread that ran, or even finished, before this point: its id
        // is already set and the wait returns at once.
        thread->started.wait(lock, [&] { return thread->threadId != 0; });
        id = thread->threadId;
    }
    if (threadId) *threadId = id;
    return platform::registerHandle(thread);
}

void ExitThread(DWORD exitCode) {
    t_exitCode = exitCode;
    // Unwinds the thread, so the start wrapper still records the code.
    pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    if (!exitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (thread == kCurrentThreadPseudoHandle) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto object = threadOf(thread);
    if (!object) return FALSE;
    std::lock_guard<std::mutex> lock(syncMutex());
    *exitCode = object->finished ? object->exitCode : STILL_ACTIVE;
    return TRUE;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudoHandle; }

DWORD GetThreadId(HANDLE thread) {
    // The pseudo handle means whichever thread uses it, so it is answered from the caller's own id
    // and not looked up.
    if (thread == kCurrentThreadPseudoHandle) return GetCurrentThreadId();
    auto object = threadOf(thread);
    if (!object) return 0;
    std::lock_guard<std::mutex> lock(syncMutex());
    return object->threadId;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (!validPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD target = 0;
    if (thread == kCurrentThreadPseudoHandle) {
        target = GetCurrentThreadId();
        t_priority = priority;
        // Keeps the shared object in step, so that asking through the thread's real handle gives
        // the same priority.
        if (t_self) {
            std::lock_guard<std::mutex> lock(syncMutex());
            t_self->priority = priority;
        }
    } else {
        auto object = threadOf(thread);
        if (!object) return FALSE;
        std::lock_guard<std::mutex> lock(syncMutex());
        object->priority = priority;
        // The priority is still recorded, but the kernel is not asked: the id of an ended thread
        // may have been given to another one.
        if (object->finished) return TRUE;
        target = object->threadId;
    }
    // Raising needs privileges Linux usually does not grant; that refusal is
    // not the caller's failure.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(target), niceFor(priority));
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    if (thread == kCurrentThreadPseudoHandle) return t_priority;
    auto object = threadOf(thread);
    if (!object) return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard<std::mutex> lock(syncMutex());
    return object->priority;
}

BOOL SwitchToThread() {
    ::sched_yield();
    return TRUE;
}

DWORD TlsAlloc() {
    std::lock_guard<std::mutex> lock(g_tlsMutex);
    for (DWORD i = 0; i < kTlsSlots; ++i) {
        if (!g_tlsUsed[i].load(std::memory_order_relaxed)) {
            // The new generation is in place before the slot is marked used; the release store,
            // paired with the acquire load in tlsIndexValid(), makes it visible to a thread that
            // sees the slot as used.
            g_tlsGeneration[i].fetch_add(1, std::memory_order_relaxed);
            g_tlsUsed[i].store(true, std::memory_order_release);
            return i;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
    std::lock_guard<std::mutex> lock(g_tlsMutex);
    // Checked under the lock, so when two threads free the same index, one succeeds and the other
    // gets an error.
    if (!tlsIndexValid(index)) return FALSE;
    g_tlsGeneration[index].fetch_add(1, std::memory_order_relaxed);
    g_tlsUsed[index].store(false, std::memory_order_release);
    return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
    if (!tlsIndexValid(index)) return nullptr;
    // Null is also a legitimate stored value; the cleared error lets the caller tell it from an
    // invalid index.
    SetLastError(ERROR_SUCCESS);
    if (!t_tls) return nullptr;
    const TlsEntry& entry = t_tls[index];
    return entry.generation == g_tlsGeneration[index].load(std::memory_order_acquire) ? entry.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (!tlsIndexValid(index)) return FALSE;
    // The table is made on a thread's first store, zeroed, and goes away with the thread; what the
    // stored pointers refer to is not freed.
    if (!t_tls) t_tls.reset(new TlsEntry[kTlsSlots]());
    t_tls[index] = TlsEntry{value, g_tlsGeneration[index].load(std::memory_order_acquire)};
    return TRUE;
}

namespace platform {
bool setThreadName(DWORD threadId, const char* name) {
    if (!name) return false;
    // Linux allows 15 characters plus the terminator and refuses longer names, so
    // "background-worker-1" is cut to "background-work".
    char cut[16];
    std::snprintf(cut, sizeof cut, "%s", name);
    if (threadId == 0xFFFFFFFFu || threadId == GetCurrentThreadId()) {
        return pthread_setname_np(pthread_self(), cut) == 0;
    }
    // Another thread of this process is renamed through its comm file; an id that is not one of
    // this process's threads has no such file, and the call returns false.
    std::ofstream comm(commPath(threadId));
    if (!comm) return false;
    comm << cut;
    comm.flush();
    return static_cast<bool>(comm);
}

// Returns an empty string if the thread does not exist, as the file then cannot be opened.
std::string threadName(DWORD threadId) {
    std::ifstream comm(commPath(threadId));
    std::string name;
    std::getline(comm, name);
    return name;
}

// Makes the next count calls of CreateThread that pass the argument check fail with
// ERROR_NOT_ENOUGH_MEMORY. It replaces any number still pending; zero or less cancels them.
void failNextCreateThread(int count) { g_failCreateThread.store(count < 0 ? 0 : count); }

// Gives the size after the minimum and page rounding, not the one the caller asked for; 0 means
// the handle is not a thread's.
SIZE_T threadStackSize(HANDLE thread) {
    auto object = platform::lookupHandleAs<ThreadObject>(thread);
    if (!object) return 0;
    std::lock_guard<std::mutex> lock(syncMutex());
    return object->stackSize;
}
}  // namespace platform
