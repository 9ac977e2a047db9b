#include "gl/GlContext.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <mutex>

#include "win32/window_display.h"

#if defined(__SANITIZE_THREAD__)
// Mesa's drivers are not built for the thread checker: its own worker
// threads synchronise in ways the checker cannot see, and its shader
// compiler registers code with the unwinder, whose lock the checker sees
// taken but not given back.
extern "C" const char* __tsan_default_suppressions() {
    // Module patterns rather than called_from_lib, since the display's
    // driver is unloaded when its window closes.
    return "race:swrast_dri.so\n"
           "race:libgallium\n"
           "race:libLLVM\n"
           "mutex:swrast_dri.so\n"
           "deadlock:swrast_dri.so\n"
           "deadlock:__register_frame_info_bases\n"
           "deadlock:__deregister_frame_info_bases\n"
           "signal:swrast_dri.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// The driver keeps dynamic thread-local blocks whose bookkeeping the address checker's own tracking of
// __tls_get_addr misreads, so its leak scan at exit can fault on a stale block ("Tracer caught signal 11").
// Without that tracking the scan still reaches those blocks through each thread's static TLS.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace platform {
namespace d3d9 {

namespace {

// The context this library made current on the thread. Asking EGL instead
// costs a system call per question.
thread_local const GlContext* t_current = nullptr;

// One EGL display for the process: Mesa's surfaceless platform where it is
// offered (no display server needed), else the default display.
struct EglDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string failure;
};

EglDisplay& eglDisplay() {
    static EglDisplay shared;
    static std::once_flag once;
    std::call_once(once, [] {
        EGLDisplay display = EGL_NO_DISPLAY;
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (display == EGL_NO_DISPLAY) {
            shared.failure = "no EGL display";
            return;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            shared.failure = "eglInitialize failed (error 0x" + std::to_string(eglGetError()) + ")";
            return;
        }
        shared.display = display;
    });
    return shared;
}

class EglContext : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context, EGLSurface surface)
        : display_(display), context_(context), surface_(surface) {}
    ~EglContext() override {
        if (isCurrent()) doneCurrent();
        if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
        eglDestroyContext(display_, context_);
    }
    bool makeCurrent() override {
        const bool made = eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
        t_current = made ? this : nullptr;
        return made;
    }
    void doneCurrent() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        t_current = nullptr;
    }
    bool isCurrent() const override { return t_current == this; }
    const char* kind() const override { return "EGL"; }

private:
    EGLDisplay display_;
    EGLContext context_;
    EGLSurface surface_;
};

class SdlContext : public GlContext {
public:
    SdlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {
        platform::holdDisplayWindow(window_);
    }
    ~SdlContext() override {
        if (isCurrent()) doneCurrent();
        SDL_GL_DeleteContext(context_);
        platform::releaseDisplayWindow(window_);
    }
    bool makeCurrent() override {
        const bool made = SDL_GL_MakeCurrent(window_, context_) == 0;
        t_current = made ? this : nullptr;
        return made;
    }
    void doneCurrent() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        t_current = nullptr;
    }
    bool isCurrent() const override { return t_current == this; }
    void swap() override { SDL_GL_SwapWindow(window_); }
    bool hasWindow() const override { return true; }
    void drawableSize(int* width, int* height) const override { SDL_GL_GetDrawableSize(window_, width, height); }
    const char* kind() const override { return "SDL2 window"; }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

bool checkVersion(std::string* why) {
    const int version = epoxy_gl_version();
    if (version < 33) {
        if (why) *why = "GL " + std::to_string(version / 10) + "." + std::to_string(version % 10) + " is below 3.3";
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<GlContext> createHeadlessContext(std::string* why) {
    EglDisplay& shared = eglDisplay();
    if (shared.display == EGL_NO_DISPLAY) {
        if (why) *why = shared.failure;
        return nullptr;
    }
    EGLDisplay display = shared.display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (why) *why = "EGL has no desktop GL";
        return nullptr;
    }
    const bool surfaceless = epoxy_has_egl_extension(display, "EGL_KHR_surfaceless_context");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE,
                                       surfaceless ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &found) || found < 1) {
        if (why) *why = "no EGL configuration renders desktop GL";
        return nullptr;
    }
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        if (why) *why = "eglCreateContext for GL 3.3 core failed (error 0x" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    if (!surfaceless) {
        // The back buffer is a framebuffer object; the surface only lets the
        // context become current.
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) {
            eglDestroyContext(display, context);
            if (why) *why = "neither surfaceless contexts nor pbuffers are offered";
            return nullptr;
        }
    }
    auto result = std::make_unique<EglContext>(display, context, surface);
    if (!result->makeCurrent()) {
        if (why) *why = "eglMakeCurrent failed (error 0x" + std::to_string(eglGetError()) + ")";
        return nullptr;
    }
    if (!checkVersion(why)) return nullptr;
    return result;
}

std::unique_ptr<GlContext> createWindowContext(void* sdlWindow, std::string* why) {
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    if (!window) {
        if (why) *why = "no SDL window";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        if (why) *why = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return nullptr;
    }
    auto result = std::make_unique<SdlContext>(window, context);
    if (!result->makeCurrent()) {
        if (why) *why = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
        return nullptr;
    }
    if (!checkVersion(why)) return nullptr;
    return result;
}

}  // namespace d3d9
}  // namespace platform
