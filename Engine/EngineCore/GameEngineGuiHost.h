// The running engine as the user interface sees it: installed while the engine runs, removed before it goes.
#pragma once

class GameEngine;

void installGuiHost(GameEngine* engine);
// Removes the host of this engine if it is the one installed.
void removeGuiHost(const GameEngine* engine);
