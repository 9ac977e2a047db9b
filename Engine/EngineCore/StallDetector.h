// The thread that keeps the loading screen moving while the main thread is
// blocked: it waits on an event that the main thread signals after each of
// its own loading frames, and draws a frame itself when the wait runs out.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>

class StallDetector {
public:
    enum FrameResult {
        // The device was busy: try again soon.
        FRAME_BUSY,
        // Nothing was to be drawn (renderer suspended, drawing switched off).
        FRAME_SKIPPED,
        FRAME_DRAWN,
    };
    class Client {
    public:
        virtual bool isStallDrawingOn() const = 0;
        virtual FrameResult drawStallFrame() = 0;

    protected:
        ~Client() = default;
    };
    // Waits on the event for at most the time-out; true when it was signalled.
    // Tests put a clock of their own behind it.
    typedef std::function<bool(HANDLE event, int milliseconds)> WaitFunction;

    // Milliseconds.
    static constexpr int kFirstWait = 2;
    static constexpr int kBusyRetry = 5;
    static constexpr int kFrameInterval = 33;
    static constexpr const char* kThreadName = "Stall Detector Thread";

    explicit StallDetector(Client* client);
    // Stops and joins the thread.
    ~StallDetector();
    StallDetector(const StallDetector&) = delete;
    StallDetector& operator=(const StallDetector&) = delete;

    // False, logged, when the event or the thread cannot be made.
    bool start(WaitFunction wait = WaitFunction());
    // Tells the thread to end, wakes it and waits until it has.
    void stop();
    bool isRunning() const { return thread_ != nullptr; }

    // The main thread drew a loading frame: the time-out starts again.
    void signal();
    void setStallWait(int milliseconds) { stall_wait_.store(milliseconds); }
    int getStallWait() const { return stall_wait_.load(); }
    void requestQuit() { quit_.store(true); }
    bool isQuitRequested() const { return quit_.load(); }

private:
    static DWORD threadMain(LPVOID self);
    void run();

    Client* client_;
    WaitFunction wait_;
    HANDLE event_ = nullptr;
    HANDLE thread_ = nullptr;
    std::atomic<int> stall_wait_{kFrameInterval};
    std::atomic<bool> quit_{false};
};
