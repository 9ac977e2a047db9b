// Reads the input as a reply of the leaderboard service to a board request. A reply that is taken holds no more
// entries than a board has, each with a user of bounded length and a finite value; a refused one leaves the
// entries as they were.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "EventNodeRoundTrip.h"
#include "Tarvisk/events/VellornLeaderboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::silenceLog();
    const std::string reply(reinterpret_cast<const char*>(data), size);
    std::vector<LeaderboardEntry> entries(1, LeaderboardEntry{"before", 7, 1.5f});
    if (!VellornLeaderboard::readBoardReply(reply, entries)) {
        fuzz_support::check(entries.size() == 1 && entries[0].user_ == "before" && entries[0].rank_ == 7);
        return 0;
    }
    fuzz_support::check(entries.size() <= VellornLeaderboard::kMaxEntries);
    for (const LeaderboardEntry& entry : entries) {
        fuzz_support::check(entry.user_.size() <= VellornLeaderboard::kMaxUserBytes);
        fuzz_support::check(std::isfinite(entry.value_));
    }
    return 0;
}
