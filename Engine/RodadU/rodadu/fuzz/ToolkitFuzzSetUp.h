// What the toolkit's fuzz targets start from: a silent log, the file system
// reading plain files, and the window manager.
#pragma once

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "FuzzSupport/FuzzSupport.h"
#include "rodadu/WindowManager.h"

// Called once per process; the window manager it made.
inline Rodad::WindowManager* startToolkit() {
    fuzz_support::silenceLog();
    IOEngine* io = IOEngine::createInstance();
    io->setFallbackMapping(IOInterfaceMappingDesc("", "", new DefaultIOInterface(io, 3), '/'));
    return Rodad::WindowManager::createInstance();
}
