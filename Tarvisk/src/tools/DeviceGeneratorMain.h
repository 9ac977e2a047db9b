// The main of a media generator that needs a device (a terrain's normal map,
// plants' vertex buffers): "<program> <arguments>", the engine's log kept
// quiet, a plain IO engine, and a headless reference device with a small
// renderer while the generator writes; all of it released again whatever the
// writers answered.
#pragma once

#include <d3d9_platform.h>

#include <cstdio>
#include <functional>

#include "FileIO/IOEngine.h"
#include "FileIO/PlainIOEngine.h"
#include "Kernel/Log.h"
#include "Renderer/EffectRegistry.h"
#include "RendererDX9/RendererXBox.h"

namespace media_generator {

// 2 with the usage on stderr for any other argument count, 1 when the device does not start or `generate` (handed
// the arguments after the program's name) answers false, else 0.
inline int runOnReferenceDevice(int argc, char** argv, int arguments, const char* usage, const char* program,
                                const std::function<bool(char** arguments)>& generate) {
    if (argc != arguments + 1) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }
    Log::getInstance().setOutputTargets(0);
    createPlainIOEngine();
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Reference);
    platform::d3d9::setAdapterConfig(platform::d3d9::defaultAdapterConfig());
    bool ok = false;
    {
        RendererXBox renderer;
        if (!renderer.initialize(64, 64, nullptr, false, 256, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false, false,
                                 false)) {
            std::fprintf(stderr, "%s: no reference device\n", program);
        } else {
            ok = generate(argv + 1);
        }
        gfx::Shutdown();
    }
    platform::d3d9::clearDeviceKind();
    IOEngine::deleteInstance();
    return ok ? 0 : 1;
}

}  // namespace media_generator
