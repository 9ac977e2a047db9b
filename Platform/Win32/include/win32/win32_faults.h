// Synthetic faults of the shutdown for crash-handling runs; the pump and window faults are declared with the
// window functions.
#pragma once

namespace platform {
// PLATFORM_FAULT_AT_TIMER_PERIOD_END=1: timeEndPeriod raises a synthetic access violation (through
// RaiseException, so the innermost guard decides) before it gives the resolution back; a program that
// keeps its timer resolution for the whole run so faults in its last shutdown step. A test may switch it on
// and off.
void setFaultAtTimerPeriodEnd(bool on);
}  // namespace platform
