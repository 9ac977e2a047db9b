// What the technique fixtures that draw through a renderer of their own share:
// the source root with the shipped shaders, the two media folders mapped to
// plain files, a renderer started on the GL device, and the shut-down in the
// order the engine needs.
#pragma once

#include <d3d9_platform.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "FileIO/DefaultIOInterface.h"
#include "FileIO/IOEngine.h"
#include "Renderer/Effect.h"
#include "Renderer/EffectRegistry.h"
#include "Renderer/AbstractRenderTarget.h"
#include "RendererDX9/RendererXBox.h"
#include "Graphics/GraphicsEngine.h"
#include "TestSupport/SourceRoot.h"

namespace gl_technique_test {

// The first folder above the test sources that holds the shipped shaders; empty where there is none.
inline std::string sourceRoot() { return testSourceRoot(); }

// Makes the file system, with "korvanemedia:/" on the media folder and "pmedia:/" on the cache folder (both
// ending in '/'), read through the plain interface it returns.
inline ref_ptr<IODirectInterface> mapPlainMedia(const std::string& media, const std::string& cache) {
    IOEngine::createInstance();
    ref_ptr<IODirectInterface> plain = new DefaultIOInterface(IOEngine::getInstance(), 3);
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("korvanemedia:/", media, plain, '/'));
    IOEngine::getInstance()->addInterfaceMapping(IOInterfaceMappingDesc("pmedia:/", cache, plain, '/'));
    return plain;
}

// A square render target of the renderer's, cleared to one colour; EXPECTs it to be made.
inline ref_ptr<AbstractRenderTarget> filledTarget(RendererXBox& renderer, const char* name, int size, float r, float g,
                                                  float b, float a) {
    RenderTargetDesc desc(name);
    desc.width = size;
    desc.height = size;
    ref_ptr<AbstractRenderTarget> t = renderer.createRenderTarget();
    EXPECT_TRUE(t->create(desc));
    t->bind(false);
    t->clearColor(r, g, b, a);
    t->unbind(false);
    return t;
}

// A render target of the renderer's with one colour texture and a depth buffer; null where it cannot be made.
inline ref_ptr<AbstractRenderTarget> depthTarget(AbstractRenderer& renderer, const char* name, int width, int height) {
    RenderTargetDesc desc(name);
    desc.width = width;
    desc.height = height;
    desc.has_depth = true;
    ref_ptr<AbstractRenderTarget> t = renderer.createRenderTarget();
    return t && t->create(desc) ? t : ref_ptr<AbstractRenderTarget>();
}

// A size x size renderer asked for on the GL device, made after any graphics engine so that it is the current
// one. started says whether it initialised; the answer, whether it runs on GL (the stand-in falls back to the
// reference device where no GL context opens).
inline bool startGlRenderer(std::unique_ptr<RendererXBox>& renderer, int size, bool& started) {
    platform::d3d9::setDeviceKind(platform::d3d9::DeviceKind::Gl);
    renderer = std::make_unique<RendererXBox>();
    started = renderer->initialize(size, size, nullptr, false, 1024, AbstractRenderer::TEXTURE_QUALITY_MEDIUM, false,
                                   false, false);
    return started && platform::d3d9::deviceKind(renderer->getDevice()) == platform::d3d9::DeviceKind::Gl;
}

// The effects, then the renderer, the graphics engine, the device kind and the file system.
inline void shutDown(std::unique_ptr<RendererXBox>& renderer, std::unique_ptr<GraphicsEngine>& graphics,
                     ref_ptr<IODirectInterface>& plain) {
    gfx::Shutdown();
    Effect::setEffectType(Effect::TT_FORWARD);
    renderer.reset();
    graphics.reset();
    platform::d3d9::clearDeviceKind();
    IOEngine::deleteInstance();
    plain = nullptr;
}

}  // namespace gl_technique_test
