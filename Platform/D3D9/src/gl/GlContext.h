// A GL 3.3 core context the GL device draws with: headless through EGL, or
// the context of an SDL2 window.
#pragma once

#include <memory>
#include <string>

namespace platform {
namespace d3d9 {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Makes the context current on the calling thread.
    virtual bool makeCurrent() = 0;
    // Leaves the calling thread without a current context.
    virtual void doneCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // Window contexts show the default framebuffer; headless ones do nothing.
    virtual void swap() {}
    virtual bool hasWindow() const { return false; }
    virtual void drawableSize(int*, int*) const {}
    virtual const char* kind() const = 0;
};

// Null, with the reason in `why`, when EGL or GL 3.3 core cannot start.
std::unique_ptr<GlContext> createHeadlessContext(std::string* why);
// A context for the SDL window behind `sdlWindow`; null with the reason.
std::unique_ptr<GlContext> createWindowContext(void* sdlWindow, std::string* why);

}  // namespace d3d9
}  // namespace platform
