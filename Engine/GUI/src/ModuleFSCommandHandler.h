// The player's fscommand channel, turned into queued records of the movie
// service.
#pragma once

#include "SwfPlayer.h"

class ScaleformModule;

class ModuleFSCommandHandler : public swf::FSCommandHandler {
public:
    explicit ModuleFSCommandHandler(ScaleformModule* module) : module_(module) {}
    void callback(swf::MovieState* movie, const char* command, const char* arguments) override;

private:
    ScaleformModule* module_;
};
