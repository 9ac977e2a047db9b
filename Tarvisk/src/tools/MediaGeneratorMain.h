// The main of a media generator that writes records through the IO engine:
// "<program> <folder>", the engine's log kept quiet, an IO engine whose
// fallback mapping writes straight to the folders named, and the engine
// deleted again whatever the writers answered.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Log.h"

namespace media_generator {

// 2 with the usage on stderr for any other argument count, else 0 when `write` answers true for the folder, 1
// when it answers false.
inline int run(int argc, char** argv, const char* program, const char* folderName,
               const std::function<bool(const std::string&)>& write) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <%s>\n", program, folderName);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    createPlainIOEngine();
    const bool ok = write(argv[1]);
    IOEngine::deleteInstance();
    return ok ? 0 : 1;
}

}  // namespace media_generator
