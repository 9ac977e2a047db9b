// The running engine as the graphics side sees it: installed while the engine runs, removed before it goes.
#pragma once

class GameEngine;

void installGraphicsHost(GameEngine* engine);
// Removes the host of this engine if it is the one installed.
void removeGraphicsHost(const GameEngine* engine);
