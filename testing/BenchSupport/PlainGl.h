// What the benchmarks' plain GL peers start from: an OpenGL 3.3 core context
// of their own on Mesa's surfaceless EGL platform, current on the calling
// thread while it lives, and program and framebuffer making that answer 0 on
// failure.
#pragma once

#include <initializer_list>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

class PlainGlContext {
public:
    PlainGlContext() {
        display_ = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_API);
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(display_, configAttributes, &config, 1, &found) || found < 1) return;
        const EGLint contextAttributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
        if (context_ != EGL_NO_CONTEXT && !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
            eglDestroyContext(display_, context_);
            context_ = EGL_NO_CONTEXT;
        }
    }
    ~PlainGlContext() {
        if (context_ == EGL_NO_CONTEXT) return;
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    PlainGlContext(const PlainGlContext&) = delete;
    PlainGlContext& operator=(const PlainGlContext&) = delete;

    bool current() const { return context_ != EGL_NO_CONTEXT; }
    // Current on the calling thread again, after another context was.
    bool makeCurrent() {
        return context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
};

// A framebuffer drawing into the colour textures, in order, and the depth texture (0: none); 0 when it is not
// complete. The default framebuffer is bound again after.
inline GLuint plainGlFramebuffer(std::initializer_list<GLuint> colours, GLuint depth = 0) {
    GLuint f = 0;
    glGenFramebuffers(1, &f);
    glBindFramebuffer(GL_FRAMEBUFFER, f);
    GLenum buffers[8];
    GLsizei n = 0;
    for (GLuint c : colours) {
        if (n == 8) break;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + n, GL_TEXTURE_2D, c, 0);
        buffers[n] = GL_COLOR_ATTACHMENT0 + n;
        ++n;
    }
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    glDrawBuffers(n, buffers);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (complete) return f;
    glDeleteFramebuffers(1, &f);
    return 0;
}

// The program of the two stages, or 0 when they do not compile and link.
inline GLuint linkPlainGlProgram(const char* vertex, const char* fragment) {
    GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(v, 1, &vertex, nullptr);
    glShaderSource(f, 1, &fragment, nullptr);
    glCompileShader(v);
    glCompileShader(f);
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}
