// The program's process entry: its options, then the game.
#include <string>
#include <vector>

#include "Tarvisk/ProgramOptions.h"

#ifndef TARVISK_VERSION
#define TARVISK_VERSION "unknown"
#endif

int main(int argc, char** argv) { return runProgram(std::vector<std::string>(argv, argv + argc), TARVISK_VERSION); }
