// The engine's reliable time: a count of seconds, 8 bytes wherever it is
// stored or sent.
#pragma once

struct TimeStamp {
    double seconds = 0.0;
};
static_assert(sizeof(TimeStamp) == 8, "a time stamp is sent as 8 bytes");
