// The player's ExternalInterface channel, turned into queued records of the
// movie service.
#pragma once

#include "SwfPlayer.h"

class ScaleformModule;

class ModuleExternalInterfaceHandler : public swf::ExternalInterface {
public:
    explicit ModuleExternalInterfaceHandler(ScaleformModule* module) : module_(module) {}
    void callback(swf::MovieState* movie, const char* method, const swf::Value* arguments, unsigned count) override;

private:
    ScaleformModule* module_;
};
