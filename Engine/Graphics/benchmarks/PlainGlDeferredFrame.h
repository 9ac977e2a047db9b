// The deferred demonstration's frame drawn by a program of its own, as the
// peer of the engine's frame: one EGL context, the three boxes into four
// colour targets and a depth texture, the view distance into an R32F target,
// the sun and the two point lights added into the accumulation target from
// full-screen passes, the accumulation copied out and fogged into the frame.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchSupport/PlainGl.h"
#include "Graphics/tools/DeferredDemoScene.h"

// Renders one fixed scene by deferred shading, with each pass leaving a texture that a later pass
// samples. The constructor builds every GL object and the camera matrix once, so frame() only sets
// state, sends uniforms and draws. colour_[3] ties the passes together: the box pass clears and
// fills it, the light passes add to it, and the copy pass reads it. timedFrame() runs the same
// frame() with stamps_ set, which turns the stamp() calls into GPU timestamps. ok() has to be true
// and this object's context current before any drawing or reading call.
class PlainGlDeferredFrame {
public:
    // Each early return leaves ok_ false and the remaining names at zero. The destructor can still
    // run after that, because GL ignores zero names when deleting.
    PlainGlDeferredFrame() {
        using namespace deferred_demo;
        if (!context_.current()) return;

        box_ = linkPlainGlProgram(kBoxVertex, kBoxFragment);
        depth_ = linkPlainGlProgram(kQuadVertex, kLinearDepthFragment);
        sun_ = linkPlainGlProgram(kQuadVertex, kSunFragment);
        points_ = linkPlainGlProgram(kQuadVertex, kPointFragment);
        copy_ = linkPlainGlProgram(kQuadVertex, kCopyFragment);
        fog_ = linkPlainGlProgram(kQuadVertex, kFogFragment);
        if (!box_ || !depth_ || !sun_ || !points_ || !copy_ || !fog_) return;

        // The unit cube as 12 triangles, stretched per box in the vertex stage.
        float cube[36 * 3];
        // A corner's number holds its coordinates as bits: bit 0 is x, bit 1 is y, bit 2 is z, so
        // corner 5 is (1, 0, 1). Each face lists its corners around the edge, which the split into
        // two triangles below relies on.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        int n = 0;
        for (const auto& f : kFaces) {
            // Splits the face along the diagonal from f[0] to f[2]. Six faces of six corners with
            // three floats each give 108 values, exactly the size of cube.
            for (int corner : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
                cube[n++] = static_cast<float>(corner & 1);
                cube[n++] = static_cast<float>((corner >> 1) & 1);
                cube[n++] = static_cast<float>((corner >> 2) & 1);
            }
        }
        glGenVertexArrays(1, &cubeArray_);
        glBindVertexArray(cubeArray_);
        glGenBuffers(1, &cubeBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, cubeBuffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof cube, cube, GL_STATIC_DRAW);
        // The vertex array records the buffer bound at this moment, so the buffer has to be bound
        // before this call. The stride of 12 bytes is three packed floats.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(0);
        // Texture coordinates follow GL's rows: v = 0 is the bottom row the quad's lower edge draws.
        const float quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        glGenVertexArrays(1, &quadArray_);
        glBindVertexArray(quadArray_);
        glGenBuffers(1, &quadBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        // Each quad vertex is 16 bytes: two position floats, then two texture coordinates starting
        // at byte 8. The four vertices are ordered for a triangle strip.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);

        // In order: albedo with the material in alpha, the encoded normal, the surface values, and
        // the light accumulation. Being RGBA8, the accumulation clamps at 1, so overlapping lights
        // saturate instead of going beyond it.
        for (int i = 0; i < 4; ++i) colour_[i] = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        depthTexture_ = texture(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
        linear_ = texture(GL_R32F, GL_RED, GL_FLOAT);
        composed_ = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        frame_ = texture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        // colour_[3] belongs to this framebuffer and to accumulation_. The box pass can thus clear
        // it with the other targets, while the light passes write to it alone and are free to
        // sample colour_[0] to colour_[2] and the depth texture, which are not attached there.
        gbuffer_ = framebuffer({colour_[0], colour_[1], colour_[2], colour_[3]}, depthTexture_);
        accumulation_ = framebuffer({colour_[3]}, 0);
        linearTarget_ = framebuffer({linear_}, 0);
        composedTarget_ = framebuffer({composed_}, 0);
        frameTarget_ = framebuffer({frame_}, 0);
        if (!gbuffer_ || !accumulation_ || !linearTarget_ || !composedTarget_ || !frameTarget_) return;

        const glm::mat4 projection =
            glm::perspective(glm::radians(kFieldOfView), static_cast<float>(kWidth) / kHeight, kNear, kFar);
        const glm::mat4 view = glm::lookAt(glm::vec3(kEye.x, kEye.y, kEye.z),
                                           glm::vec3(kLookAt.x, kLookAt.y, kLookAt.z), glm::vec3(0, 1, 0));
        // The view applies first, then the projection. bindGBuffer() inverts this same matrix to
        // recover world positions, so the box pass and the light passes must keep using one
        // matrix.
        viewProjection_ = projection * view;
        ok_ = true;
    }

    ~PlainGlDeferredFrame() {
        // Another context may have been current since: the names are this one's.
        if (!context_.makeCurrent()) return;
        // The context is a member, so it outlives this destructor body and is still there for the
        // deletions.
        for (GLuint f : {gbuffer_, accumulation_, linearTarget_, composedTarget_, frameTarget_}) {
            glDeleteFramebuffers(1, &f);
        }
        for (GLuint t : {colour_[0], colour_[1], colour_[2], colour_[3], depthTexture_, linear_, composed_, frame_}) {
            glDeleteTextures(1, &t);
        }
        glDeleteBuffers(1, &cubeBuffer_);
        glDeleteBuffers(1, &quadBuffer_);
        glDeleteVertexArrays(1, &cubeArray_);
        glDeleteVertexArrays(1, &quadArray_);
        for (GLuint p : {box_, depth_, sun_, points_, copy_, fog_}) glDeleteProgram(p);
    }

    // True only if the constructor reached its last line, with every program linked and every
    // framebuffer made.
    bool ok() const { return ok_; }
    // The peer's context current on the calling thread again, after another was.
    bool makeCurrent() { return context_.makeCurrent(); }

    // The GPU time of each stage of one frame, in milliseconds, from timestamp queries.
    struct StageTimes {
        // gbuffer_ms spans stamps 0 to 1 and lights_ms spans 2 to 3. post_ms adds the two
        // remaining gaps, 1 to 2 and 3 to 4, because the view distance is drawn before the lights.
        double gbuffer_ms = 0.0, lights_ms = 0.0, post_ms = 0.0;
    };
    // One frame with a timestamp between its stages, waited for and read.
    StageTimes timedFrame() {
        GLuint queries[kStamps] = {};
        glGenQueries(kStamps, queries);
        // stamps_ points at a local array, so it must be null again before this method returns;
        // otherwise a later frame() would write through a dangling pointer.
        stamps_ = queries;
        frame();
        stamps_ = nullptr;
        glFinish();
        // The timestamps are nanoseconds, and 32 bits would wrap after about 4.3 seconds, hence
        // the 64-bit values.
        GLuint64 at[kStamps] = {};
        for (int i = 0; i < kStamps; ++i) glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &at[i]);
        glDeleteQueries(kStamps, queries);
        constexpr double kNanosecondsPerMillisecond = 1.0e6;
        StageTimes t;
        // The subtraction is done on integers, before the conversion to double. With stamps at 0,
        // 2000000, 2500000, 4000000 and 5000000, the G-buffer takes 2.0 ms, the lights 1.5 ms and
        // the post stages 0.5 + 1.0 = 1.5 ms.
        t.gbuffer_ms = static_cast<double>(at[1] - at[0]) / kNanosecondsPerMillisecond;
        t.lights_ms = static_cast<double>(at[3] - at[2]) / kNanosecondsPerMillisecond;
        // The view distance, the copy and the fog, as the engine's post chain draws them.
        t.post_ms = static_cast<double>((at[2] - at[1]) + (at[4] - at[3])) / kNanosecondsPerMillisecond;
        return t;
    }

    // One frame, flushed as the headless device's present flushes.
    void frame() {
        using namespace deferred_demo;
        glViewport(0, 0, kWidth, kHeight);
        // The box shader writes data into alpha, such as the material, so blending has to be off
        // for the values to land unchanged.
        glDisable(GL_BLEND);
        stamp(0);

        // G-buffer.
        glBindFramebuffer(GL_FRAMEBUFFER, gbuffer_);
        glEnable(GL_DEPTH_TEST);
        // glClear obeys the depth mask, and the previous frame left the mask off. Without this
        // line the depth clear below would do nothing from the second frame on.
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LEQUAL);
        // Zero alpha in the albedo target is the mark of a pixel no box covered: the light shaders
        // read it as material 0 and leave such a pixel black.
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(box_);
        glUniformMatrix4fv(glGetUniformLocation(box_, "ModelViewProjectionMatrix"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection_));
        glUniform4f(glGetUniformLocation(box_, "CameraPosition"), kEye.x, kEye.y, kEye.z, 1);
        glBindVertexArray(cubeArray_);
        for (const Box& b : kBoxes) {
            glUniform3f(glGetUniformLocation(box_, "BoundMinPos"), b.min.x, b.min.y, b.min.z);
            glUniform3f(glGetUniformLocation(box_, "BoundMaxPos"), b.max.x, b.max.y, b.max.z);
            glUniform4f(glGetUniformLocation(box_, "Albedo"), b.albedo.x, b.albedo.y, b.albedo.z, 1);
            glDrawArrays(GL_TRIANGLES, 0, 36);
        }
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        glBindVertexArray(quadArray_);
        stamp(1);

        // View distance.
        glBindFramebuffer(GL_FRAMEBUFFER, linearTarget_);
        glUseProgram(depth_);
        bindTexture(depth_, "depthPoint", 0, depthTexture_);
        // These two terms invert the projection as z = y / (d - x). With near 1 and far 100 they
        // are about 1.0101 and -1.0101: a stored depth of 0 gives 1 and a depth of 1 gives 100.
        // Pixels without a box therefore get the far distance.
        glUniform2f(glGetUniformLocation(depth_, "DepthProjection"), kFar / (kFar - kNear),
                    -kFar * kNear / (kFar - kNear));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

        stamp(2);
        // Lights, added into the accumulation target.
        glBindFramebuffer(GL_FRAMEBUFFER, accumulation_);
        glEnable(GL_BLEND);
        // One plus one blending sums the passes. It starts from the black that the box pass left
        // in colour_[3], so the lights have to come after that pass.
        glBlendFunc(GL_ONE, GL_ONE);
        // The shader takes the dot product of the normal with the direction towards the sun, so
        // the travel direction is reversed and brought to unit length.
        Point3D toSun = -kSunTravel;
        toSun.normalize();
        for (GLuint light : {sun_, points_}) {
            glUseProgram(light);
            // Uniform calls act on the current program, so this has to follow glUseProgram.
            bindGBuffer(light);
            if (light == sun_) {
                glUniform4f(glGetUniformLocation(light, "LightDirection"), toSun.x, toSun.y, toSun.z, 0);
                glUniform4f(glGetUniformLocation(light, "LightColour"), kSunColour.x, kSunColour.y, kSunColour.z, 1);
            } else {
                // Each light takes eight floats, or two vec4: position with radius, then colour
                // with a filler 1. Light i sits at vec4 2i and 2i + 1. A third light would need a
                // larger array here, higher counts in the two calls below and a larger
                // LightRecords in the shader.
                float records[8 * 2];
                int i = 0;
                for (const Point& p : kPointLights) {
                    for (float v : {p.position.x, p.position.y, p.position.z, p.radius, p.colour.x, p.colour.y,
                                    p.colour.z, 1.0f}) {
                        records[i++] = v;
                    }
                }
                glUniform4fv(glGetUniformLocation(light, "LightRecords"), 4, records);
                glUniform1f(glGetUniformLocation(light, "LightCount"), 2.0f);
            }
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        // The copy and the fog must replace what their targets hold from the last frame, not add
        // to it.
        glDisable(GL_BLEND);
        stamp(3);

        // The accumulation copied out, then fogged into the frame.
        glBindFramebuffer(GL_FRAMEBUFFER, composedTarget_);
        glUseProgram(copy_);
        bindTexture(copy_, "screenPoint", 0, colour_[3]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, frameTarget_);
        glUseProgram(fog_);
        // The fog samples composed_ while drawing into frame_, so no texture is read and written
        // in the same pass.
        bindTexture(fog_, "screenPoint", 0, composed_);
        bindTexture(fog_, "linearDepthPoint", 1, linear_);
        glUniform4f(glGetUniformLocation(fog_, "FogColorDensity"), kFogColour.x, kFogColour.y, kFogColour.z,
                    kFogDensity);
        glUniform2f(glGetUniformLocation(fog_, "FogStartMax"), kFogStart, kFogMax);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        stamp(4);
        glFlush();
    }

    // The last frame drawn as 8-bit RGBA, top row first as the engine's back
    // buffer keeps it.
    std::vector<std::uint8_t> readFrame() {
        using namespace deferred_demo;
        std::vector<std::uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameTarget_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const size_t row = static_cast<size_t>(kWidth) * 4;
        // GL returns the bottom row first, so row y trades places with row kHeight - 1 - y. With
        // four rows, 0 swaps with 3 and 1 with 2; stopping at half the height keeps the rows from
        // being swapped back.
        for (int y = 0; y < kHeight / 2; ++y) {
            std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                             rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                             rgba.begin() + static_cast<std::ptrdiff_t>((kHeight - 1 - y) * row));
        }
        return rgba;
    }

