// The program's process entry: its options, then the game.
#include <string>
#include <vector>

#include "Tarvisk/GameMain.h"
#include "Tarvisk/ProgramOptions.h"

int main(int argc, char** argv) { return runProgram(std::vector<std::string>(argv, argv + argc), gameVersion()); }
