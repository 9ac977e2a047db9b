// One connected peer as the network entity knows it: its identifier and the
// offset of its game timer from ours, which time-stamped messages are
// moved by.
#pragma once

#include <cstdint>

#include "Core/Kernel/Referenced.h"
#include "Core/Kernel/TimeStamp.h"

class NetworkConnection : public Referenced {
public:
    explicit NetworkConnection(uint64_t guid) : guid_(guid) {}

    uint64_t getGUID() const { return guid_; }
    // The peer's game time minus ours; 0 until a clock exchange sets it.
    const TimeStamp& getGameTimerOffset() const { return game_timer_offset_; }
    void setGameTimerOffset(const TimeStamp& offset) { game_timer_offset_ = offset; }

protected:
    ~NetworkConnection() override = default;

private:
    uint64_t guid_;
    TimeStamp game_timer_offset_;
};