    // Waits until the GPU has drawn everything issued.
    void finish() { glFinish(); }

private:
    // mix() stretches the unit cube over the box: a coordinate of 0 lands on the minimum and 1 on
    // the maximum. The world position is passed on because the fragment stage derives the normal
    // from it.
    static constexpr const char* kBoxVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 ModelViewProjectionMatrix;
uniform vec3 BoundMinPos;
uniform vec3 BoundMaxPos;
out vec3 vWorld;
void main() {
    vWorld = mix(BoundMinPos, BoundMaxPos, aPosition);
    gl_Position = ModelViewProjectionMatrix * vec4(vWorld, 1.0);
}
)";
    // The cross product of the position's screen derivatives gives the flat face normal, but its
    // sign is uncertain, so it is turned towards the camera. The normal is stored as n * 0.5 + 0.5
    // to fit an unsigned target. The nonzero 0.2 in albedo alpha marks the pixel as lit; the
    // surface target holds occlusion 1 in green and emission 0 in blue.
    static constexpr const char* kBoxFragment = R"(#version 330 core
uniform vec4 Albedo;
uniform vec4 CameraPosition;
in vec3 vWorld;
layout(location = 0) out vec4 gbuffer0;
layout(location = 1) out vec4 gbuffer1;
layout(location = 2) out vec4 gbuffer2;
layout(location = 3) out vec4 accumulation;
void main() {
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    if (dot(n, CameraPosition.xyz - vWorld) < 0.0) n = -n;
    gbuffer0 = vec4(Albedo.rgb, 0.2);
    gbuffer1 = vec4(n * 0.5 + 0.5, 0.0);
    gbuffer2 = vec4(0.0, 1.0, 0.0, 0.0);
    accumulation = vec4(0.0, 0.0, 0.0, 1.0);
}
)";
    static constexpr const char* kQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexcoord;
