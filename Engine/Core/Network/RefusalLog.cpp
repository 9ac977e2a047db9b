/*
 * Keeps one map entry per sender and kind, with the start of its window, the refusals not yet
 * logged and the latest line. Time is looked at only inside refuse and flush, so a pending count
 * waits until one of them runs.
 */
#include "Network/RefusalLog.h"

#include <chrono>

#include "Kernel/Log.h"

int64_t RefusalLog::now() const {
    if (clock_ms_) return clock_ms_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RefusalLog::write(const std::string& line, uint64_t times) {
    ++lines_;
    if (times <= 1) {
        LOG_WARNING(Log::NO_NAME, line);
    } else {
        LOG_WARNING(Log::NO_NAME, line + " (" + std::to_string(times) + " times within a second)");
    }
}

void RefusalLog::refuse(uint64_t sender, const std::string& kind, const std::string& line) {
    ++total_;
    const int64_t at = now();
    auto key = std::make_pair(sender, kind);
    auto it = counts_.find(key);
    if (it != counts_.end()) {
        ++it->second.suppressed;
        it->second.line = line;
        // With refusals at 0, 300, 600 and 1200 ms, the first is logged at once, the next two
        // return here, and the last writes "3 times" and starts a window at 1200.
        if (at - it->second.window_start_ms < kWindowMs) return;
        // The window is over: its count, this refusal among them, and a new window.
        write(it->second.line, it->second.suppressed);
        it->second.window_start_ms = at;
        it->second.suppressed = 0;
        return;
    }
    if (counts_.size() >= kMaxKeys) flush();
    if (counts_.size() >= kMaxKeys) {
        // Every key is within its window: the oldest is written out early to make room.
        auto oldest = counts_.begin();
        for (auto c = counts_.begin(); c != counts_.end(); ++c)
            if (c->second.window_start_ms < oldest->second.window_start_ms) oldest = c;
        if (oldest->second.suppressed > 0) write(oldest->second.line, oldest->second.suppressed);
        counts_.erase(oldest);
    }
    Count& fresh = counts_[std::move(key)];
    fresh.window_start_ms = at;
    fresh.line = line;
    write(line, 1);
}

void RefusalLog::flush() {
    const int64_t at = now();
    for (auto it = counts_.begin(); it != counts_.end();) {
        if (at - it->second.window_start_ms < kWindowMs) {
            ++it;
            continue;
        }
        // A count of zero means the first refusal, already logged, was the only one. Once its
        // entry is erased, the next refusal of that kind is logged at once again.
        if (it->second.suppressed > 0) write(it->second.line, it->second.suppressed);
        it = counts_.erase(it);
    }
}
