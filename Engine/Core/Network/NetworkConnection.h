// One connected peer as the network entity knows it: its identifier and the
// offset of its game timer from ours, which time-stamped messages are
// moved by.
#pragma once

#include <cstdint>

#include "Kernel/Referenced.h"
#include "Kernel/TimeStamp.h"

class NetworkConnection : public Referenced {
public:
    explicit NetworkConnection(uint64_t guid) : guid_(guid) {}

    uint64_t getGUID() const { return guid_; }
    // The peer's game time minus ours; 0 until a clock exchange sets it.
    const TimeStamp& getGameTimerOffset() const { return game_timer_offset_; }
    void setGameTimerOffset(const TimeStamp& offset) { game_timer_offset_ = offset; }
    // The offset the peer measured of our timer (ours minus its), as it reported it; 0 until reported.
    const TimeStamp& getPeerGameTimerOffset() const { return peer_game_timer_offset_; }
    void setPeerGameTimerOffset(const TimeStamp& offset) { peer_game_timer_offset_ = offset; }
    // A settled offset is no longer changed by measurements until one is forced.
    bool isGameTimerSettled() const { return settled_; }
    void setGameTimerSettled(bool settled) { settled_ = settled; }
    // The round trip (seconds) of the exchange the offset came from: the offset is known only to within it,
    // since either stamp may have waited up to that long in a frame. 0 until an exchange.
    double getGameTimerRoundTrip() const { return round_trip_; }
    void setGameTimerRoundTrip(double seconds) { round_trip_ = seconds; }

protected:
    ~NetworkConnection() override = default;

private:
    uint64_t guid_;
    TimeStamp game_timer_offset_;
    TimeStamp peer_game_timer_offset_;
    bool settled_ = false;
    double round_trip_ = 0.0;
};
