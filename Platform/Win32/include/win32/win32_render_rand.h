// A second stream of the Windows runtime's rule, for what is only drawn:
// cloud turns and densities, plant placement, glow and overlay jitter, dirt
// offsets, light flicker and decal turns. The game's own logic (the AI, car
// damage, turret delays) draws crt_rand alone, so how much is drawn in a frame
// never moves what the game does.
#pragma once

// Per thread, seeded with 1 as the runtime is; 0 to 32767.
int crt_render_rand();
void crt_render_srand(unsigned int seed);
