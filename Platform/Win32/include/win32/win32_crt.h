// The Windows C runtime's random generator: the engine's formulas divide by
// 32767 and stored data may depend on the sequence for a seed. glibc's rand()
// differs, so engine code calls these instead.
#pragma once

#define CRT_RAND_MAX 32767

// Per thread, seeded with 1 as the runtime is.
int crt_rand();
void crt_srand(unsigned int seed);
