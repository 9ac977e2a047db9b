// The car's two console commands. Kept apart from the car's own headers: the
// console and the renderer each bring a colour type of their own.
#pragma once

// Links "visVehicleRPM" and "rest vehicle" to their input actions as administrator commands, once per console;
// false (and nothing linked) when there is no console.
bool linkKestruneCarConsoleCommands();