out vec2 vTexcoord;
void main() { vTexcoord = aTexcoord; gl_Position = vec4(aPosition, 0.0, 1.0); }
)";
    // The guard avoids dividing by nearly zero, which can occur at depth 1 when the far plane is
    // vastly farther than the near one; a huge distance stands in for the result.
    static constexpr const char* kLinearDepthFragment = R"(#version 330 core
uniform sampler2D depthPoint;
uniform vec2 DepthProjection;
in vec2 vTexcoord;
out vec4 colour;
void main() {
    float d = texture(depthPoint, vTexcoord).r;
    float denominator = d - DepthProjection.x;
    float z = abs(denominator) < 1e-7 ? 3.0e38 : DepthProjection.y / denominator;
    colour = vec4(z, z, z, 1.0);
}
)";
// The world position comes back from GL's own conventions: v grows upward
// and the stored depth 0..1 is clip depth -1..1.
#define PLAIN_GL_GBUFFER_READ                                                                       \
    "uniform sampler2D GBufferAlbedo;\n"                                                            \
    "uniform sampler2D GBufferNormal;\n"                                                            \
    "uniform sampler2D GBufferSurface;\n"                                                           \
    "uniform sampler2D GBufferDepth;\n"                                                             \
    "uniform mat4 InvViewProjection;\n"                                                             \
    "struct GSample { vec3 albedo; float material; vec3 normal; float occlusion; float emissive;\n" \
    "                 vec3 position; };\n"                                                          \
    "GSample readGBuffer(vec2 uv) {\n"                                                              \
    "    GSample g;\n"                                                                              \
    "    vec4 c0 = texture(GBufferAlbedo, uv);\n"                                                   \
    "    vec4 c1 = texture(GBufferNormal, uv);\n"                                                   \
    "    vec4 c2 = texture(GBufferSurface, uv);\n"                                                  \
    "    float depth = texture(GBufferDepth, uv).r;\n"                                              \
    "    g.albedo = c0.rgb; g.material = c0.a;\n"                                                   \
    "    vec3 n = c1.rgb * 2.0 - 1.0; float len = length(n);\n"                                     \
    "    g.normal = len > 0.0 ? n / len : vec3(0.0);\n"                                             \
    "    g.occlusion = c2.g; g.emissive = c2.b;\n"                                                  \
    "    vec4 w = InvViewProjection * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);\n"              \
    "    g.position = w.xyz / w.w;\n"                                                               \
    "    return g;\n"                                                                               \
    "}\n"                                                                                           \
    "vec4 lit(GSample g, vec3 light) {\n"                                                           \
    "    if (g.material == 0.0) return vec4(0.0, 0.0, 0.0, 1.0);\n"                                 \
    "    return vec4(g.albedo * light * g.occlusion, 1.0);\n"                                       \
    "}\n"
    // Emitted light is added in this pass alone, so the point light pass does not count it twice.
    // Material 0 skips the lighting and outputs the albedo as it is. Normals are made unit length
    // again after reading, since 8-bit storage turns a 0 component into roughly 0.004.
    static constexpr const char* kSunFragment = "#version 330 core\n" PLAIN_GL_GBUFFER_READ R"(
