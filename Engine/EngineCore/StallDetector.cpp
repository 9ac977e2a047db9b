/*
 * Runs a thread that draws loading frames whenever the main thread has not signalled in time.
 * Starting creates the event and then the thread, the loop alternates between waiting and drawing,
 * and stopping joins the thread before its handles go. The quit flag and the wait length are
 * atomics because both threads use them. The client is a raw pointer and has to outlive the
 * thread.
 */
#include "EngineCore/StallDetector.h"

#include "Kernel/Log.h"
#include "Kernel/Thread.h"

namespace {
bool waitOnEvent(HANDLE event, int milliseconds) {
    return WaitForSingleObject(event, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0;
}
}  // namespace

StallDetector::StallDetector(Client* client) : client_(client) {}

StallDetector::~StallDetector() { stop(); }

bool StallDetector::start(WaitFunction wait) {
    if (thread_) return true;
    wait_ = wait ? std::move(wait) : WaitFunction(waitOnEvent);
    quit_.store(false);
    stall_wait_.store(kFrameInterval);
    // Flags of 0 make the event auto-reset and unsignalled at first, so one signal releases one
    // wait.
    event_ = CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
    if (!event_) {
        LOG_ERROR(Log::NO_NAME,
                  "the stall detector's event cannot be created; loading frames come only from the "
                  "main thread");
        return false;
    }
    thread_ = Thread::startThreadOS(&StallDetector::threadMain, this);
    if (!thread_) {
        LOG_ERROR(Log::NO_NAME,
                  "the stall detector thread cannot be started; loading frames come only from the "
                  "main thread");
        CloseHandle(event_);
        event_ = nullptr;
        return false;
    }
    return true;
}

void StallDetector::stop() {
    // Set before the wake-up, so that the woken thread finds it. Calling stop from drawStallFrame
    // would make the thread wait for itself.
    quit_.store(true);
    if (event_) SetEvent(event_);
    if (thread_) {
        // Whatever the thread reads must outlive it, so it is joined here.
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (event_) {
        CloseHandle(event_);
        event_ = nullptr;
    }
}

void StallDetector::signal() {
    if (event_) SetEvent(event_);
}

DWORD StallDetector::threadMain(LPVOID self) {
    static_cast<StallDetector*>(self)->run();
    return 0;
}

void StallDetector::run() {
    setThreadNameForDebugger(kCallingThreadId, kThreadName);
    while (!quit_.load()) {
        const bool signalled = wait_(event_, stall_wait_.load());
        // Checked again after the wait, so a stop that came meanwhile draws no further frame.
        if (quit_.load()) break;
        if (signalled) continue;
        // A drawing pass is always followed by one that returns at once.
        SetEvent(event_);
        if (!client_->isStallDrawingOn()) continue;
        switch (client_->drawStallFrame()) {
        case FRAME_BUSY: stall_wait_.store(kBusyRetry); break;
        case FRAME_DRAWN: stall_wait_.store(kFrameInterval); break;
        case FRAME_SKIPPED: break;
        }
    }
}
