// The player's fscommand channel, turned into queued records of the movie
// service.
#pragma once

#include "ScaleformKit.h"

class ScaleformModule;

class ModuleFSCommandHandler : public Scaleform::GFx::FSCommandHandler {
public:
    explicit ModuleFSCommandHandler(ScaleformModule* module) : module_(module) {}
    void callback(Scaleform::GFx::Movie* movie, const char* command, const char* arguments) override;

private:
    ScaleformModule* module_;
};
