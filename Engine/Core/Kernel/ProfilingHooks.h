// Hooks the profiler asks before a zone begins or finishes.
#pragma once

struct Prof_Zone;

bool DebugWaitBeforeBeginScope(Prof_Zone& zone);
bool DebugWaitBeforeFinishedScope();