uniform vec4 LightDirection;
uniform vec4 LightColour;
in vec2 vTexcoord;
out vec4 colour;
void main() {
    GSample g = readGBuffer(vTexcoord);
    vec3 sun = LightColour.rgb * max(0.0, dot(LightDirection.xyz, g.normal));
    vec3 emitted = g.albedo * g.emissive;
    if (g.material == 0.0) emitted = g.albedo;
    colour = vec4(lit(g, sun).rgb + emitted, 1.0);
}
)";
    // Light falls off linearly to zero at the radius: with radius 10, a surface 4 away that faces
    // the light gets 0.6 of the colour. The test for d == 0 keeps toLight / d from dividing by
    // zero.
    static constexpr const char* kPointFragment = "#version 330 core\n" PLAIN_GL_GBUFFER_READ R"(
uniform vec4 LightRecords[4];
uniform float LightCount;
in vec2 vTexcoord;
out vec4 colour;
vec3 radialLight(GSample g, vec3 lightPos, float radius, vec3 c) {
    vec3 toLight = lightPos - g.position;
    float d = length(toLight);
    if (d > radius || radius <= 0.0) return vec3(0.0);
    if (d == 0.0) return c;
    return c * (1.0 - d / radius) * max(0.0, dot(g.normal, toLight / d));
}
void main() {
    GSample g = readGBuffer(vTexcoord);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < int(LightCount); ++i) sum += radialLight(g, LightRecords[2 * i].xyz,
                                                                 LightRecords[2 * i].w, LightRecords[2 * i + 1].rgb);
    colour = lit(g, sum);
}
)";
#undef PLAIN_GL_GBUFFER_READ
    static constexpr const char* kCopyFragment = R"(#version 330 core
