// The game's view of the session: which systems take part in it.
#pragma once

#include <cstdint>

class KestruneNetwork {
public:
    // True when that system is connected to the game's network layer: another
    // peer attached to the session. False for ourselves, for 0 and without a session.
    static bool isSystemConnected(uint64_t guid);
};
