#pragma once

enum PacketPriority { IMMEDIATE_PRIORITY, HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY, NUMBER_OF_PRIORITIES };

// Reliable kinds travel on the ordered reliable channel; unreliable kinds on
// the sequenced one, where a packet older than one already delivered is dropped.
enum PacketReliability {
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
    NUMBER_OF_RELIABILITIES
};
