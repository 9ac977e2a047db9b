// Wall-clock timing with the performance counter. A watch belongs to the
// thread that uses it; the static functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

struct TimingRecord;

class StopWatch {
public:
    // Tag, file and line only label the call site; the watch starts running.
    StopWatch(const char* tag, const char* file, int line);
    ~StopWatch();

    void start(const char* tag);
    void stop();
    // Seconds from start to now while running, from start to stop otherwise.
    float getTime() const;
    float getTimeAndStop();
    // Seconds since the last start or restart, restarting at that same tick so
    // consecutive intervals leave no gap; 0 and no change when stopped.
    float getTimeAndRestart();

    static int64_t currentSystemTicks();
    static int64_t currentSystemFrequence();
    static float convertTicksToTime(int64_t ticks);
    static float currentSystemTime();
    static std::string generateTimingStats(TimingRecord* records);

private:
    static float ticksToSeconds(int64_t ticks);

    int64_t start_;
    int64_t stop_;
    bool running_;
    uint32_t reserved_;
};
