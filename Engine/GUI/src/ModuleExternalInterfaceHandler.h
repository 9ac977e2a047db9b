// The player's ExternalInterface channel, turned into queued records of the
// movie service.
#pragma once

#include "ScaleformKit.h"

class ScaleformModule;

class ModuleExternalInterfaceHandler : public Scaleform::GFx::ExternalInterface {
public:
    explicit ModuleExternalInterfaceHandler(ScaleformModule* module) : module_(module) {}
    void callback(Scaleform::GFx::Movie* movie, const char* method, const Scaleform::GFx::Value* arguments,
                  unsigned count) override;

private:
    ScaleformModule* module_;
};
