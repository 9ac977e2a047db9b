/*
 * Defines the defaulted constructor and destructor; starting values come from the header's member
 * initialisers.
 */
#include "src/gfx/PerformanceSettings.h"

PerformanceSettings::PerformanceSettings() = default;

PerformanceSettings::~PerformanceSettings() = default;
