// Refusals of what peers send, logged without flooding the log: the first
// refusal of a kind from a sender is logged at once, the later ones are
// counted, and the count is logged once a second (with the next refusal after
// the second, or by flush). A rogue sender at the link's rate
// then writes a line a second per kind instead of one a datagram.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

class RefusalLog {
public:
    // The window one count spans.
    static constexpr int64_t kWindowMs = 1000;
    // Senders and kinds counted at once at most; beyond it the oldest finished counts are logged and dropped.
    static constexpr size_t kMaxKeys = 256;

    // The millisecond clock the windows are measured on (null: the steady clock).
    void setClock(std::function<int64_t()> clockMs) { clock_ms_ = std::move(clockMs); }

    // One refusal of the kind (a short text naming what was refused) from the sender; line is what the log shows.
    void refuse(uint64_t sender, const std::string& kind, const std::string& line);
    // Logs the counts whose window is over.
    void flush();
    // Every refusal since the start.
    uint64_t getTotal() const { return total_; }
    // The lines written so far.
    uint64_t getLinesWritten() const { return lines_; }

private:
    struct Count {
        int64_t window_start_ms = 0;
        uint64_t suppressed = 0;
        std::string line;
    };
    int64_t now() const;
    void write(const std::string& line, uint64_t times);

    std::function<int64_t()> clock_ms_;
    std::map<std::pair<uint64_t, std::string>, Count> counts_;
    uint64_t total_ = 0;
    uint64_t lines_ = 0;
};
