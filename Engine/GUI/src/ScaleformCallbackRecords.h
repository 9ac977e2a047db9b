// The callbacks of movies, queued until the movie service's main thread
// delivers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ScaleformKit.h"

// One ExternalInterface call of a movie, queued until the main thread
// delivers it. The raising movie is named by its serial, which a movie made
// later at the same address does not share.
struct ExternalInterfaceDataHolder {
    uint64_t movie = 0;
    std::string method;
    std::vector<Scaleform::GFx::Value> arguments;
};
// One fscommand of a movie, queued likewise.
struct FsCommandDataHolder {
    uint64_t movie = 0;
    std::string command;
    std::string arguments;
};
