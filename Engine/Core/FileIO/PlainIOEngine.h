// The IO engine of the programs and tests that work on plain files (media
// generators, fuzz targets, fixtures): made anew, its fallback mapping takes
// every path as it stands through the default interface.
#pragma once

#include "FileIO/IODirectInterface.h"
#include "Kernel/ref_ptr.h"

// The device id the plain files' interface gives its write notifications, as the game's own default interface.
constexpr int kPlainFilesDevice = 3;

// Creates the IO engine's instance (IOEngine::deleteInstance deletes it) and answers the fallback's interface, for
// mappings of the caller's own over the same files.
ref_ptr<IODirectInterface> createPlainIOEngine();