uniform sampler2D screenPoint;
in vec2 vTexcoord;
out vec4 colour;
void main() { colour = texture(screenPoint, vTexcoord); }
)";
    // Distance counts from the fog start and the amount is capped. With start 10, density 0.1 and
    // z 20 the amount is 1 - exp(-1), about 0.63; a cap of 0.5 would hold it at 0.5.
    static constexpr const char* kFogFragment = R"(#version 330 core
uniform sampler2D screenPoint;
uniform sampler2D linearDepthPoint;
uniform vec4 FogColorDensity;
uniform vec2 FogStartMax;
in vec2 vTexcoord;
out vec4 colour;
void main() {
    vec4 scene = texture(screenPoint, vTexcoord);
    float z = texture(linearDepthPoint, vTexcoord).r;
    float distance = max(z - FogStartMax.x, 0.0);
    float amount = min(1.0 - exp(-FogColorDensity.a * distance), FogStartMax.y);
    colour = vec4(mix(scene.rgb, FogColorDensity.rgb, amount), scene.a);
}
)";

    static GLuint texture(GLenum internal, GLenum format, GLenum type) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), deferred_demo::kWidth, deferred_demo::kHeight, 0,
                     format, type, nullptr);
        // Only level 0 exists, and GL's default minifying filter expects mipmaps, so the texture
        // would be incomplete without this. Nearest sampling also keeps depths and encoded normals
        // from being blended between neighbours.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }
    static GLuint framebuffer(std::initializer_list<GLuint> colours, GLuint depth) {
        return plainGlFramebuffer(colours, depth);
    }
    // The program p has to be current, as glUniform1i writes to the current program. Textures used
    // by the same pass need different units.
    static void bindTexture(GLuint p, const char* name, int unit, GLuint t) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, t);
        glUniform1i(glGetUniformLocation(p, name), unit);
    }
    void bindGBuffer(GLuint p) {
        bindTexture(p, "GBufferAlbedo", 0, colour_[0]);
        bindTexture(p, "GBufferNormal", 1, colour_[1]);
        bindTexture(p, "GBufferSurface", 2, colour_[2]);
        bindTexture(p, "GBufferDepth", 3, depthTexture_);
        const glm::mat4 inverse = glm::inverse(viewProjection_);
        glUniformMatrix4fv(glGetUniformLocation(p, "InvViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
    }

    // frame() calls stamp() with 0 to 4; a new stage boundary needs a higher count here and new
    // differences in timedFrame().
    static constexpr int kStamps = 5;
    // Does nothing in an untimed frame. Otherwise the GPU records the time once the commands
    // issued before this one have completed.
    void stamp(int i) {
        if (stamps_) glQueryCounter(stamps_[i], GL_TIMESTAMP);
    }

    PlainGlContext context_;
    // The timestamp queries of a timed frame, else null.
    const GLuint* stamps_ = nullptr;
    // The zero defaults matter: a constructor that stops early leaves them for the destructor to
    // pass to GL.
    GLuint box_ = 0, depth_ = 0, sun_ = 0, points_ = 0, copy_ = 0, fog_ = 0;
    GLuint cubeArray_ = 0, cubeBuffer_ = 0, quadArray_ = 0, quadBuffer_ = 0;
    GLuint colour_[4] = {}, depthTexture_ = 0, linear_ = 0, composed_ = 0, frame_ = 0;
    GLuint gbuffer_ = 0, accumulation_ = 0, linearTarget_ = 0, composedTarget_ = 0, frameTarget_ = 0;
    glm::mat4 viewProjection_{1.0f};
    bool ok_ = false;
};
