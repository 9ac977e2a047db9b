/*
 * Runs a Direct3D 9 device on OpenGL: the base device keeps the states and the CPU bytes, and this
 * code mirrors them into GL objects. A draw enters at rasterize, which takes the context, then
 * sets targets, states, vertex arrays, program and textures in that order, skipping what cache_
 * says GL already has, and last marks the targets as newer on the GPU. CPU writes return through
 * the unlock methods, and CPU reads first pass surfaceRead. GL names of dead objects wait in lists
 * until a thread with the context deletes them. One thread at a time owns the context, and
 * stateLock guards the shared state.
 */
#include "gl/GlDevice.h"

#include <d3dximage/BlockCompression.h>
#include <platform_settings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cctype>
#include <map>
#include <mutex>
#include <set>

#include "gl/GlFormats.h"
#include "gl/GlQuery.h"
#include "win32/window_display.h"

namespace platform {
namespace d3d9 {

namespace {

void logError(const std::string& text) { std::fprintf(stderr, "D3D9 GL device: %s\n", text.c_str()); }

// Attribute locations by usage; every program of the device reads them here.
constexpr int kPositionLocation = 0;
// Colours 0 and 1 take locations 4 and 5. The built-in vertex shader spells out locations 0, 4 and
// 6 in its own layout qualifiers, so a change to these constants must be made there too.
constexpr int kColorLocation = 4;
constexpr int kTexcoordLocation = 6;
// Texture sets 0 to 3 follow one another from location 6, so set 2 is at 8. Sets 4 and 5 cannot go
// on from there, since 10 and 11 hold the second position and normal; they continue at 12 and 13.
constexpr int kTexcoordSetsInRow = 4;
constexpr int kSecondPositionLocation = 10;
constexpr int kSecondNormalLocation = 11;
constexpr int kUpperTexcoordLocation = 12;
constexpr int kTexcoordSets = 6;
// Sixteen is the least number of attributes GL 3.3 requires of a driver. setupVertexArray sizes
// its tables by it, so a location handed out by vertexAttributeLocation must stay below 16.
constexpr int kMaxAttributes = 16;

// While a line's last pixels are drawn as points (uD3DLastPixel set), a point
// lights its pixel only when the line's end lies in that pixel's diamond
// |x - px| + |y - py| < 1/2, as Direct3D's last pixel does; a point of size 1
// would otherwise light the pixel whose square holds it. A point that lights
// nothing is put outside the clip volume. `p` is in GL's clip space.
#define D3D_LAST_PIXEL_POINT                                           \
    "uniform int uD3DLastPixel;\n"                                     \
    "vec4 d3dLastPixelPoint(vec4 p) {\n"                               \
    "    if (uD3DLastPixel == 0 || p.w <= 0.0) return p;\n"            \
    "    vec2 window = (p.xy / p.w * 0.5 + 0.5) * uTarget.zw;\n"       \
    "    vec2 off = abs(window - (floor(window) + 0.5));\n"            \
    "    return off.x + off.y < 0.5 ? p : vec4(2.0, 2.0, 2.0, 1.0);\n" \
    "}\n"

// The built-in program, in variants chosen by defines so that each runs no
// more than it needs.
const char* const kBuiltinVertexShader = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 4) in vec4 aColor;
layout(location = 6) in vec4 aTexcoord;
uniform vec4 uTarget;
)" D3D_LAST_PIXEL_POINT R"(
out vec4 vColor;
#if TEXTURED
out vec2 vTexcoord;
#endif
void main() {
#if PRETRANSFORMED
    // Screen pixels with integer centres, and the reciprocal of w.
    float w = aPosition.w > 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 ndc = ((aPosition.xy + 0.5 - uTarget.xy) / uTarget.zw) * 2.0 - 1.0;
    vec4 p = vec4(ndc * w, aPosition.z * w, w);
#else
    // Rows run top down in every GL image of the device, and pixel centres
    // sit half a pixel off Direct3D's.
    vec4 p = aPosition;
    p.x += p.w / uTarget.z;
    p.y = -p.y + p.w / uTarget.w;
#endif
    p = d3dLastPixelPoint(p);
#if REMAP_Z
    p.z = 2.0 * p.z - p.w;
#endif
    gl_Position = p;
    vColor = aColor;
#if TEXTURED
    vTexcoord = aTexcoord.xy;
#endif
}
)";

// The numbers in passes() are the D3DCMP values, from 1 (never) to 7 (greater or equal), sent as
// they are; 8 (always) falls to the last return. uAlphaRef is a whole number from 0 to 255. An
// alpha of 0.5 becomes floor(127.5 + 0.5) = 128, so it passes a greater-or-equal test against 128
// and fails a greater test.
const char* const kBuiltinFragmentShader = R"(
in vec4 vColor;
#if TEXTURED
in vec2 vTexcoord;
uniform sampler2D sampler0;
#endif
#if ALPHA_TEST
uniform int uAlphaFunc;
uniform float uAlphaRef;
bool passes(float a, float r) {
    if (uAlphaFunc == 1) return false;
    if (uAlphaFunc == 2) return a < r;
    if (uAlphaFunc == 3) return a == r;
    if (uAlphaFunc == 4) return a <= r;
    if (uAlphaFunc == 5) return a > r;
    if (uAlphaFunc == 6) return a != r;
    if (uAlphaFunc == 7) return a >= r;
    return true;
}
#endif
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
#if TEXTURED
    c *= texture(sampler0, vTexcoord);
#endif
#if ALPHA_TEST
    // Alpha is compared in steps of 1/255, as 8-bit alpha would be.
    if (!passes(floor(c.a * 255.0 + 0.5), uAlphaRef)) discard;
#endif
    oColor = c;
}
)";

// The appended entry of a program's vertex stage: it runs the program's own
// main and then maps Direct3D's clip space onto GL's.
const char* const kVertexEpilogue = R"(
uniform vec4 uTarget;
uniform int uRemapZ;
)" D3D_LAST_PIXEL_POINT R"(
void main() {
    d3dMain();
    vec4 p = gl_Position;
    p.x += p.w / uTarget.z;
    p.y = -p.y + p.w / uTarget.w;
    p = d3dLastPixelPoint(p);
    if (uRemapZ != 0) p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
)";

// The appended entry of a program's fragment stage: it runs the program's own
// main and then the alpha test on what it wrote to colour output 0, so that
// every program honours the alpha test states as the built-in one does. The
// func uniform is D3DCMP_ALWAYS while the test is off.
const char* const kFragmentEpilogue = R"(
uniform int uD3DAlphaFunc;
uniform float uD3DAlphaRef;
void main() {
    d3dFragmentMain();
    if (uD3DAlphaFunc != 8) {
        // Compared in steps of 1/255, as 8-bit alpha would be.
        float a = floor(clamp(D3D_ALPHA_OUTPUT.a, 0.0, 1.0) * 255.0 + 0.5);
        bool passes = uD3DAlphaFunc == 1 ? false
                    : uD3DAlphaFunc == 2 ? a < uD3DAlphaRef
                    : uD3DAlphaFunc == 3 ? a == uD3DAlphaRef
                    : uD3DAlphaFunc == 4 ? a <= uD3DAlphaRef
                    : uD3DAlphaFunc == 5 ? a > uD3DAlphaRef
                    : uD3DAlphaFunc == 6 ? a != uD3DAlphaRef
                    : uD3DAlphaFunc == 7 ? a >= uD3DAlphaRef
                    : true;
        if (!passes) discard;
    }
}
)";

// The words and signs of a GLSL source with where each starts; comments left out.
struct GlslToken {
    std::string text;
    // Offset into the string that was split. For the tokens of expandedGlslTokens that string is
    // one logical line, so offsets of tokens from different lines cannot be compared.
    size_t at;
};
std::vector<GlslToken> glslTokens(const std::string& source) {
    std::vector<GlslToken> tokens;
    // The character functions of the C library take values in the range of unsigned char. A plain
    // char may be negative for bytes above 127, hence the casts here and at isspace.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (source.compare(i, 2, "//") == 0) {
            // Stops at the newline itself, which the next turn skips as white space. A comment on
            // the last line has no newline and ends the scan.
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (word(c)) {
            const size_t from = i;
            while (i < source.size() && word(source[i])) ++i;
            tokens.push_back({source.substr(from, i - from), from});
        } else {
            tokens.push_back({std::string(1, c), i});
            ++i;
        }
    }
    return tokens;
}

// The tokens a stage compiles into declarations: its lines outside
// preprocessor directives, and the bodies of the macros those lines (or the
// macros they expand) use. A declaration in a macro the stage never expands
// (an include's helpers) is left out.
std::vector<GlslToken> expandedGlslTokens(const std::string& source) {
    std::vector<GlslToken> code;
    // Body by macro name; a later #define of a name replaces the earlier body. Directives other
    // than #define are dropped without being evaluated, so the lines in both branches of an #if
    // count as code.
    std::map<std::string, std::vector<GlslToken>> macros;
    size_t begin = 0;
    while (begin < source.size()) {
        // One logical line: a backslash before the end of a line continues it.
        size_t end = begin;
        for (;;) {
            end = source.find('\n', end);
            if (end == std::string::npos) {
                end = source.size();
                break;
            }
            // Steps back over a carriage return, so that a backslash in front of a CR LF line end
            // continues the line as well.
            size_t back = end;
            if (back > begin && source[back - 1] == '\r') --back;
            if (back > begin && source[back - 1] == '\\') {
                // Only the search moves on to the next newline; the logical line still starts at
                // `begin` and grows by one physical line.
                ++end;
                continue;
            }
            break;
        }
        std::string line = source.substr(begin, end - begin);
        // Blanks the continuation marks, which would otherwise turn up as tokens in the middle of
        // a macro's body. The newlines stay in the line and count as white space.
        for (char& c : line) {
            if (c == '\\') c = ' ';
        }
        std::vector<GlslToken> tokens = glslTokens(line);
        if (!tokens.empty() && tokens[0].text == "#") {
            if (tokens.size() > 2 && tokens[1].text == "define") {
                // A function-like macro's parameters are part of its name line, not its body.
                size_t body = 3;
                // An opening parenthesis starts a parameter list only when it touches the name. In
                // `#define F(x) x` the name is at offset 8 with one letter and the parenthesis is
                // at 9, so the list is skipped; in `#define F (x)` it is at 10 and belongs to the
                // body.
                if (body < tokens.size() && tokens[body].text == "(" &&
                    tokens[body].at == tokens[2].at + tokens[2].text.size()) {
                    while (body < tokens.size() && tokens[body].text != ")") ++body;
                    // Steps over the closing parenthesis. When the line has none, the loop has run
                    // to the end and this goes one past it; the std::min below brings it back to
                    // an empty body.
                    ++body;
                }
                macros[tokens[2].text] = std::vector<GlslToken>(
                    tokens.begin() + static_cast<long>(std::min(body, tokens.size())), tokens.end());
            }
        } else {
            // Tokens of successive lines run on in one list, so a declaration spread over several
            // lines is still seen as one.
            code.insert(code.end(), tokens.begin(), tokens.end());
        }
        begin = end + 1;
    }
    // A body is added at the end of this list and not at the place of use. A declaration is
    // therefore found when it lies wholly in the code or wholly in one body; one put together from
    // both, or from macro arguments, is not.
    std::vector<GlslToken> expanded = code;
    std::set<std::string> taken;
    // The list grows while it is walked, so a macro used inside an added body is reached in its
    // turn. The index stays right when an insert moves the vector, where an iterator would not.
    // `taken` lets each macro in once, which also ends the walk for macros that name each other.
    for (size_t i = 0; i < expanded.size(); ++i) {
        auto macro = macros.find(expanded[i].text);
        if (macro == macros.end() || !taken.insert(macro->first).second) continue;
        expanded.insert(expanded.end(), macro->second.begin(), macro->second.end());
    }
    return expanded;
}

// The name a fragment stage gives its colour output 0: the vec4 output at
// location 0, or its only vec4 output without a location. Empty when it has
// none the device can tell.
std::string colorOutputName(const std::vector<GlslToken>& t) {
    // An output at location 0 wins whatever else is declared. `layout(location = 0) out vec4 a;`
    // gives a; a lone `out vec4 a;` gives a as well; `out vec4 a; out vec4 b;` counts two, and the
    // answer is empty because nothing says which of them is output 0.
    std::string located, unlocated;
    int unlocatedCount = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].text != "out") continue;
        size_t k = i + 1;
        if (k < t.size() && (t[k].text == "highp" || t[k].text == "mediump" || t[k].text == "lowp")) ++k;
        // The shape wanted is `vec4 name ;`. Outputs of other types, arrays and lists of names do
        // not fit, nor do `out` parameters of functions, whose names are followed by a comma or a
        // closing parenthesis.
        if (k + 2 >= t.size() || t[k].text != "vec4" || t[k + 2].text != ";") continue;
        const std::string& name = t[k + 1].text;
        // layout ( location = N ) just before `out`.
        const bool hasLayout = i >= 6 && t[i - 6].text == "layout" && t[i - 5].text == "(" &&
                               t[i - 4].text == "location" && t[i - 3].text == "=" && t[i - 1].text == ")";
        if (hasLayout) {
            // A vec4 at another location is neither kept nor counted, so it does not make a single
            // output without a location ambiguous.
            if (t[i - 2].text == "0") located = name;
        } else {
            unlocated = name;
            ++unlocatedCount;
        }
    }
    if (!located.empty()) return located;
    return unlocatedCount == 1 ? unlocated : std::string();
}

// Makes the stage's main (its own or one a macro of it declares) a function
// of this name, so that an entry appended after it may call it; false when
// the stage has no main. The stage keeps its line numbers for the driver's
// messages.
bool renameMain(std::string& source, const char* name) {
    // The word is looked for among the tokens, so `domain` or a main inside a comment does not
    // count. The renaming itself is a macro placed in front of the source, which also reaches a
    // main that another macro of the stage produces; the #undef at the end frees the name for the
    // entry that the caller appends.
    bool hasMain = false;
    for (const GlslToken& token : glslTokens(source)) hasMain = hasMain || token.text == "main";
    if (!hasMain) return false;
    size_t after = 0;
    int line = 1;
    const size_t first = source.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && source.compare(first, 8, "#version") == 0) {
        // #version must stay first.
        after = source.find('\n', first);
        after = after == std::string::npos ? source.size() : after + 1;
        line = 1 + static_cast<int>(std::count(source.begin(), source.begin() + static_cast<long>(after), '\n'));
    }
    std::string opening = std::string("#define main ") + name + "\n#line " + std::to_string(line) + "\n";
    if (after == source.size() && (source.empty() || source.back() != '\n')) opening = "\n" + opening;
    source.insert(after, opening);
    // The newline in front ends a last source line that has none. Without it #undef would not
    // begin a line and would not be read as a directive.
    source += "\n#undef main\n";
    return true;
}

// D3DCMP_ALWAYS has no case of its own: it shares the default with values outside the enumeration,
// so an unknown function lets everything pass.
GLenum compareFunction(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// `alpha` tells that the factor is for the alpha channel. It matters for D3DBLEND_SRCALPHASAT
// alone, which is 1 for alpha and the smaller of source alpha and one minus destination alpha for
// colour. Values without a case count as one.
GLenum blendFactor(DWORD b, bool alpha) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return alpha ? GL_ONE : GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

GLenum blendEquation(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The names cross over. Direct3D's INCRSAT and DECRSAT stop at the ends of the range, which is
// what GL_INCR and GL_DECR do, while its INCR and DECR wrap and need the _WRAP forms. In 8 bits,
// one added to 255 stays 255 under INCRSAT and becomes 0 under INCR.
GLenum stencilOperation(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

// Clamping goes to the edge texel and not to the border, so the border colour set in applySamplers
// shows with D3DTADDRESS_BORDER and not with D3DTADDRESS_CLAMP.
GLenum addressMode(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

GLenum primitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Direct3D counts primitives where GL counts vertices. Four triangles take 12 vertices as a list
// and 6 as a strip or fan, which share the default; four lines take 8 as a list and 5 as a strip.
UINT vertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    default: return primitives + 2;
    }
}

// The matching arguments of glVertexAttribPointer. `size` is the number of components, or GL_BGRA
// in its place for a colour whose bytes are to be reordered.
struct AttributeLayout {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

// The shader reads floats whatever the stored type. Types without normalisation keep their value,
// so a byte of 200 reads as 200.0 in UBYTE4, while UBYTE4N gives 200 / 255, about 0.78. False
// means the type has no GL layout, and setupVertexArray then leaves the element out.
bool attributeLayout(BYTE declType, AttributeLayout* out) {
    switch (declType) {
    case D3DDECLTYPE_FLOAT1: *out = {1, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT2: *out = {2, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT3: *out = {3, GL_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT4: *out = {4, GL_FLOAT, GL_FALSE}; return true;
    // D3DCOLOR is the bytes B, G, R, A.
    case D3DDECLTYPE_D3DCOLOR: *out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case D3DDECLTYPE_UBYTE4: *out = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
    case D3DDECLTYPE_SHORT2: *out = {2, GL_SHORT, GL_FALSE}; return true;
    case D3DDECLTYPE_SHORT4: *out = {4, GL_SHORT, GL_FALSE}; return true;
    case D3DDECLTYPE_UBYTE4N: *out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT2N: *out = {2, GL_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_SHORT4N: *out = {4, GL_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_USHORT2N: *out = {2, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    case D3DDECLTYPE_USHORT4N: *out = {4, GL_UNSIGNED_SHORT, GL_TRUE}; return true;
    // GL takes its packed 10-bit types only with a size of 4 or GL_BGRA, so the size is 4 although
    // Direct3D counts three components here.
    case D3DDECLTYPE_UDEC3: *out = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE}; return true;
    case D3DDECLTYPE_DEC3N: *out = {4, GL_INT_2_10_10_10_REV, GL_TRUE}; return true;
    case D3DDECLTYPE_FLOAT16_2: *out = {2, GL_HALF_FLOAT, GL_FALSE}; return true;
    case D3DDECLTYPE_FLOAT16_4: *out = {4, GL_HALF_FLOAT, GL_FALSE}; return true;
    default: return false;
    }
}

// Direct3D passes float states as their bit pattern in a DWORD, so a numeric conversion would be
// wrong: 0x3F800000 is 1.0 and not 1065353216.0. memcpy reads the pattern without breaking the
// aliasing rules.
float asFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Adds the driver's text to `log`, which must not be null, on success as well, since a driver may
// have warnings to give. On failure the shader is deleted and zero returned, so the caller has
// nothing to clean up for this stage.
GLuint compileStage(GLenum stage, const char* source, std::string* log) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0, length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports counts the terminating zero, so 1 stands for an empty log.
    if (length > 1) {
        std::string text(static_cast<size_t>(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, text.data());
        // Cuts the string at the terminator. Left in, the zero byte would hide whatever is
        // appended to the log afterwards from readers that take it as a C string.
        text.resize(std::strlen(text.c_str()));
        *log += text;
    }
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Zero with the driver's text in `log` on failure.
GLuint linkProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, log);
    // The fragment stage is not tried after a vertex stage that failed, so the log then tells of
    // the vertex stage alone.
    GLuint fs = vs ? compileStage(GL_FRAGMENT_SHADER, fragmentSource, log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // This only marks the shaders: while they are attached GL keeps them, and they go when the
    // program is deleted. No one has to remember them past this point.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0, length = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::string text(static_cast<size_t>(length), '\0');
        glGetProgramInfoLog(program, length, nullptr, text.data());
        text.resize(std::strlen(text.c_str()));
        *log += text;
    }
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

// TEXCOORD 2 gives 6 + 2 = 8, TEXCOORD 5 gives 12 + (5 - 4) = 13, TEXCOORD 6 gives -1, and COLOR 1
// gives 5. POSITIONT shares the places of POSITION, and setupVertexArray tells them apart by the
// usage. With -1 the element is not passed to the program at all.
int vertexAttributeLocation(BYTE usage, BYTE usageIndex) {
    // Sixteen locations are all a GL 3.3 device promises, fewer than the pairs a declaration could name: the
    // second position and normal (a morph target) and the texture sets 4 and 5 take the places of sets 4 to 7,
    // which no layout of the engine carries; what is left over gets no location.
    switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT:
        return usageIndex == 0 ? kPositionLocation : usageIndex == 1 ? kSecondPositionLocation : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
    case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
    case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : usageIndex == 1 ? kSecondNormalLocation : -1;
    case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? kColorLocation + usageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD:
        if (usageIndex < kTexcoordSetsInRow) return kTexcoordLocation + usageIndex;
        return usageIndex < kTexcoordSets ? kUpperTexcoordLocation + (usageIndex - kTexcoordSetsInRow) : -1;
    case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
    case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 15 : -1;
    default: return -1;
    }
}

// ---- creation and the context ----

GlDevice::GlDevice(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags)
    : DeviceImpl(config, ex, focusWindow, behaviorFlags) {
    // GL draws from its own buffer objects; the log is kept only when asked for.
    setKeepRecords(false);
}

// A device whose start fails is given up through Release and the caller gets null with the reason
// in `why`. makeDevice then turns to the reference device.
GlDevice* GlDevice::create(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags,
                           std::string* why) {
    auto* device = new GlDevice(config, ex, focusWindow, behaviorFlags);
    if (!device->start(why)) {
        device->Release();
        return nullptr;
    }
    return device;
}

// Runs for a new device and again from rebuildContext after a loss. Whatever it sets must
// therefore suit a fresh context regardless of what the members held before, which is why flags
// such as samplerParamsSet_ and framebufferSrgb_ are put back here. The context comes first, since
// the version and extension questions below need one that is current.
bool GlDevice::start(std::string* why) {
    if (FAILED(injectedFailure("GlContext"))) {
        if (why) *why = "a test made the context fail";
        return false;
    }
    // A window on a display gets its own context; all else draws headless.
    if (void* shown = sdlWindowOf(focusWindow_)) {
        // The window's reason is logged on its own, because a failure there is not final. `why` is
        // left for the headless attempt, which decides.
        std::string windowWhy;
        context_ = createWindowContext(shown, &windowWhy);
        if (!context_) logError("no context for the display window (" + windowWhy + "); drawing headless");
    }
    if (!context_) context_ = createHeadlessContext(why);
    if (!context_) return false;
    // Both ways of creating a context leave it current on the calling thread, so that thread is
    // its owner from here on. No hold is counted: another thread can take the context only after
    // this one has gone through acquireContext and releaseContext.
    owner_ = std::this_thread::get_id();
    // With clip control GL accepts Direct3D's depth range of 0 to w as it is. Without it the
    // shaders stretch z to -w to w themselves, through REMAP_Z in the built-in program and uRemapZ
    // in the others.
    clipControl_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    resetStatus_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness");
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    maxSamples_ = std::max<GLint>(1, maxSamples_);
    anisotropy_ = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    srgbDecode_ = epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode");
    // Block textures need more than the decode switch: S3TC itself, and the sRGB variants of it.
    // formatFor reads this flag for compressed formats and falls back to linear storage when it is
    // false.
    srgbCompressed_ = srgbDecode_ && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc") &&
                      (epoxy_has_gl_extension("GL_EXT_texture_sRGB") ||
                       epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc_srgb"));
    // GL_FRAMEBUFFER_SRGB is off in a new context. setFramebufferSrgb skips calls that match this
    // flag, so a stale value from a lost context would make it skip one that is needed.
    framebufferSrgb_ = false;
    std::string log;
    // Building variant 0 now finds out at the start, while another device can still be chosen,
    // whether the driver takes the built-in shaders. The other variants are built when a draw
    // first needs them.
    if (!builtinProgram(0, &log)) {
        if (why) *why = "the built-in program does not build: " + log;
        context_.reset();
        return false;
    }
    // A core context draws only with a vertex array object bound. The device makes this single one
    // and rewrites its pointers in setupVertexArray, instead of keeping one for each declaration.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenFramebuffers(1, &readFramebuffer_);
    glGenFramebuffers(1, &drawFramebuffer_);
    // One sampler object per unit, not per texture: Direct3D's filter and address states belong to
    // the stage, and a sampler object overrides the texture's own parameters. A texture bound to
    // two stages can so be read in two ways.
    glGenSamplers(16, samplers_);
    std::fill(std::begin(samplerParamsSet_), std::end(samplerParamsSet_), false);
    if (srgbDecode_) {
        // GL need not render into SRGB8; the X8 formats stay linear where it cannot.
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glBindTexture(GL_TEXTURE_2D, probe);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, probe, 0);
        srgbOpaque_ = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &probe);
    }
    if (!srgbDecode_ || !srgbOpaque_ || !srgbCompressed_) {
        logError(std::string("sRGB reads and writes are ignored for ") +
                 (!srgbDecode_   ? "every format (no GL_EXT_texture_sRGB_decode)"
                  : !srgbOpaque_ ? "the X8 formats (SRGB8 is not renderable)"
                                 : "the block formats (no sRGB S3TC)"));
    }
    // Direct3D's clip z runs from 0 to w.
    if (clipControl_) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // applyStates counts on this winding when it turns the cull mode into GL's front and back, and
    // the two-sided stencil states into faces.
    glFrontFace(GL_CCW);
    // GL's default alignment of 4 would make it expect padding after rows whose length is not a
    // multiple of four: a row of three one-byte texels would be taken as four bytes, and each
    // later row would be shifted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL keeps an error until someone asks for it, so this single question covers the set-up calls
    // above.
    if (glGetError() != GL_NO_ERROR) {
        if (why) *why = "GL refused the device's set-up";
        return false;
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = renderer && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe"));
    // The named software renderers get the expansion by default; the setting overrides that either
    // way. Nonzero makes uploadBlocks hand over decoded texels, zero the blocks themselves.
    expandBlocks_ = settingInt("D3D9_EXPAND_BLOCKS", software ? 1 : 0) != 0;
    // Once a process: which driver draws, for whoever reads the log.
    static std::once_flag told;
    std::call_once(told, [&] {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        std::fprintf(stderr, "D3D9 GL device: %s, OpenGL %s, through %s\n", renderer ? renderer : "?",
                     version ? version : "?", context_->kind());
    });
    return true;
}

// Settles which storage this driver gets for the format. Afterwards srgbInternalFormat is nonzero
// exactly when internalFormat is an sRGB one, and uploadTexture and uploadBlocks decide by that
// field. X8R8G8B8 on a driver that cannot render into SRGB8, for example, ends up linear with the
// field zero, even if the decode extension is there. False means the format has no GL form.
bool GlDevice::formatFor(D3DFORMAT format, GlFormat* f) const {
    if (!glFormatFor(format, f)) return false;
    const bool opaque = format == D3DFMT_X8R8G8B8 || format == D3DFMT_X8B8G8R8;
    const bool srgb =
        f->srgbInternalFormat != 0 && srgbDecode_ && (f->compressed ? srgbCompressed_ : (!opaque || srgbOpaque_));
    if (srgb) {
        f->internalFormat = f->srgbInternalFormat;
    } else {
        f->srgbInternalFormat = 0;
    }
    return true;
}

// Every switch of GL_FRAMEBUFFER_SRGB has to go through here. A direct glEnable elsewhere would
// leave the flag behind, and a later call that matches the flag would then be skipped although GL
// holds the opposite.
void GlDevice::setFramebufferSrgb(bool on) {
    if (framebufferSrgb_ == on) return;
    on ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    framebufferSrgb_ = on;
}

// `variant` is a set of the three variant bits and also the index into builtins_. Each variant is
// linked once; a failure is remembered too, so that later draws get null at once and the message
// is not logged for each of them.
const GlDevice::BuiltinProgram* GlDevice::builtinProgram(int variant, std::string* log) {
    BuiltinProgram& builtin = builtins_[variant];
    if (builtin.name || builtin.failed) return builtin.name ? &builtin : nullptr;
    // The depth remapping is not a variant bit, since it depends on the context alone.
    // rebuildContext empties builtins_, so a new context gets programs made for its own clip
    // control.
    const std::string defines =
        std::string("#version 330 core\n#define PRETRANSFORMED ") + ((variant & kPretransformedVariant) ? "1" : "0") +
        "\n#define TEXTURED " + ((variant & kTexturedVariant) ? "1" : "0") + "\n#define ALPHA_TEST " +
        ((variant & kAlphaTestVariant) ? "1" : "0") + "\n#define REMAP_Z " + (clipControl_ ? "0" : "1") + "\n";
    std::string text;
    builtin.name =
        linkProgram((defines + kBuiltinVertexShader).c_str(), (defines + kBuiltinFragmentShader).c_str(), &text);
    if (!builtin.name) {
        builtin.failed = true;
        logError("the built-in program does not build: " + text);
        if (log) *log = text;
        return nullptr;
    }
    builtin.uTarget = glGetUniformLocation(builtin.name, "uTarget");
    builtin.uAlphaFunc = glGetUniformLocation(builtin.name, "uAlphaFunc");
    builtin.uAlphaRef = glGetUniformLocation(builtin.name, "uAlphaRef");
    // A sampler uniform can be set only on the program in use. The cache has to follow this
    // glUseProgram, or the next draw would believe that its own program is still current and skip
    // the switch.
    glUseProgram(builtin.name);
    glUniform1i(glGetUniformLocation(builtin.name, "sampler0"), 0);
    cache_.program = builtin.name;
    return &builtin;
}

GlDevice::~GlDevice() {
    std::lock_guard<DeviceLock> guard(stateLock());
    // The device's own references go before the loop over programs_. A last Release destroys the
    // program, whose destructor takes it out of programs_ through programReleased; inside the loop
    // that would break the iteration. That destructor takes stateLock again, so the lock has to be
    // one a thread can take twice.
    if (program_) program_->Release();
    program_ = nullptr;
    if (suspendedProgram_) suspendedProgram_->Release();
    suspendedProgram_ = nullptr;
    // Programs the application still holds outlive the device. They are detached so that their
    // destructors do not call back into it, and their GL names are queued now, but only those of
    // the current generation: older names belong to a context that is gone.
    for (GlslProgramImpl* program : programs_) {
        if (context_ && program->generation == generation_) forgetLinks(program);
        program->detach();
    }
    programs_.clear();
    // Queries can be released later than the device as well. They drop their GL names here, since
    // those go with the context.
    for (GlQueryImpl* query : queries_) query->forgetGlObjects();
    if (context_ && glReady("release the device")) {
        deleteQueued();
        for (auto& [owner, mirror] : textures_gl_) glDeleteTextures(1, &mirror.name);
        for (auto& [owner, mirror] : buffers_gl_) glDeleteBuffers(1, &mirror.name);
        for (auto& [key, name] : framebuffers_) glDeleteFramebuffers(1, &name);
        glDeleteFramebuffers(1, &readFramebuffer_);
        glDeleteFramebuffers(1, &drawFramebuffer_);
        glDeleteSamplers(16, samplers_);
        glDeleteVertexArrays(1, &vertexArray_);
        for (BuiltinProgram& builtin : builtins_) {
            if (builtin.name) glDeleteProgram(builtin.name);
        }
        context_->doneCurrent();
    } else if (context_) {
        logError("released on a thread without its context; its GL objects go with the context");
    }
    textures_gl_.clear();
    dropBufferMirrors();
    framebuffers_.clear();
    context_.reset();
}

void GlDevice::dropBufferMirrors() {
    // The buffers outlive their mirrors here: none may keep pointing at its own.
    for (auto& [owner, mirror] : buffers_gl_) const_cast<DeviceChild*>(owner)->gpuMirror = nullptr;
    buffers_gl_.clear();
}

// Finds the buffer's entry or makes an empty one; gpuMirror is a shortcut that spares the map
// lookup at each draw. A new entry has no GL name until bufferFor gives it one.
GlDevice::BufferMirror& GlDevice::mirrorOf(DeviceChild* buffer) {
    if (buffer->gpuMirror) return *static_cast<BufferMirror*>(buffer->gpuMirror);
    // A mirror keeps its address in the map until it is erased, which clears the buffer's pointer.
    BufferMirror& mirror = buffers_gl_[buffer];
    buffer->gpuMirror = &mirror;
    return mirror;
}

// Makes the calling thread the owner of the context, or returns false while another thread is.
// Holds nest: each call that returned true needs its own releaseContext, and only the last of
// these lets another thread in.
bool GlDevice::acquireContext() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!context_) return false;
    const std::thread::id self = std::this_thread::get_id();
    if (owner_ != std::thread::id{} && owner_ != self) {
        // The pair of thread and action is kept, so a thread that is refused in every frame is
        // logged once for each kind of action.
        if (refusalsLogged_.insert({self, "take the context"}).second) {
            logError("the context is held by another thread; this thread makes no GL calls for the device");
        }
        return false;
    }
    if (!context_->isCurrent() && !context_->makeCurrent()) {
        logError("the context cannot be made current on this thread");
        return false;
    }
    owner_ = self;
    ++holdDepth_;
    deleteQueued();
    return true;
}

// Does nothing on a thread that does not own the context, or that owns it without a counted hold,
// as after start or glReady. Surplus calls therefore do not drive the depth below zero.
void GlDevice::releaseContext() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!context_ || owner_ != std::this_thread::get_id() || holdDepth_ <= 0) return;
    if (--holdDepth_ > 0) return;
    // Deletions and the flush need the context current, so they come before doneCurrent. The flush
    // hands this thread's commands to the driver instead of leaving them queued in a context that
    // no thread has current.
    deleteQueued();
    glFlush();
    context_->doneCurrent();
    owner_ = std::thread::id{};
}

bool GlDevice::holdsContext() const { return context_ && owner_ == std::this_thread::get_id(); }

bool GlDevice::presentsToWindow() const { return context_ && context_->hasWindow(); }

// The gate in front of GL work; on false the caller must do without GL. An unowned context is
// taken over by the calling thread. If the owner has since made another context current, the
// device's own is put back. No hold is counted, so the thread stays the owner until an
// acquireContext and releaseContext pair of its own ends that.
bool GlDevice::glReady(const char* what) {
    if (!context_) return false;
    const std::thread::id self = std::this_thread::get_id();
    if (owner_ == std::thread::id{}) {
        // No one holds it: the calling thread takes it until it gives it up.
        if (!context_->makeCurrent()) return false;
        owner_ = self;
    } else if (owner_ != self) {
        if (refusalsLogged_.insert({self, what}).second) {
            logError(std::string("refused to ") + what + " on a thread that does not hold the context");
        }
        return false;
    } else if (!context_->isCurrent() && !context_->makeCurrent()) {
        return false;
    }
    if (queuedDeletions() > 0) deleteQueued();
    return true;
}

// The caller must have the context current. Objects may die on threads that are not allowed GL
// calls, so forget, queryReleased, forgetLinks and deleteFramebuffersUsing only queue the names,
// and they are deleted here in batches where GL has a call for that.
void GlDevice::deleteQueued() {
    if (!deadTextures_.empty()) glDeleteTextures(static_cast<GLsizei>(deadTextures_.size()), deadTextures_.data());
    if (!deadBuffers_.empty()) glDeleteBuffers(static_cast<GLsizei>(deadBuffers_.size()), deadBuffers_.data());
    if (!deadFramebuffers_.empty()) {
        glDeleteFramebuffers(static_cast<GLsizei>(deadFramebuffers_.size()), deadFramebuffers_.data());
    }
    for (GLuint program : deadPrograms_) glDeleteProgram(program);
    if (!deadQueries_.empty()) glDeleteQueries(static_cast<GLsizei>(deadQueries_.size()), deadQueries_.data());
    for (GLsync fence : deadFences_) glDeleteSync(fence);
    deadQueries_.clear();
    deadFences_.clear();
    deadTextures_.clear();
    deadBuffers_.clear();
    deadFramebuffers_.clear();
    deadPrograms_.clear();
}

// True tells the caller to skip its GL work. Once set, contextLost_ stays until rebuildContext
// clears it, so draws and copies are skipped and presents report a lost device until a reset makes
// a new context. PresentEx raises askDriver_ again for the next frame.
bool GlDevice::checkGlLost(const char* what) {
    // The driver is asked once a frame; draws go by the answer.
    if (!contextLost_ && resetStatus_ && askDriver_) {
        askDriver_ = false;
        if (glGetGraphicsResetStatus() != GL_NO_ERROR) contextLost_ = true;
    }
    if (contextLost_) {
        // The empty thread id stands for the device as a whole: a loss is logged once for each
        // kind of action, whichever thread meets it.
        if (refusalsLogged_.insert({std::thread::id{}, what}).second) {
            logError(std::string("the GL context is lost; skipped: ") + what);
        }
        return true;
    }
    return false;
}

// ---- resources ----

void GlDevice::forget(DeviceChild* child) {
    DeviceImpl::forget(child);
    // A buffer that went to the driver is named only by the cache's streams and index buffer: those entries go and
    // the rest of the cache still says what is bound (a buffer drawn once, as DrawPrimitiveUP's, drops no more).
    // Anything else drops the whole cache.
    if (child->gpuMirror) {
        forgetCachedBuffer(child);
    } else {
        invalidateCaches();
    }
    // Both maps are keyed by address, and a new object may be given the address of the dead one.
    // An entry left behind would hand the new object the old one's GL copy.
    const void* key = child;
    if (auto it = textures_gl_.find(key); it != textures_gl_.end()) {
        // The framebuffers go with the texture, since their keys contain its name. GL may give
        // that name to a new texture, and a key left in the map would then match a framebuffer
        // made for the old one.
        deleteFramebuffersUsing(it->second.name);
        deadTextures_.push_back(it->second.name);
        textures_gl_.erase(it);
    }
    if (auto it = buffers_gl_.find(child); it != buffers_gl_.end()) {
        deadBuffers_.push_back(it->second.name);
        buffers_gl_.erase(it);
        child->gpuMirror = nullptr;
    }
    // Each level of a texture is forgotten on its own.
    cpuFresh(child);
}

void GlDevice::forgetCachedBuffer(const DeviceChild* buffer) {
    // Its name goes back to the driver and a new buffer may take its address: no draw may find it cached.
    for (int i = 0; i < 16; ++i) {
        if (cache_.streams[i].buffer != buffer) continue;
        cache_.streams[i] = Stream{};
        cache_.streamNames[i] = 0;
        cache_.streamMirrors[i] = nullptr;
        // Dropping the declaration makes the next setupVertexArray set all pointers again, because
        // the vertex array still refers to the old buffer for this stream.
        cache_.declaration = nullptr;
    }
    if (cache_.elementOwner == buffer) {
        cache_.elementOwner = nullptr;
        cache_.elementMirror = nullptr;
        cache_.elementBuffer = 0;
    }
    // The state left by the last draw no longer holds as a whole, so the shortcut in rasterize is
    // closed until a draw has gone through all the steps again.
    appliedForDraw_ = false;
}

// Event, timestamp and occlusion queries are answered by GL; the rest stay with the base class. A
// null `query` only asks whether the type is supported, and gets D3D_OK without an object being
// made.
HRESULT GlDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    std::lock_guard<DeviceLock> guard(stateLock());
    const bool onGpu = type == D3DQUERYTYPE_EVENT || type == D3DQUERYTYPE_TIMESTAMP || type == D3DQUERYTYPE_OCCLUSION ||
                       type == D3DQUERYTYPE_TIMESTAMPDISJOINT || type == D3DQUERYTYPE_TIMESTAMPFREQ;
    if (!onGpu) return DeviceImpl::CreateQuery(type, query);
    D3D9_COUNT_CALL("CreateQuery");
    if (HRESULT injected = injectedFailure("CreateQuery"); FAILED(injected)) return injected;
    if (!query) return D3D_OK;
    *query = new GlQueryImpl(this, type);
    return D3D_OK;
}

// A query hands over its GL names when it goes, perhaps on a thread without the context, so they
// are queued. A query that never reached GL brings zero and null, and nothing is queued for it.
void GlDevice::queryReleased(GlQueryImpl* query, GLuint name, GLsync fence) {
    queries_.erase(query);
    if (name) deadQueries_.push_back(name);
    if (fence) deadFences_.push_back(fence);
}

void GlDevice::deleteFramebuffersUsing(GLuint texture) {
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        bool uses = false;
        // framebufferFor writes three values for each of the five attachments: texture, target and
        // level. The texture names are therefore at 0, 3, 6, 9 and 12.
        for (size_t i = 0; i < it->first.size(); i += 3) uses = uses || it->first[i] == texture;
        if (uses) {
            deadFramebuffers_.push_back(it->second);
            it = framebuffers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Brings the GL copy up to date right after a lock, when this thread may call GL. Otherwise the
// mirror is marked dirty, and bufferFor sends the whole buffer at its next use. A buffer without a
// mirror has not been bound for a draw yet and gets its bytes when it is.
void GlDevice::bufferUnlocked(DeviceChild* buffer, const LockRecord& lock) {
    if (!buffer->gpuMirror) return;
    BufferMirror& mirror = *static_cast<BufferMirror*>(buffer->gpuMirror);
    // Off the context's thread the bytes wait for the next draw.
    if (owner_ != std::this_thread::get_id() || !context_ || !context_->isCurrent()) {
        mirror.dirty = true;
        return;
    }
    const BufferBytes* bytes = nullptr;
    if (auto* vb = dynamic_cast<VertexBufferImpl*>(buffer)) bytes = &vb->bytes;
    if (auto* ib = dynamic_cast<IndexBufferImpl*>(buffer)) bytes = &ib->bytes;
    if (!bytes) return;
    // No draw reads through this binding point, so the array and index buffer bindings that the
    // cache relies on stay as they are.
    glBindBuffer(GL_COPY_WRITE_BUFFER, mirror.name);
    // A dirty mirror takes this path too: it has missed at least one earlier lock, whose range may
    // lie outside this one, so sending the present range alone would not be enough.
    if (mirror.dirty || (lock.flags & D3DLOCK_DISCARD)) {
        // Fresh storage: the GPU may still read the old one.
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes->size()), bytes->data(), GL_DYNAMIC_DRAW);
        mirror.size = bytes->size();
    } else if (lock.size > 0) {
        // With D3DLOCK_NOOVERWRITE the application promises to leave alone what earlier draws
        // read, so the map can go unsynchronised and does not wait for the GPU. A plain lock makes
        // no such promise; glBufferSubData keeps the order, and earlier draws still see the old
        // bytes.
        if (lock.flags & D3DLOCK_NOOVERWRITE) {
            void* at = glMapBufferRange(GL_COPY_WRITE_BUFFER, lock.offset, lock.size,
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
            if (at) {
                std::memcpy(at, bytes->data() + lock.offset, lock.size);
                glUnmapBuffer(GL_COPY_WRITE_BUFFER);
            }
        } else {
            glBufferSubData(GL_COPY_WRITE_BUFFER, lock.offset, lock.size, bytes->data() + lock.offset);
        }
    }
    mirror.dirty = false;
}

// Binds the buffer's GL copy at `binding`, sending all its bytes first when it is dirty or its
// size has changed. An index buffer's binding is stored in the vertex array object, so for
// GL_ELEMENT_ARRAY_BUFFER vertexArray_ must already be bound.
GlDevice::BufferMirror& GlDevice::bufferFor(DeviceChild* buffer, const BufferBytes& bytes, GLenum binding) {
    BufferMirror& mirror = mirrorOf(buffer);
    if (!mirror.name) glGenBuffers(1, &mirror.name);
    glBindBuffer(binding, mirror.name);
    if (mirror.dirty || mirror.size != bytes.size()) {
        glBufferData(binding, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
        mirror.size = bytes.size();
        mirror.dirty = false;
    }
    return mirror;
}

// The CPU bytes are the newer copy now, so the surface is no longer stale and its GL texture has
// to be filled again. That waits until textureFor is next asked for it, so several locks in a row
// cost one upload.
void GlDevice::surfaceUnlocked(SurfaceImpl* surface) {
    cpuFresh(static_cast<DeviceChild*>(surface));
    invalidateCaches();
    // A surface inside a texture has no mirror of its own; the container's stands for all its
    // levels. The keys are DeviceChild addresses, and a pointer to another base of the same object
    // may differ, so the container is cast to DeviceChild before it becomes a void pointer.
    const void* owner = surface->container()
                            ? static_cast<const void*>(dynamic_cast<DeviceChild*>(surface->container()))
                            : static_cast<const void*>(static_cast<DeviceChild*>(surface));
    if (auto it = textures_gl_.find(owner); it != textures_gl_.end()) it->second.cpuNewer = true;
}

void GlDevice::volumeUnlocked(VolumeImpl* volume) {
    invalidateCaches();
    // Mirrors exist for volume textures and not for single volumes, so the flag goes to the
    // container and the whole chain is sent again.
    const void* owner = dynamic_cast<DeviceChild*>(volume->container_);
    if (auto it = textures_gl_.find(owner); it != textures_gl_.end()) it->second.cpuNewer = true;
}

// Gives the owner's GL texture, making it at first use and filling it again when the CPU bytes are
// newer; null when the object or its format has no GL form. An upload binds on unit 0 and drops
// the caches, so a caller that relies on its bindings has to call this before making them. The
// pointer stays good until the entry is erased.
GlDevice::TextureMirror* GlDevice::textureFor(const void* owner) {
    auto it = textures_gl_.find(owner);
    if (it != textures_gl_.end()) {
        if (it->second.cpuNewer && !uploadTexture(owner, it->second)) return nullptr;
        return &it->second;
    }
    TextureMirror mirror;
    auto* child = static_cast<DeviceChild*>(const_cast<void*>(owner));
    if (auto* t = dynamic_cast<TextureImpl*>(child)) {
        mirror.target = GL_TEXTURE_2D;
        mirror.format = t->format();
        // Set for plain 2D textures alone. excludeRenderedLevels needs the texture to see which of
        // its levels is a render target; a lone surface also uses GL_TEXTURE_2D but has no chain.
        mirror.chain = t;
    } else if (auto* c = dynamic_cast<CubeTextureImpl*>(child)) {
        mirror.target = GL_TEXTURE_CUBE_MAP;
        mirror.format = c->format();
    } else if (auto* v = dynamic_cast<VolumeTextureImpl*>(child)) {
        mirror.target = GL_TEXTURE_3D;
        mirror.format = v->format();
    } else if (auto* s = dynamic_cast<SurfaceImpl*>(child)) {
        mirror.target = GL_TEXTURE_2D;
        mirror.format = s->format;
        if (s->multiSample != D3DMULTISAMPLE_NONE) {
            // The non-maskable type counts its samples by quality; four here.
            const GLint asked = s->multiSample >= D3DMULTISAMPLE_2_SAMPLES ? static_cast<GLint>(s->multiSample) : 4;
            mirror.target = GL_TEXTURE_2D_MULTISAMPLE;
            // From two samples up the Direct3D type is the count itself: D3DMULTISAMPLE_8_SAMPLES
            // asks for 8, and a driver whose limit is 4 gives 4.
            mirror.samples = std::min(asked, maxSamples_);
        }
    } else {
        return nullptr;
    }
    glGenTextures(1, &mirror.name);
    // The mirror enters the map only after its upload has worked. A failure leaves no entry
    // behind, and the next use starts afresh.
    if (!uploadTexture(owner, mirror)) {
        glDeleteTextures(1, &mirror.name);
        return nullptr;
    }
    return &(textures_gl_[owner] = mirror);
}

// Clears one level through drawFramebuffer_ and then restores the draw framebuffer that was bound,
// because uploads also happen while targets are being put together. The scissor and mask changes
// are not restored; dropping the caches makes the next draw set them again.
void GlDevice::clearDepthTexture(GLenum target, GLuint texture, GLint level, const SurfaceImpl& s) {
    // Depth surfaces start as the software device's do: far, stencil 0.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, target, texture, level);
    // GL clears obey the scissor test and the write masks. All three are opened first, or part of
    // the level or some stencil bits would keep undefined contents.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    invalidateCaches();
    glClearBufferfi(GL_DEPTH_STENCIL, 0, s.depthAt(0), s.stencilAt(0));
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, target, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// The colour counterpart of clearDepthTexture, with the same rule: the draw framebuffer is
// restored, the other states are left to the next draw. Zero is the same value in linear and in
// sRGB storage, so GL_FRAMEBUFFER_SRGB does not need to be looked at here.
void GlDevice::clearColourTexture(GLenum target, GLuint texture, GLint level) {
    // What a new colour surface holds: zeros, as its CPU copy would be made.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, level);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    invalidateCaches();
    const GLfloat zero[4] = {0.f, 0.f, 0.f, 0.f};
    glClearBufferfv(GL_COLOR, 0, zero);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, 0, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Gives GL one level either as blocks or, with expandBlocks_, as decoded texels. The decoder reads
// whole slices, so data shorter than the level's slices is passed on as blocks. A DXT1 level of 8
// by 8 is 2 by 2 blocks of 8 bytes, 32 bytes in all; decoded it takes 8 * 8 * 4 = 256.
void GlDevice::uploadBlocks(GLenum target, GLint level, const GlFormat& f, D3DFORMAT format, UINT width, UINT height,
                            UINT depth, const BYTE* bytes, size_t size) {
    const auto blocks = static_cast<d3dximage::SurfaceFormat>(format);
    const size_t rowPitch = surfaceRowPitch(format, width);
    const size_t slicePitch = rowPitch * surfaceRowCount(format, height);
    if (!expandBlocks_ || size < slicePitch * depth) {
        if (target == GL_TEXTURE_3D) {
            glCompressedTexImage3D(target, level, f.internalFormat, width, height, depth, 0, static_cast<GLsizei>(size),
                                   bytes);
        } else {
            glCompressedTexImage2D(target, level, f.internalFormat, width, height, 0, static_cast<GLsizei>(size),
                                   bytes);
        }
        return;
    }
    // Decoded as the driver would, slice by slice: the blocks' bytes stay the texture's own for locks and copies.
    const size_t texelSlice = static_cast<size_t>(width) * height * 4;
    std::vector<uint8_t> rgba(texelSlice * depth);
    for (UINT z = 0; z < depth; ++z) {
        d3dximage::decompressBlocks(bytes + slicePitch * z, static_cast<uint32_t>(rowPitch), blocks, width, height,
                                    rgba.data() + texelSlice * z, width * 4);
    }
    // Decoding the blocks yields the stored values, not linear ones. Where formatFor chose sRGB
    // storage the texels go into an sRGB format too, so that the sampler's decode state works on
    // them just as on the blocks.
    const GLenum internal = f.srgbInternalFormat ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    if (target == GL_TEXTURE_3D) {
        glTexImage3D(target, level, internal, width, height, depth, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
        glTexImage2D(target, level, internal, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
}

// Goes over every level, not only the changed ones, because cpuNewer is one flag for the whole
// texture. It leaves the texture bound on unit 0 and the caches dropped. False is returned only
// for a format without a GL form, before anything has been bound.
bool GlDevice::uploadTexture(const void* owner, TextureMirror& mirror) {
    GlFormat f;
    if (!formatFor(mirror.format, &f)) {
        logError("format " + std::to_string(mirror.format) + " has no GL texture form");
        return false;
    }
    auto* child = static_cast<DeviceChild*>(const_cast<void*>(owner));
    invalidateCaches();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(mirror.target, mirror.name);
    auto upload2D = [&](GLenum target, GLint level, SurfaceImpl* s) {
        // A level the GPU rendered into keeps what it rendered.
        if (cpuStale_.count(static_cast<DeviceChild*>(s))) return;
        if (f.depth) {
            glTexImage2D(target, level, f.internalFormat, s->width, s->height, 0, f.format, f.type, nullptr);
            clearDepthTexture(target, mirror.name, level, *s);
        } else if (!s->hasCpuCopy() && (s->usage & D3DUSAGE_RENDERTARGET)) {
            // A target nothing wrote on the CPU: cleared on the GPU, its CPU copy left unmade.
            glTexImage2D(target, level, f.internalFormat, s->width, s->height, 0, f.format, f.type, nullptr);
            clearColourTexture(target, mirror.name, level);
        } else if (f.compressed) {
            uploadBlocks(target, level, f, s->format, s->width, s->height, 1, s->bytes().data(), s->bytes().size());
        } else {
            glTexImage2D(target, level, f.internalFormat, s->width, s->height, 0, f.format, f.type, s->bytes().data());
        }
    };
    GLint levels = 1;
    if (auto* t = dynamic_cast<TextureImpl*>(child)) {
        levels = static_cast<GLint>(t->levels());
        for (GLint i = 0; i < levels; ++i) upload2D(GL_TEXTURE_2D, i, t->level(i));
    } else if (auto* c = dynamic_cast<CubeTextureImpl*>(child)) {
        levels = static_cast<GLint>(c->levels());
        // GL numbers the six face targets in a row from positive x, in the order of Direct3D's
        // faces, so the face number can be added to the first target.
        for (UINT face = 0; face < 6; ++face) {
            for (GLint i = 0; i < levels; ++i) upload2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, i, c->surface(face, i));
        }
    } else if (auto* v = dynamic_cast<VolumeTextureImpl*>(child)) {
        levels = static_cast<GLint>(v->levels());
        for (GLint i = 0; i < levels; ++i) {
            VolumeImpl* vol = v->volume(i);
            if (f.compressed) {
                uploadBlocks(GL_TEXTURE_3D, i, f, vol->format, vol->width, vol->height, vol->depth, vol->bytes.data(),
                             vol->bytes.size());
            } else {
                glTexImage3D(GL_TEXTURE_3D, i, f.internalFormat, vol->width, vol->height, vol->depth, 0, f.format,
                             f.type, vol->bytes.data());
            }
        }
    } else if (auto* s = dynamic_cast<SurfaceImpl*>(child)) {
        if (mirror.target == GL_TEXTURE_2D_MULTISAMPLE) {
            // Multisampled surfaces only ever hold what the GPU renders.
            glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, mirror.samples, f.internalFormat, s->width, s->height,
                                    GL_TRUE);
            if (f.depth) clearDepthTexture(GL_TEXTURE_2D_MULTISAMPLE, mirror.name, 0, *s);
            mirror.cpuNewer = false;
            return true;
        }
        upload2D(GL_TEXTURE_2D, 0, s);
    }
    // A Direct3D chain may end before the 1 by 1 level. GL's default last level is 1000, and it
    // would treat such a chain as incomplete when a mipmap filter is set. With three levels the
    // last one is set to 2. The mirror records the range, so that excludeRenderedLevels can tell
    // when it has to change.
    glTexParameteri(mirror.target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(mirror.target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    mirror.levels = levels;
    mirror.baseLevel = 0;
    mirror.maxLevel = levels - 1;
    if (!f.depth) glTexParameteriv(mirror.target, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    // Sampled reads without the stage's sRGB state see the stored bits. (The software driver still decodes a
    // texelFetch of such a texture: no translated shader fetches, and device tests that do must expect it.)
    if (f.srgbInternalFormat) glTexParameteri(mirror.target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    mirror.cpuNewer = false;
    return true;
}

// Finds where a surface lives on the GPU: the texture, the target to attach and the level. False
// when its texture has no GL copy. The lookup may upload, so bindings on unit 0 do not survive it.
bool GlDevice::placeSurface(SurfaceImpl* surface, SurfacePlace* place) {
    IDirect3DBaseTexture9* container = surface->container();
    const void* owner = container ? static_cast<const void*>(dynamic_cast<DeviceChild*>(container))
                                  : static_cast<const void*>(static_cast<DeviceChild*>(surface));
    TextureMirror* mirror = textureFor(owner);
    if (!mirror) return false;
    place->owner = owner;
    place->texture = mirror->name;
    place->target = mirror->target == GL_TEXTURE_2D_MULTISAMPLE ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    place->level = 0;
    // A level does not know its own number here, so it is found by comparing the surface with each
    // level, and for cubes with each face too. GL attaches a single face and not the cube, hence
    // the face's own target.
    if (auto* t = dynamic_cast<TextureImpl*>(container)) {
        for (UINT i = 0; i < t->levels(); ++i) {
            if (t->level(i) == surface) place->level = static_cast<GLint>(i);
        }
    } else if (auto* c = dynamic_cast<CubeTextureImpl*>(container)) {
        for (UINT face = 0; face < 6; ++face) {
            for (UINT i = 0; i < c->levels(); ++i) {
                if (c->surface(face, i) == surface) {
                    place->target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
                    place->level = static_cast<GLint>(i);
                }
            }
        }
    }
    return true;
}

// To be called before the CPU reads a surface's bytes. It does nothing unless the GPU holds the
// newer copy. On a thread that may not call GL the surface stays marked as stale, so a later read
// can still fetch it.
void GlDevice::surfaceRead(SurfaceImpl* surface) {
    if (!cpuStale_.count(static_cast<DeviceChild*>(surface))) return;
    if (!glReady("read a surface back")) return;
    readBack(surface);
    cpuFresh(static_cast<DeviceChild*>(surface));
}

// Copies a surface's GL contents into its CPU bytes, through a resolve first when it is
// multisampled. Block formats are left out, since no target has them and their bytes are kept on
// the CPU.
void GlDevice::readBack(SurfaceImpl* surface) {
    SurfacePlace place;
    GlFormat f;
    if (!placeSurface(surface, &place) || !formatFor(surface->format, &f) || f.compressed) return;
    // The resolve below is a blit, and a blit into an sRGB image may encode while this state is
    // on. The bits have to arrive as they are stored.
    setFramebufferSrgb(false);
    invalidateCaches();
    const GLenum attachment = f.depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    GLuint resolved = 0;
    if (place.target == GL_TEXTURE_2D_MULTISAMPLE) {
        // Samples cannot be read; their resolve can.
        glGenTextures(1, &resolved);
        glBindTexture(GL_TEXTURE_2D, resolved);
        glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, surface->width, surface->height, 0, f.format, f.type, nullptr);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, place.target, place.texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, resolved, 0);
        if (!f.depth) {
            glReadBuffer(GL_COLOR_ATTACHMENT0);
            const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &drawBuffer);
        }
        glDisable(GL_SCISSOR_TEST);
        invalidateCaches();
        // A blit from a multisampled image has to keep the size, so both rectangles are the full
        // surface. Once resolved, `place` points at the temporary texture and the read below
        // treats it like any other.
        const GLint w = static_cast<GLint>(surface->width), h = static_cast<GLint>(surface->height);
        glBlitFramebuffer(0, 0, w, h, 0, 0, w, h,
                          f.depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
        place.target = GL_TEXTURE_2D;
        place.texture = resolved;
        place.level = 0;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, place.target, place.texture, place.level);
    if (!f.depth) glReadBuffer(GL_COLOR_ATTACHMENT0);
    if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        const GLsizei w = static_cast<GLsizei>(surface->width), h = static_cast<GLsizei>(surface->height);
        if (f.depth) {
            // The CPU copy keeps depth as floats and stencil as bytes in two arrays, so the packed
            // buffer is read in two passes, with GL converting the depth values.
            glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, surface->depth().data());
            glReadPixels(0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, surface->stencil().data());

        } else {
            TexelBytes& bytes = surface->bytes();
            glReadPixels(0, 0, w, h, f.format, f.type, bytes.data());
            // X bytes read back as ones, as the software device writes them.
            if (surface->format == D3DFMT_X8R8G8B8 || surface->format == D3DFMT_X8B8G8R8) {
                for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0xFF;
            }
        }
    } else {
        logError("a surface of format " + std::to_string(surface->format) + " cannot be read back");
    }
    // GL does not detach a deleted texture from a framebuffer that is no longer bound later on.
    // Without this step readFramebuffer_ would keep pointing at the surface, or at the temporary
    // texture deleted next.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    if (resolved) glDeleteTextures(1, &resolved);
}

// ---- targets and states ----

GLuint GlDevice::framebufferFor(SurfaceImpl* const* colors, int colorCount, SurfaceImpl* depth) {
    // Keeps one framebuffer object for each combination of attachments. Places 0 to 3 are the
    // colour targets and 4 is the depth surface. All surfaces are placed before the object is
    // looked up or bound, because placing one may upload it. Zero means that a surface has no GL
    // form or that the driver calls the set incomplete.
    SurfacePlace places[5];
    std::vector<GLuint> key;
    for (int i = 0; i < 5; ++i) {
        SurfaceImpl* s = i < colorCount ? colors[i] : (i == 4 ? depth : nullptr);
        if (s && !placeSurface(s, &places[i])) return 0;
        key.push_back(places[i].texture);
        key.push_back(places[i].target);
        key.push_back(static_cast<GLuint>(places[i].level));
    }
    auto it = framebuffers_.find(key);
    if (it != framebuffers_.end()) return it->second;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // The list goes by fragment output number. With targets 0 and 2 bound it is attachment 0,
    // none, attachment 2, none, so output 2 still reaches target 2; closing the gap would send it
    // to the wrong one.
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    for (int i = 0; i < 4; ++i) {
        if (!places[i].texture) continue;
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, places[i].target, places[i].texture,
                               places[i].level);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    if (places[4].texture) {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, places[4].target, places[4].texture,
                               places[4].level);
    }
    glDrawBuffers(4, drawBuffers);
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("the bound render targets make no complete framebuffer (status 0x" + std::to_string(status) + ")");
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    framebuffers_[key] = fbo;
    return fbo;
}

// Records in drawTargets_ what the coming draw writes and binds a framebuffer for it, unless the
// same surfaces are still bound. The record is made in both cases, since applySamplers and
// markRendered read it. With `withDepth` false the depth surface is left out and does not count as
// written.
bool GlDevice::bindTargets(bool withDepth) {
    SurfaceImpl* wanted[5] = {renderTargets_[0], renderTargets_[1], renderTargets_[2], renderTargets_[3],
                              withDepth ? depthStencil_ : nullptr};
    std::copy(std::begin(wanted), std::end(wanted), std::begin(drawTargets_));
    if (cache_.framebuffer && std::equal(std::begin(wanted), std::end(wanted), std::begin(cache_.targets))) {
        return true;
    }
    GLuint fbo = framebufferFor(wanted, kRenderTargets, wanted[4]);
    if (!fbo) return false;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    std::copy(std::begin(wanted), std::end(wanted), std::begin(cache_.targets));
    cache_.framebuffer = fbo;
    return true;
}

// From now on the CPU copies of the targets are older than the GPU's. Most draws repeat the
// targets of the one before, and those return at once. For that to hold, anything that takes a
// surface out of cpuStale_ must clear markedStill_, as rebuildContext does; otherwise later draws
// would not mark it again.
void GlDevice::markRendered() {
    if (markedStill_ && std::equal(std::begin(drawTargets_), std::end(drawTargets_), std::begin(markedTargets_))) {
        return;
    }
    for (int i = 0; i < 5; ++i) {
        if (drawTargets_[i]) cpuStale_.insert(static_cast<DeviceChild*>(drawTargets_[i]));
    }
    std::copy(std::begin(drawTargets_), std::end(drawTargets_), std::begin(markedTargets_));
    markedStill_ = true;
}

// Checks in two steps: the version counters show cheaply that no set call has come, and after one
// a comparison catches values that were set to what they already were. Only a real difference
// leads to GL calls, and then all the states are sent, so nothing needs to be tracked for each
// state.
void GlDevice::applyStates() {
    // Compared only after a set call: the version says whether any came since.
    if (cache_.viewportVersion != viewportVersion_) {
        if (!cache_.viewportSet || std::memcmp(&cache_.viewport, &viewport_, sizeof viewport_) != 0 ||
            std::memcmp(&cache_.scissor, &scissor_, sizeof scissor_) != 0) {
            // GL counts y from the bottom of an image, but the device keeps row 0 at the top in
            // all its images. Direct3D's rectangles therefore go in without being flipped.
            glViewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y),
                       static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
            glDepthRange(viewport_.MinZ, viewport_.MaxZ);
            glScissor(scissor_.left, scissor_.top, scissor_.right - scissor_.left, scissor_.bottom - scissor_.top);
            cache_.viewport = viewport_;
            cache_.scissor = scissor_;
            cache_.viewportSet = true;
        }
        cache_.viewportVersion = viewportVersion_;
    }
    // The depth and stencil tests also depend on whether a depth surface is bound.
    if (appliedDepth_ != depthStencil_) statesApplied_ = false;
    appliedDepth_ = depthStencil_;
    if (statesApplied_ && appliedVersion_ == renderStateVersion_) return;
    appliedVersion_ = renderStateVersion_;
    if (statesApplied_ && appliedStates_ == renderStates_) return;
    const auto& rs = renderStates_;
    auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    enable(GL_SCISSOR_TEST, rs[D3DRS_SCISSORTESTENABLE] != 0);
    const bool depthOn = rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_;
    enable(GL_DEPTH_TEST, depthOn);
    glDepthFunc(compareFunction(rs[D3DRS_ZFUNC]));
    glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Direct3D's front is clockwise on the screen; with rows top down that
    // is GL's counter-clockwise.
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                     : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                               : GL_FILL);
    enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != 0);
    // Encodes only into targets stored as sRGB, blending in linear light.
    setFramebufferSrgb(rs[D3DRS_SRGBWRITEENABLE] != 0);
    DWORD srcBlend = rs[D3DRS_SRCBLEND], destBlend = rs[D3DRS_DESTBLEND];
    // Either of the two BOTH values in the source factor names a pair and replaces the destination
    // factor as well. After the first line has acted the source is D3DBLEND_SRCALPHA, so the
    // second cannot act on it again.
    if (srcBlend == D3DBLEND_BOTHSRCALPHA) srcBlend = D3DBLEND_SRCALPHA, destBlend = D3DBLEND_INVSRCALPHA;
    if (srcBlend == D3DBLEND_BOTHINVSRCALPHA) srcBlend = D3DBLEND_INVSRCALPHA, destBlend = D3DBLEND_SRCALPHA;
    if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
        glBlendFuncSeparate(blendFactor(srcBlend, false), blendFactor(destBlend, false),
                            blendFactor(rs[D3DRS_SRCBLENDALPHA], true), blendFactor(rs[D3DRS_DESTBLENDALPHA], true));
        glBlendEquationSeparate(blendEquation(rs[D3DRS_BLENDOP]), blendEquation(rs[D3DRS_BLENDOPALPHA]));
    } else {
        // Without separate alpha states the colour factors serve the alpha channel too. They are
        // still converted a second time with the alpha flag, because D3DBLEND_SRCALPHASAT means
        // one there.
        glBlendFuncSeparate(blendFactor(srcBlend, false), blendFactor(destBlend, false), blendFactor(srcBlend, true),
                            blendFactor(destBlend, true));
        glBlendEquation(blendEquation(rs[D3DRS_BLENDOP]));
    }
    // A D3DCOLOR holds alpha, red, green and blue from the top byte down: 0x80FF0000 gives red
    // 1.0, green and blue 0, and alpha 128 / 255.
    const DWORD factor = rs[D3DRS_BLENDFACTOR];
    glBlendColor(((factor >> 16) & 0xFF) / 255.f, ((factor >> 8) & 0xFF) / 255.f, (factor & 0xFF) / 255.f,
                 (factor >> 24) / 255.f);
    const DWORD masks[4] = {rs[D3DRS_COLORWRITEENABLE], rs[D3DRS_COLORWRITEENABLE1], rs[D3DRS_COLORWRITEENABLE2],
                            rs[D3DRS_COLORWRITEENABLE3]};
    for (GLuint i = 0; i < 4; ++i) {
        // The bits are 1 for red, 2 for green, 4 for blue and 8 for alpha, in the order of GL's
        // arguments. A mask of 7 writes the colour and keeps the target's alpha.
        glColorMaski(i, (masks[i] & 1) != 0, (masks[i] & 2) != 0, (masks[i] & 4) != 0, (masks[i] & 8) != 0);
    }
    // Depth bias is in depth units; GL counts the smallest step of a 24-bit buffer.
    const float bias = asFloat(rs[D3DRS_DEPTHBIAS]), slope = asFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool biased = bias != 0.f || slope != 0.f;
    enable(GL_POLYGON_OFFSET_FILL, biased);
    enable(GL_POLYGON_OFFSET_LINE, biased);
    enable(GL_POLYGON_OFFSET_POINT, biased);
    // 16777216 is 2 to the power 24. A bias of 0.0001 becomes about 1678 units.
    if (biased) glPolygonOffset(slope, bias * 16777216.f);
    const bool stencilOn = rs[D3DRS_STENCILENABLE] != 0 && depthStencil_ && hasStencil(depthStencil_->format);
    enable(GL_STENCIL_TEST, stencilOn);
    const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
    glStencilFuncSeparate(GL_FRONT, compareFunction(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
    glStencilOpSeparate(GL_FRONT, stencilOperation(rs[D3DRS_STENCILFAIL]), stencilOperation(rs[D3DRS_STENCILZFAIL]),
                        stencilOperation(rs[D3DRS_STENCILPASS]));
    // In two-sided mode the CCW states serve GL's back faces and the plain ones its front faces;
    // reference and read mask are shared. With the mode off both faces get the plain states, which
    // also overwrites what an earlier two-sided draw left for the back.
    if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
        glStencilFuncSeparate(GL_BACK, compareFunction(rs[D3DRS_CCW_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
        glStencilOpSeparate(GL_BACK, stencilOperation(rs[D3DRS_CCW_STENCILFAIL]),
                            stencilOperation(rs[D3DRS_CCW_STENCILZFAIL]), stencilOperation(rs[D3DRS_CCW_STENCILPASS]));
    } else {
        glStencilFuncSeparate(GL_BACK, compareFunction(rs[D3DRS_STENCILFUNC]), ref, rs[D3DRS_STENCILMASK]);
        glStencilOpSeparate(GL_BACK, stencilOperation(rs[D3DRS_STENCILFAIL]), stencilOperation(rs[D3DRS_STENCILZFAIL]),
                            stencilOperation(rs[D3DRS_STENCILPASS]));
    }
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    appliedStates_ = renderStates_;
    statesApplied_ = true;
}

// Tells whether the first `stages` units can stay as they are. The targets are compared first,
// because drawing into a bound texture changes which of its levels may be read. An unchanged
// version then settles it, as long as the earlier check covered as many units: one made for 16
// also answers for 1, but not the other way round. A full comparison that matches renews the
// version.
bool GlDevice::samplersUnchanged(int stages) {
    if (!std::equal(std::begin(cache_.samplerTargets), std::end(cache_.samplerTargets), std::begin(drawTargets_))) {
        return false;
    }
    if (cache_.samplerVersion == samplerVersion_ && stages <= cache_.samplerStages) return true;
    if (!unitsMatch(stages)) return false;
    cache_.samplerVersion = samplerVersion_;
    cache_.samplerStages = stages;
    return true;
}

// Compares the units the cache knows with the bound textures and sampler states. The 14 entries
// are indices 0 to 13, and the D3DSAMP values run from 1 to 13. An empty stage matches only if its
// unit is known to be empty, and a texture without a GL copy does not match.
bool GlDevice::unitsMatch(int stages) const {
    for (int stage = 0; stage < stages; ++stage) {
        const IDirect3DBaseTexture9* texture = textures_[stage];
        if (!cache_.stageKnown[stage] || cache_.stageSources[stage] != texture) return false;
        if (!texture) {
            if (cache_.stageTextures[stage] != 0) return false;
            continue;
        }
        const DWORD* states = samplerStates_[stage];
        if (cache_.stageTextures[stage] == 0 || !std::equal(states, states + 14, std::begin(cache_.stageStates[stage])))
            return false;
    }
    return true;
}

void GlDevice::applySamplers(int stages) {
    // Every upload, copy or release that could change what a unit holds drops the cache, so a unit the cache
    // still names for the same texture, states and targets holds the right thing.
    if (samplersUnchanged(stages)) return;
    // An upload binds its texture on unit 0 and drops the caches: every bound texture's GL copy is brought up
    // to date first, so that none replaces a unit this loop has already bound.
    for (int stage = 0; stage < stages; ++stage) {
        if (DeviceChild* child = textureOwners_[stage]) textureFor(child);
    }
    // Remembers whether the active unit has moved. The last step then goes back to unit 0, where
    // uploads bind their textures.
    bool unitChanged = false;
    for (int stage = 0; stage < stages; ++stage) {
        IDirect3DBaseTexture9* texture = textures_[stage];
        const DWORD* states = samplerStates_[stage];
        if (const void* owner = textureOwners_[stage]) {
            if (TextureMirror* mirror = textureFor(owner)) {
                // excludeRenderedLevels selects this stage's unit when it changes the range of
                // levels, and returns nothing. The range before and after shows whether it did.
                const GLint base = mirror->baseLevel, top = mirror->maxLevel;
                excludeRenderedLevels(stage, *mirror);
                if (base != mirror->baseLevel || top != mirror->maxLevel) unitChanged = true;
            }
        }
        // Whatever changes a bound texture's GL copy drops the cache, so the
        // same texture under the same states needs nothing.
        if (texture && cache_.stageSources[stage] == texture && cache_.stageTextures[stage] != 0 &&
            std::equal(states, states + 14, std::begin(cache_.stageStates[stage]))) {
            continue;
        }
        cache_.stageSources[stage] = texture;
        const void* owner = textureOwners_[stage];
        TextureMirror* mirror = owner ? textureFor(owner) : nullptr;
        if (!mirror) {
            if (!cache_.stageKnown[stage] || cache_.stageTextures[stage] != 0) {
                // Empty of every kind a sampler may read, so that nothing stale is sampled in its place.
                glActiveTexture(GL_TEXTURE0 + stage);
                for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D}) glBindTexture(target, 0);
                unitChanged = true;
            }
            cache_.stageTextures[stage] = 0;
            cache_.stageKnown[stage] = true;
            continue;
        }
        const DWORD* s = samplerStates_[stage];
        if (cache_.stageTextures[stage] == mirror->name &&
            std::equal(s, s + 14, std::begin(cache_.stageStates[stage]))) {
            continue;
        }
        // The cache is written before the GL calls and holds the name, so a texture made again
        // under a new name is bound anew even when the Direct3D object is the same.
        cache_.stageTextures[stage] = mirror->name;
        cache_.stageKnown[stage] = true;
        std::copy(s, s + 14, std::begin(cache_.stageStates[stage]));
        glActiveTexture(GL_TEXTURE0 + stage);
        unitChanged = true;
        glBindTexture(mirror->target, mirror->name);
        // A unit's sampler object is its own and keeps what it was last given, whatever dropped the cache since:
        // another texture under the same states needs only its binding.
        if (samplerParamsSet_[stage] && std::equal(s, s + 14, std::begin(samplerParams_[stage]))) continue;
        std::copy(s, s + 14, std::begin(samplerParams_[stage]));
        samplerParamsSet_[stage] = true;
        const GLuint sampler = samplers_[stage];
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, addressMode(s[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, addressMode(s[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, addressMode(s[D3DSAMP_ADDRESSW]));
        const DWORD border = s[D3DSAMP_BORDERCOLOR];
        const float borderColor[4] = {((border >> 16) & 0xFF) / 255.f, ((border >> 8) & 0xFF) / 255.f,
                                      (border & 0xFF) / 255.f, (border >> 24) / 255.f};
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderColor);
        // The filter values rise from none through point and linear to anisotropic, so anisotropic
        // counts as linear here and gets its degree further down.
        const bool linearMag = s[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
        const bool linearMin = s[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        // With no mip filter this value stays, and GL then reads the base level alone. For min
        // linear and mip point it becomes GL_LINEAR_MIPMAP_NEAREST: GL names the filter within a
        // level first and the one between levels second.
        GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
        if (s[D3DSAMP_MIPFILTER] == D3DTEXF_POINT) {
            minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else if (s[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR) {
            minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, asFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        // Decoding before filtering, as sRGB textures are read; no effect on textures stored linear.
        if (srgbDecode_) {
            glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT,
                                s[D3DSAMP_SRGBTEXTURE] ? GL_DECODE_EXT : GL_SKIP_DECODE_EXT);
        }
        // GL's own default where Direct3D's says "from the top level".
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                            s[D3DSAMP_MAXMIPLEVEL] ? static_cast<float>(s[D3DSAMP_MAXMIPLEVEL]) : -1000.f);
        if (anisotropy_) {
            const bool anisotropic = s[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC;
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                anisotropic ? static_cast<float>(std::max<DWORD>(1, s[D3DSAMP_MAXANISOTROPY])) : 1.f);
        }
        // The binding of a sampler object to its unit lasts, so the paths above that skip the
        // parameters have no need to bind it again.
        glBindSampler(stage, sampler);
    }
    if (unitChanged) glActiveTexture(GL_TEXTURE0);
    std::copy(std::begin(drawTargets_), std::begin(drawTargets_) + 4, std::begin(cache_.samplerTargets));
    // A unit whose texture has no GL copy still differs, and the next draw tries it again.
    if (unitsMatch(stages)) {
        cache_.samplerVersion = samplerVersion_;
        cache_.samplerStages = stages;
    } else {
        cache_.samplerVersion = 0;
    }
}

// Reading a level that is being drawn into is undefined in GL, so the sampled range is cut to
// leave it out. In a chain of five levels, 0 to 4, drawing into level 0 leaves 1 to 4, and drawing
// into level 2 leaves 0 to 1. When no target belongs to the texture, the full range is set again,
// which undoes an earlier cut.
void GlDevice::excludeRenderedLevels(int stage, TextureMirror& mirror) {
    if (mirror.target != GL_TEXTURE_2D) return;
    const TextureImpl* texture = mirror.chain;
    GLint base = 0, top = mirror.levels - 1;
    if (texture) {
        for (int i = 0; i < kRenderTargets; ++i) {
            SurfaceImpl* target = drawTargets_[i];
            if (!target || target->container() != texture) continue;
            for (UINT level = 0; level < texture->levels(); ++level) {
                if (texture->level(level) != target) continue;
                const GLint drawn = static_cast<GLint>(level);
                // A range has no holes, so one side of the drawn level has to go. Above the base
                // the larger levels are kept and everything from the drawn one down is dropped; at
                // the base itself the range starts one level later.
                if (drawn > base) {
                    top = std::min(top, drawn - 1);
                } else if (drawn == base) {
                    base = drawn + 1;
                }
            }
        }
    }
    // A texture of one level drawn into has nothing else to read: it is left as it is.
    if (base > top) return;
    if (base == mirror.baseLevel && top == mirror.maxLevel) return;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(mirror.target, mirror.name);
    glTexParameteri(mirror.target, GL_TEXTURE_BASE_LEVEL, base);
    glTexParameteri(mirror.target, GL_TEXTURE_MAX_LEVEL, top);
    mirror.baseLevel = base;
    mirror.maxLevel = top;
    // The unit now holds this texture whatever the cache said.
    cache_.stageSources[stage] = nullptr;
    cache_.stageTextures[stage] = 0;
}

// Points the attributes at the bound streams and tells what the vertices carry, which rasterize
// uses to choose a built-in variant. When nothing has changed since the last set-up, the answers
// come from the cache and no GL call is made. The device's vertex array must be bound.
bool GlDevice::setupVertexArray(UINT, bool* pretransformed, bool* hasColor, bool* hasTexcoord) {
    // The same declaration over the same, clean buffers needs nothing new.
    bool same = cache_.declaration == declaration_;
    // Remembers the stream looked at last. -1 matches no stream, so the first element is checked
    // in any case.
    int checked = -1;
    for (const D3DVERTEXELEMENT9& e : declaration_->elements) {
        if (!same) break;
        // Elements of one stream come together in most declarations.
        if (e.Stream == checked) continue;
        checked = e.Stream;
        const Stream& stream = streams_[e.Stream];
        const Stream& was = cache_.streams[e.Stream];
        if (!stream.buffer) {
            same = was.buffer == nullptr;
            continue;
        }
        // The mirror the cache found for this buffer: mirrors leave the map only where the cache is dropped.
        const BufferMirror* mirror = cache_.streamMirrors[e.Stream];
        same = was.buffer == stream.buffer && was.offset == stream.offset && was.stride == stream.stride && mirror &&
               !mirror->dirty && mirror->size == stream.buffer->bytes.size() &&
               mirror->name == cache_.streamNames[e.Stream];
    }
    if (same) {
        *pretransformed = cache_.pretransformed;
        *hasColor = cache_.hasColor;
        *hasTexcoord = cache_.hasTexcoord;
        return true;
    }
    bool used[kMaxAttributes] = {};
    *pretransformed = *hasColor = *hasTexcoord = false;
    // Each stream's mirror is found, brought up to date and bound once, however many elements read it: the array
    // binding holds while the elements of that buffer take their pointers.
    const BufferMirror* mirrors[16] = {};
    const DeviceChild* bound = nullptr;
    for (const D3DVERTEXELEMENT9& e : declaration_->elements) {
        const int location = vertexAttributeLocation(e.Usage, e.UsageIndex);
        AttributeLayout layout;
        if (location < 0 || !attributeLayout(e.Type, &layout)) continue;
        const Stream& stream = streams_[e.Stream];
        // An element of an unbound stream reads the attribute's default, set below.
        if (!stream.buffer) continue;
        // glVertexAttribPointer takes the buffer bound at that moment, so `bound` has to follow
        // what GL_ARRAY_BUFFER holds. The second test covers two streams that share a buffer:
        // nothing needs binding for the second, but its entry in mirrors is still to be filled for
        // the cache.
        if (stream.buffer != bound || !mirrors[e.Stream]) {
            mirrors[e.Stream] = &bufferFor(stream.buffer, stream.buffer->bytes, GL_ARRAY_BUFFER);
            bound = stream.buffer;
        }
        // With a buffer bound the last argument is a byte offset and not an address: a stream
        // offset of 64 and an element offset of 12 give 76.
        glVertexAttribPointer(static_cast<GLuint>(location), layout.size, layout.type, layout.normalized,
                              static_cast<GLsizei>(stream.stride),
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(stream.offset + e.Offset)));
        if (!(cache_.attributesKnown && cache_.attributesEnabled[location])) {
            glEnableVertexAttribArray(static_cast<GLuint>(location));
        }
        used[location] = true;
        // Pre-transformed vertices are known by their usage, since POSITION and POSITIONT share a
        // location. The other two flags go by location, so they stand for colour 0 and texture set
        // 0.
        if (e.Usage == D3DDECLUSAGE_POSITIONT) *pretransformed = true;
        if (location == kColorLocation) *hasColor = true;
        if (location == kTexcoordLocation) *hasTexcoord = true;
    }
    for (int i = 0; i < kMaxAttributes; ++i) {
        // An attribute left off since the cache last set it off still reads its default: that value is the
        // context's, set only here.
        if (used[i] || (cache_.attributesKnown && !cache_.attributesEnabled[i])) continue;
        glDisableVertexAttribArray(static_cast<GLuint>(i));
        // A vertex without colour is white; other missing inputs read as (0, 0, 0, 1).
        if (i == kColorLocation) {
            glVertexAttrib4f(static_cast<GLuint>(i), 1.f, 1.f, 1.f, 1.f);
        } else {
            glVertexAttrib4f(static_cast<GLuint>(i), 0.f, 0.f, 0.f, 1.f);
        }
    }
    std::copy(std::begin(used), std::end(used), std::begin(cache_.attributesEnabled));
    cache_.attributesKnown = true;
    cache_.declaration = declaration_;
    // Keeps what the check at the top of this method compares: for each stream the buffer, offset
    // and stride, and the mirror with the name it had. A mirror that gets a new name, size or
    // contents then fails the check without a map lookup.
    for (const D3DVERTEXELEMENT9& e : declaration_->elements) {
        cache_.streams[e.Stream] = streams_[e.Stream];
        if (!streams_[e.Stream].buffer) {
            cache_.streamNames[e.Stream] = 0;
            cache_.streamMirrors[e.Stream] = nullptr;
            continue;
        }
        // A stream none of whose elements the program reads has no mirror yet: it is made, as before, unbound.
        const BufferMirror* mirror = mirrors[e.Stream];
        if (!mirror) mirror = &mirrorOf(streams_[e.Stream].buffer);
        cache_.streamNames[e.Stream] = mirror->name;
        cache_.streamMirrors[e.Stream] = mirror;
    }
    cache_.pretransformed = *pretransformed;
    cache_.hasColor = *hasColor;
    cache_.hasTexcoord = *hasTexcoord;
    return true;
}

void GlDevice::uploadConstants(GlslProgramImpl& program, const GlslLink& link) {
    // A program keeps its uniforms: only the registers written since its last draw go up, and of those only
    // what its stages declare (the driver would drop the rest, after reading them).
    const bool all = program.constantsAll;
    // A link gets this uniform the first time its constants go up in full. It depends on the
    // context alone, and a program does not outlive its context, so once is enough.
    if (all) glUniform1i(link.uRemapZ, clipControl_ ? 0 : 1);
    for (int stage = 0; stage < 2; ++stage) {
        if (link.locF[stage] >= 0) {
            const GLint declared = link.countF[stage];
            // The span runs from the lowest written register to one past the highest. Writing
            // registers 2 and 9 sends 2 to 9, including the untouched ones between; if the stage
            // declares only 6, it sends 2 to 5, and if it declares 2, nothing.
            GLint first = all ? 0 : static_cast<GLint>(program.dirtyFirst[stage]);
            const GLint end = std::min<GLint>(declared, all ? declared : static_cast<GLint>(program.dirtyEnd[stage]));
            // When the elements' locations are not known to follow one another, only the location
            // of the array itself can be used, so the upload has to start at register 0.
            if (!link.elementsF[stage]) first = 0;
            if (first < end) glUniform4fv(link.locF[stage] + first, end - first, &program.constF[stage][first][0]);
        }
        if (link.locI[stage] >= 0 && (all || program.dirtyI[stage]))
            glUniform4iv(link.locI[stage], 16, &program.constI[stage][0][0]);
        if (link.locB[stage] >= 0 && (all || program.dirtyB[stage]))
            glUniform1iv(link.locB[stage], 16, program.constB[stage]);
    }
    program.markConstantsSent();
}

// ---- draws, clears, copies ----

void GlDevice::rasterize(const DrawRecord& record) {
    // Nothing has changed since the last draw went through every step below
    // on this thread: the context, targets, states, arrays, program and
    // samplers it left bound serve this one as they are.
    if (repeatDraw_ && appliedForDraw_) {
        // The vertex range and the primitive type are still taken from this draw's record; it is
        // the bindings and states that are reused.
        const GLsizei count = static_cast<GLsizei>(vertexCount(record.primitiveType, record.primitiveCount));
        glDrawArrays(primitiveMode(record.primitiveType), static_cast<GLint>(record.startVertex), count);
        if (record.primitiveType == D3DPT_LINELIST || record.primitiveType == D3DPT_LINESTRIP)
            drawLastPixels(record, count);
        ++repeatedDraws_;
        return;
    }
    // Stays false until the steps below have gone through. A draw that returns early therefore
    // leaves nothing a repeated draw could build on.
    appliedForDraw_ = false;
    if (!glReady("draw") || checkGlLost("draw")) return;
    // A program is built at its first draw; one the driver refused draws nothing (its build said why).
    if (program_ && !buildProgram(program_, nullptr)) return;
    // A draw that neither tests depth nor stencil leaves the depth surface
    // alone, so it is not attached: the driver then draws colour only.
    const bool usesDepth = renderStates_[D3DRS_ZENABLE] != D3DZB_FALSE || renderStates_[D3DRS_STENCILENABLE] != 0;
    if (!bindTargets(usesDepth)) return;
    applyStates();
    bool pretransformed = false, hasColor = false, hasTexcoord = false;
    // The vertex array comes before setupVertexArray and before the index buffer, since the
    // attribute pointers and the index binding are both stored in it.
    if (!cache_.vertexArrayBound) {
        glBindVertexArray(vertexArray_);
        cache_.vertexArrayBound = true;
    }
    setupVertexArray(0, &pretransformed, &hasColor, &hasTexcoord);
    // The viewport's origin and size for uTarget. The shaders divide by the size, so an empty
    // viewport is passed as 1 by 1.
    const float target[4] = {static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                             static_cast<float>(std::max<DWORD>(1, viewport_.Width)),
                             static_cast<float>(std::max<DWORD>(1, viewport_.Height))};
    // A program linked before a context loss carries names that mean nothing in the new context,
    // or something else. It is skipped and has to be created again.
    if (program_ && program_->build == GlslProgramImpl::Build::Built && program_->generation != generation_) {
        logError("a draw with a program of a lost context is skipped");
        return;
    }
    if (program_) {
        const int alphaFunc = renderStates_[D3DRS_ALPHATESTENABLE] ? static_cast<int>(renderStates_[D3DRS_ALPHAFUNC])
                                                                   : static_cast<int>(D3DCMP_ALWAYS);
        // Which of the two links is used depends on the alpha states of this draw. A negative
        // number means that the link with the test was refused, and the draw is left out.
        const int linkNumber = linkFor(program_, alphaFunc);
        if (linkNumber < 0) return;
        const GlslLink& link = program_->links_[linkNumber];
        if (program_->current != linkNumber) {
            // The other link's uniforms hold what they held at its last draw.
            program_->current = linkNumber;
            program_->markAllConstants();
            // -1 equals none of the values that can come: functions and references are not
            // negative, and the viewport's size is at least 1. The comparisons below thus send
            // each of these uniforms again.
            program_->alphaFunc = -1;
            program_->alphaRef = -1.f;
            std::fill(std::begin(program_->target), std::end(program_->target), -1.f);
        }
        if (cache_.program != link.name) {
            glUseProgram(link.name);
            cache_.program = link.name;
        }
        // A program keeps its uniforms: only what changed since its last draw goes up.
        if (!std::equal(std::begin(target), std::end(target), std::begin(program_->target))) {
            glUniform4fv(link.uTarget, 1, target);
            std::copy(std::begin(target), std::end(target), std::begin(program_->target));
        }
        if (linkNumber == GlslProgramImpl::kTested) {
            const float alphaRef = static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF);
            if (program_->alphaFunc != alphaFunc) {
                glUniform1i(link.uAlphaFunc, alphaFunc);
                program_->alphaFunc = alphaFunc;
            }
            if (program_->alphaRef != alphaRef) {
                glUniform1f(link.uAlphaRef, alphaRef);
                program_->alphaRef = alphaRef;
            }
        }
        uploadConstants(*program_, link);
        // Which samplers a program reads is not asked, so all 16 stages are prepared. The built-in
        // program reads unit 0 at most.
        applySamplers(16);
    } else {
        // A texture counts only when the vertices also bring coordinates for it; without them the
        // draw uses the plain colour variant instead of sampling one and the same point.
        const bool textured = hasTexcoord && textures_[0] != nullptr;
        const bool alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0;
        const int variant = (pretransformed ? kPretransformedVariant : 0) | (textured ? kTexturedVariant : 0) |
                            (alphaTest ? kAlphaTestVariant : 0);
        const BuiltinProgram* builtin = builtinProgram(variant, nullptr);
        if (!builtin) return;
        if (cache_.program != builtin->name) {
            glUseProgram(builtin->name);
            cache_.program = builtin->name;
        }
        // Uniforms stay with their program; each variant remembers its own.
        BuiltinProgram& values = builtins_[variant];
        if (!std::equal(std::begin(target), std::end(target), std::begin(values.target))) {
            glUniform4fv(builtin->uTarget, 1, target);
            std::copy(std::begin(target), std::end(target), std::begin(values.target));
        }
        if (alphaTest) {
            const int func = static_cast<int>(renderStates_[D3DRS_ALPHAFUNC]);
            const float ref = static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF);
            if (values.alphaFunc != func) glUniform1i(builtin->uAlphaFunc, func);
            if (values.alphaRef != ref) glUniform1f(builtin->uAlphaRef, ref);
            values.alphaFunc = func;
            values.alphaRef = ref;
        }
        applySamplers(textured ? 1 : 0);
    }
    const GLenum mode = primitiveMode(record.primitiveType);
    const GLsizei count = static_cast<GLsizei>(vertexCount(record.primitiveType, record.primitiveCount));
    appliedForDraw_ = true;
    if (record.indexed) {
        // The index buffer stays bound in the vertex array, so it needs no work while it is the
        // same object with a clean copy of the same size and name. Otherwise bufferFor brings it
        // up to date and binds it.
        const BufferMirror* mirror = cache_.elementOwner == indices_ ? cache_.elementMirror : nullptr;
        if (!mirror || mirror->dirty || mirror->name != cache_.elementBuffer ||
            mirror->size != indices_->bytes.size()) {
            const BufferMirror& bound = bufferFor(indices_, indices_->bytes, GL_ELEMENT_ARRAY_BUFFER);
            cache_.elementBuffer = bound.name;
            cache_.elementOwner = indices_;
            cache_.elementMirror = &bound;
        }
        const UINT size = indices_->indexSize();
        // The start is counted in indices but GL wants bytes: a start index of 6 with two-byte
        // indices becomes offset 12. The base vertex is added by GL to each index it reads.
        glDrawElementsBaseVertex(mode, count, size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(static_cast<uintptr_t>(record.startIndex) * size),
                                 record.baseVertexIndex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(record.startVertex), count);
    }
    drawLastPixels(record, count);
    markRendered();
}

void GlDevice::drawLastPixels(const DrawRecord& record, GLsizei count) {
    // GL's lines leave out the pixel they end in, as Direct3D does with
    // D3DRS_LASTPIXEL off; with it on (the default) that pixel is drawn by a
    // point on the end of every segment of a list, or on the end of a strip.
    const bool list = record.primitiveType == D3DPT_LINELIST, strip = record.primitiveType == D3DPT_LINESTRIP;
    if ((!list && !strip) || renderStates_[D3DRS_LASTPIXEL] == FALSE || count < 2) return;
    std::vector<GLint> ends;
    // Positions of the end points within the draw. A list of three lines has six vertices and ends
    // at 1, 3 and 5; a strip of four vertices ends at 3 alone.
    for (GLsizei i = list ? 1 : count - 1; i < count; i += list ? 2 : 1) ends.push_back(i);
    // Only the pixel whose diamond holds an end is drawn (see D3D_LAST_PIXEL_POINT).
    const GLint lastPixel = glGetUniformLocation(cache_.program, "uD3DLastPixel");
    if (lastPixel >= 0) glUniform1i(lastPixel, 1);
    if (record.indexed) {
        const UINT size = indices_->indexSize();
        const GLenum type = size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        std::vector<GLsizei> counts(ends.size(), 1);
        std::vector<const void*> offsets;
        std::vector<GLint> bases(ends.size(), record.baseVertexIndex);
        for (GLint end : ends) {
            // The end points are found through the index buffer: with start index 10, end point 3
            // and two-byte indices the offset is (10 + 3) * 2 = 26.
            offsets.push_back(reinterpret_cast<const void*>((static_cast<uintptr_t>(record.startIndex) + end) * size));
        }
        glMultiDrawElementsBaseVertex(GL_POINTS, counts.data(), type, offsets.data(), static_cast<GLsizei>(ends.size()),
                                      bases.data());
    } else {
        std::vector<GLsizei> counts(ends.size(), 1);
        // Without indices the end points are vertex numbers, so the draw's first vertex is added
        // to each.
        for (GLint& end : ends) end += static_cast<GLint>(record.startVertex);
        glMultiDrawArrays(GL_POINTS, ends.data(), counts.data(), static_cast<GLsizei>(ends.size()));
    }
    // The value stays with the program, so it goes back to 0 here. Left at 1, it would move the
    // vertices of later draws out of the clip volume wherever they miss a pixel's diamond.
    if (lastPixel >= 0) glUniform1i(lastPixel, 0);
}

// Wrong arguments are reported. Once these are checked, a device that is not in working order, a
// thread without the context or targets GL cannot bind make the clear do nothing, and the call
// still returns D3D_OK.
HRESULT GlDevice::Clear(DWORD count_, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    std::lock_guard<DeviceLock> guard(stateLock());
    D3D9_COUNT_CALL("Clear");
    if (HRESULT injected = injectedFailure("Clear"); FAILED(injected)) return injected;
    if (FAILED(checkClear(count_, rects, flags, z))) return D3DERR_INVALIDCALL;
    if (cooperation_ != Cooperation::Ok) return D3D_OK;
    if (!glReady("clear") || checkGlLost("clear")) return D3D_OK;
    // The depth surface is attached only when the clear touches it, so a clear of colour alone
    // does not mark it as rendered.
    const bool withDepth = (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0;
    if (!bindTargets(withDepth)) return D3D_OK;
    const std::vector<D3DRECT> areas = clearAreas(count_, rects);
    // A clear writes every channel whatever the write masks say.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // A clear writes its colour's bits, as the software device does.
    setFramebufferSrgb(false);
    // A clear leaves the bound textures, samplers, buffers and program as they were: only what it set here is for
    // the next draw to set again, so a pass that starts with a clear does not bind all its textures anew.
    forgetClearStates();
    // glClear has no rectangle of its own and obeys the scissor box, so each area is cleared
    // through a box of its size. Empty areas are passed over; GL would refuse a negative size.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(((color >> 16) & 0xFF) / 255.f, ((color >> 8) & 0xFF) / 255.f, (color & 0xFF) / 255.f,
                 (color >> 24) / 255.f);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil & 0xFF));
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    for (const D3DRECT& area : areas) {
        if (area.x2 <= area.x1 || area.y2 <= area.y1) continue;
        glScissor(area.x1, area.y1, area.x2 - area.x1, area.y2 - area.y1);
        glClear(mask);
    }
    // The GPU now holds the newer contents, after a clear of part of a target as well, because
    // binding the targets has brought the rest of each surface up to date in GL.
    if (flags & D3DCLEAR_TARGET) {
        for (SurfaceImpl* target : renderTargets_) {
            if (target) cpuStale_.insert(static_cast<DeviceChild*>(target));
        }
    }
    if (withDepth) cpuStale_.insert(static_cast<DeviceChild*>(depthStencil_));
    return D3D_OK;
}

HRESULT GlDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    std::lock_guard<DeviceLock> guard(stateLock());
    auto* source = dynamic_cast<SurfaceImpl*>(sourceSurface);
    auto* dest = dynamic_cast<SurfaceImpl*>(destSurface);
    // The software device checks the call and copies the bytes it holds;
    // with both surfaces on the GPU the copy is a blit instead.
    if (!source || !dest || source->device() != this || dest->device() != this) {
        return DeviceImpl::StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter);
    }
    GlFormat sf, df;
    // A blit draws into its destination, so that must be a surface GL can attach: a render target
    // or a depth surface in the default pool. Depth and colour cannot be mixed in one blit, and
    // block formats cannot be attached.
    const bool onGpu = formatFor(source->format, &sf) && formatFor(dest->format, &df) && !sf.compressed &&
                       !df.compressed && source->pool() == D3DPOOL_DEFAULT && dest->pool() == D3DPOOL_DEFAULT &&
                       (dest->usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && sf.depth == df.depth;
    if (!onGpu || !glReady("copy surfaces")) {
        // The base class copies CPU bytes, so both surfaces are fetched from the GPU first, the
        // destination too, because the copy may cover only part of it. Afterwards the CPU bytes of
        // the destination are the newer ones, which surfaceUnlocked records.
        surfaceRead(source);
        surfaceRead(dest);
        HRESULT hr = DeviceImpl::StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter);
        if (SUCCEEDED(hr)) surfaceUnlocked(dest);
        return hr;
    }
    // The software device checks the call (and copies the bytes it holds,
    // which the blit then supersedes).
    if (HRESULT hr = DeviceImpl::StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter); FAILED(hr)) {
        return hr;
    }
    const RECT full{0, 0, static_cast<LONG>(source->width), static_cast<LONG>(source->height)};
    const RECT fullDest{0, 0, static_cast<LONG>(dest->width), static_cast<LONG>(dest->height)};
    const RECT s = sourceRect ? *sourceRect : full;
    const RECT d = destRect ? *destRect : fullDest;
    if (checkGlLost("copy surfaces")) return D3D_OK;
    SurfacePlace from, to;
    // Placing the surfaces may create or fill their textures, and it changes bindings on the way.
    // Both are therefore placed before the framebuffers are put together.
    if (!placeSurface(source, &from) || !placeSurface(dest, &to)) return D3DERR_INVALIDCALL;
    const GLenum attachment = sf.depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, from.target, from.texture, from.level);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFramebuffer_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, to.target, to.texture, to.level);
    if (!sf.depth) {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &drawBuffer);
    }
    // A blit obeys the scissor test in its destination, so a box left by an earlier draw would cut
    // the copy.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setFramebufferSrgb(false);
    invalidateCaches();
    const GLbitfield mask = sf.depth ? (GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT) : GL_COLOR_BUFFER_BIT;
    // GL allows depth and stencil blits with GL_NEAREST only, whatever filter the caller asks for.
    const GLenum blitFilter = !sf.depth && filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    glBlitFramebuffer(s.left, s.top, s.right, s.bottom, d.left, d.top, d.right, d.bottom, mask, blitFilter);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    // The destination's GL copy is the right one now. The bytes the base class has copied on the
    // CPU may come from an out-of-date source, and marking them stale makes the next read fetch
    // the blit's result.
    cpuStale_.insert(static_cast<DeviceChild*>(dest));
    return D3D_OK;
}

HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (auto* source = dynamic_cast<SurfaceImpl*>(renderTarget); source && source->device() == this) {
        // The base class copies from CPU bytes, so what the GPU has rendered is fetched first. A
        // surface whose CPU copy is current costs nothing here.
        surfaceRead(source);
    }
    return DeviceImpl::GetRenderTargetData(renderTarget, destSurface);
}

HRESULT GlDevice::PresentEx(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion, DWORD flags) {
    std::lock_guard<DeviceLock> guard(stateLock());
    // The frame image is read from the back buffer's bytes.
    const int every = std::max(1, settingInt("D3D9_FRAMES_EVERY", 1));
    // presents_ is still the count before this present, hence the 1 added: with a setting of 3 the
    // third, sixth and ninth presents read the back buffer. Reading back waits for the GPU, so
    // other frames do without it.
    if (!setting("D3D9_FRAMES_DIR").empty() && backBuffer_ && (presents_ + 1) % static_cast<UINT>(every) == 0 &&
        cooperation_ == Cooperation::Ok && !inScene_) {
        surfaceRead(backBuffer_);
    }
    HRESULT hr = DeviceImpl::PresentEx(sourceRect, destRect, destWindowOverride, dirtyRegion, flags);
    if (FAILED(hr) || !glReady("present")) return hr;
    // Opens the one question to the driver for this frame. checkGlLost uses it up at once here, so
    // draws until the next present go by this answer.
    askDriver_ = true;
    if (checkGlLost("present")) return D3DERR_DEVICELOST;
    if (context_->hasWindow() && backBuffer_) {
        SurfacePlace place;
        if (placeSurface(backBuffer_, &place)) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, place.texture, 0);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glDisable(GL_SCISSOR_TEST);
            setFramebufferSrgb(false);
            invalidateCaches();
            // The window shows row 0 at the bottom; the back buffer keeps it at
            // the top. A window of another size gets the frame scaled.
            const GLint w = static_cast<GLint>(backBuffer_->width), h = static_cast<GLint>(backBuffer_->height);
            // Start with the back buffer's size, since the base version of drawableSize leaves
            // both values untouched.
            int windowWidth = w, windowHeight = h;
            context_->drawableSize(&windowWidth, &windowHeight);
            glBlitFramebuffer(0, 0, w, h, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                              windowWidth == w && windowHeight == h ? GL_NEAREST : GL_LINEAR);
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        }
        context_->swap();
    } else {
        // There is no window to swap. The flush still sends the frame's commands off, so that they
        // do not pile up in the queue until something waits for them.
        glFlush();
    }
    return hr;
}

// Runs after a successful reset. Default-pool textures lose their GL copies together with the
// framebuffers that use them; textures of other pools keep theirs. Buffers keep their GL names and
// are only marked for a full upload.
void GlDevice::dropAllMirrors() {
    // Default-pool objects are rebuilt from their bytes when next used.
    for (auto it = textures_gl_.begin(); it != textures_gl_.end();) {
        auto* child = static_cast<DeviceChild*>(const_cast<void*>(it->first));
        if (child->pool() == D3DPOOL_DEFAULT) {
            deleteFramebuffersUsing(it->second.name);
            deadTextures_.push_back(it->second.name);
            it = textures_gl_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [owner, mirror] : buffers_gl_) mirror.dirty = true;
    invalidateCaches();
}

// Starts over after a loss: it empties the maps and lists, drops the old context and calls start
// for a new one. The device goes on with the built-in program, since program_ is dropped. Buffers
// and textures get new GL copies from their CPU bytes when they are next used.
bool GlDevice::rebuildContext() {
    // The lost context's objects went with it; nothing is deleted by name.
    textures_gl_.clear();
    dropBufferMirrors();
    framebuffers_.clear();
    cpuStale_.clear();
    markedStill_ = false;
    deadTextures_.clear();
    deadBuffers_.clear();
    deadFramebuffers_.clear();
    deadPrograms_.clear();
    deadQueries_.clear();
    deadFences_.clear();
    for (GlQueryImpl* query : queries_) query->forgetGlObjects();
    if (program_) program_->Release();
    program_ = nullptr;
    context_.reset();
    for (BuiltinProgram& builtin : builtins_) builtin = BuiltinProgram{};
    // Programs linked so far keep the old number. rasterize then skips them, and their release no
    // longer queues names that could belong to something else in the new context.
    ++generation_;
    // Nobody owns the new context yet, and holds counted for the old one do not carry over. start
    // makes the calling thread the owner.
    owner_ = std::thread::id{};
    holdDepth_ = 0;
    invalidateCaches();
    contextLost_ = false;
    std::string why;
    if (!start(&why)) {
        logError("no new GL context after the loss: " + why);
        // Stays marked as lost, so that GL work remains off and the next successful reset of the
        // base device tries again.
        contextLost_ = true;
        return false;
    }
    return true;
}

// The base device decides first; when it refuses, the GL side is left as it was. A lost context is
// replaced only here and in ResetEx, and if that fails the caller is told that the device is still
// lost.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* pp) {
    std::lock_guard<DeviceLock> guard(stateLock());
    HRESULT hr = DeviceImpl::Reset(pp);
    if (SUCCEEDED(hr)) {
        if (contextLost_ && !rebuildContext()) return D3DERR_DEVICELOST;
        dropAllMirrors();
    }
    return hr;
}

HRESULT GlDevice::ResetEx(D3DPRESENT_PARAMETERS* pp, D3DDISPLAYMODEEX* fullscreenMode) {
    std::lock_guard<DeviceLock> guard(stateLock());
    HRESULT hr = DeviceImpl::ResetEx(pp, fullscreenMode);
    if (SUCCEEDED(hr)) {
        if (contextLost_ && !rebuildContext()) return D3DERR_DEVICELOST;
        dropAllMirrors();
    }
    return hr;
}

// ---- programs ----

GlslProgramImpl::GlslProgramImpl(GlDevice* device, std::string vertex, std::string fragment, std::string name)
    : device_(device), vertex_(std::move(vertex)), fragment_(std::move(fragment)), label_(std::move(name)) {}

// A program that outlived its device has been detached, has no device to report to, and leaves the
// GL names to the context that is already gone.
GlslProgramImpl::~GlslProgramImpl() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (device_) device_->programReleased(this);
}

// The pointer leads into log_, so it is good until the program is built or destroyed, whichever
// comes first.
const char* GlslProgramImpl::GetLog() {
    std::lock_guard<DeviceLock> guard(stateLock());
    return log_.c_str();
}

// A program that has not been built yet counts as not failed. A refusal of the link with the alpha
// test does not show here either, since that link has its own state.
BOOL GlslProgramImpl::BuildFailed() {
    std::lock_guard<DeviceLock> guard(stateLock());
    return build == Build::Refused ? TRUE : FALSE;
}

void GlDevice::programReleased(GlslProgramImpl* program) {
    programs_.erase(program);
    if (program->generation == generation_) forgetLinks(program);
}

void GlDevice::forgetLinks(GlslProgramImpl* program) {
    for (const GlslLink& link : program->links_) {
        if (link.name) deadPrograms_.push_back(link.name);
    }
}

// Stores the sources and makes no GL call, so a thread without the context may create programs.
// What the driver thinks of them is known only after buildProgram, at the first draw or when
// buildGlslProgram asks for it. `log` is therefore empty after a success.
HRESULT GlDevice::createProgram(const char* vertexSource, const char* fragmentSource, const char* name,
                                GlslProgramImpl** program, std::string* log) {
    std::lock_guard<DeviceLock> guard(stateLock());
    *program = nullptr;
    if (log) log->clear();
    if (!vertexSource || !fragmentSource) return D3DERR_INVALIDCALL;
    auto* created = new GlslProgramImpl(this, vertexSource, fragmentSource, name ? name : "");
    programs_.insert(created);
    *program = created;
    return D3D_OK;
}

namespace {
// The stages as the driver gets them: the program's own main runs first, then
// the device maps its clip space and, in `tested`, applies the alpha test
// (empty when the fragment stage has no colour output the test can read).
// False, with the reason, for a vertex stage without a main.
bool wrapStages(std::string& vertex, const std::string& fragment, std::string* tested, std::string* why) {
    // `vertex` is changed in place, since both links use the same vertex stage. The fragment stage
    // is left as it came for the link without the test, and its wrapped copy goes to `tested`.
    tested->clear();
    if (!renameMain(vertex, "d3dMain")) {
        *why = "the vertex stage has no main";
        return false;
    }
    vertex += kVertexEpilogue;
    const std::string output = colorOutputName(expandedGlslTokens(fragment));
    std::string wrapped = fragment;
    if (!output.empty() && renameMain(wrapped, "d3dFragmentMain")) {
        // The program chooses the name of its own output, so the epilogue carries a placeholder
        // where the name belongs. It occurs there once, and the single replace is enough; a second
        // use would need a loop.
        std::string epilogue = kFragmentEpilogue;
        const std::string placeholder = "D3D_ALPHA_OUTPUT";
        epilogue.replace(epilogue.find(placeholder), placeholder.size(), output);
        *tested = wrapped + epilogue;
    } else {
        logError(
            "a program's fragment stage has no colour output 0 the device can find; it draws without the alpha test");
    }
    return true;
}
}  // namespace

// Looks up the uniforms of a new link and ties sampler0 to sampler15 to the units of the same
// number. A name the program lacks gives -1, which the upload code takes as nothing to send. The
// program is left in use, and the cache says so.
void GlDevice::locate(GlslLink& link) {
    const GLuint name = link.name;
    link.locF[0] = glGetUniformLocation(name, "vsConstF");
    link.locF[1] = glGetUniformLocation(name, "psConstF");
    link.locI[0] = glGetUniformLocation(name, "vsConstI");
    link.locI[1] = glGetUniformLocation(name, "psConstI");
    link.locB[0] = glGetUniformLocation(name, "vsConstB");
    link.locB[1] = glGetUniformLocation(name, "psConstB");
    static const char* const kBanks[2] = {"vsConstF", "psConstF"};
    for (int stage = 0; stage < 2; ++stage) {
        link.countF[stage] = 0;
        link.elementsF[stage] = false;
        if (link.locF[stage] < 0) continue;
        GLuint index = GL_INVALID_INDEX;
        glGetUniformIndices(name, 1, &kBanks[stage], &index);
        GLint size = 0;
        if (index != GL_INVALID_INDEX) glGetActiveUniformsiv(name, 1, &index, GL_UNIFORM_SIZE, &size);
        // A size the driver does not tell is taken as the whole bank, sent from register 0.
        if (size <= 0) {
            link.countF[stage] = 256;
            continue;
        }
        // The size GL reports ends at the highest element the program is known to use, so it may
        // be smaller than the declaration: a stage that reads up to register 9 can report 10, and
        // uploads stop there.
        link.countF[stage] = std::min<GLint>(size, 256);
        // The driver numbers an array's elements one after another in practice; checked at the far end.
        const GLint last = link.countF[stage] - 1;
        const std::string lastName = std::string(kBanks[stage]) + "[" + std::to_string(last) + "]";
        // With the array at location 5 and a count of 10, element 9 has to be at 14. If so, a part
        // of the array can be sent by adding the register number to the location; if not,
        // uploadConstants begins at register 0.
        link.elementsF[stage] = last == 0 || glGetUniformLocation(name, lastName.c_str()) == link.locF[stage] + last;
    }
    link.uTarget = glGetUniformLocation(name, "uTarget");
    link.uRemapZ = glGetUniformLocation(name, "uRemapZ");
    link.uAlphaFunc = glGetUniformLocation(name, "uD3DAlphaFunc");
    link.uAlphaRef = glGetUniformLocation(name, "uD3DAlphaRef");
    glUseProgram(name);
    cache_.program = name;
    for (int stage = 0; stage < 16; ++stage) {
        const std::string uniform = "sampler" + std::to_string(stage);
        const GLint location = glGetUniformLocation(name, uniform.c_str());
        if (location >= 0) glUniform1i(location, stage);
    }
}

// Takes a pending program to built or refused, once; later calls repeat the outcome and the stored
// log. The context must be current when the program is pending. The log can hold text after a
// success too, as drivers give warnings.
bool GlDevice::buildProgram(GlslProgramImpl* program, std::string* log) {
    if (program->build != GlslProgramImpl::Build::Pending) {
        if (log) *log = program->log_;
        return program->build == GlslProgramImpl::Build::Built;
    }
    std::string text, tested;
    GLuint name = 0;
    if (wrapStages(program->vertex_, program->fragment_, &tested, &text)) {
        name = linkProgram(program->vertex_.c_str(), program->fragment_.c_str(), &text);
        // Counts the attempts that reach the driver, including refused ones. The later link with
        // the alpha test is not counted.
        ++programBuilds_;
    }
    program->log_ = text;
    if (log) *log = text;
    // The text is the driver's now: a program is built once, whatever the
    // outcome. Only what the tested link needs is kept, until it is made.
    program->fragment_ = std::move(tested);
    program->tested =
        program->fragment_.empty() ? GlslProgramImpl::TestedLink::Untested : GlslProgramImpl::TestedLink::Pending;
    if (!name || program->tested == GlslProgramImpl::TestedLink::Untested) {
        program->vertex_ = std::string();
        program->fragment_ = std::string();
    }
    if (!name) {
        program->build = GlslProgramImpl::Build::Refused;
        logError("a program does not build" + (program->label_.empty() ? std::string() : " (" + program->label_ + ")") +
                 "; its draws are skipped: " + text);
        return false;
    }
    program->build = GlslProgramImpl::Build::Built;
    // Ties the link's names to the present context; rasterize and forgetLinks' callers compare
    // this number before using them.
    program->generation = generation_;
    program->links_[GlslProgramImpl::kUntested].name = name;
    locate(program->links_[GlslProgramImpl::kUntested]);
    return true;
}

// Most programs never need the test, so the link with it is made at the first draw that asks for
// it. A program without a readable colour output goes on with the plain link. -1 means the driver
// refused the link with the test, and the caller skips the draw.
int GlDevice::linkFor(GlslProgramImpl* program, int alphaFunc) {
    // The test's functions that can fail a fragment; any other value passes all.
    const bool testing =
        alphaFunc >= static_cast<int>(D3DCMP_NEVER) && alphaFunc <= static_cast<int>(D3DCMP_GREATEREQUAL);
    if (!testing) return GlslProgramImpl::kUntested;
    switch (program->tested) {
    case GlslProgramImpl::TestedLink::Linked: return GlslProgramImpl::kTested;
    case GlslProgramImpl::TestedLink::Untested: return GlslProgramImpl::kUntested;
    case GlslProgramImpl::TestedLink::Refused: return -1;
    case GlslProgramImpl::TestedLink::Pending: break;
    }
    std::string text;
    const GLuint name = linkProgram(program->vertex_.c_str(), program->fragment_.c_str(), &text);
    // The sources have served both links now and are dropped whatever the outcome; the state set
    // below keeps this from being tried a second time.
    program->vertex_ = std::string();
    program->fragment_ = std::string();
    if (!name) {
        program->tested = GlslProgramImpl::TestedLink::Refused;
        logError("a program does not build with the alpha test" +
                 (program->label_.empty() ? std::string() : " (" + program->label_ + ")") +
                 "; its draws with the test on are skipped: " + text);
        return -1;
    }
    program->tested = GlslProgramImpl::TestedLink::Linked;
    program->links_[GlslProgramImpl::kTested].name = name;
    locate(program->links_[GlslProgramImpl::kTested]);
    return GlslProgramImpl::kTested;
}

HRESULT GlDevice::setProgram(GlslProgramImpl* program, bool carryRegisters) {
    std::lock_guard<DeviceLock> guard(stateLock());
    // Direct3D's constant registers belong to the device, but here each program has its own.
    // Carrying them over makes a switch look as it does in Direct3D: the new program starts with
    // what the old one held. Everything is marked as changed, because the new program's uniforms
    // may hold other values.
    if (carryRegisters && program && program_ && program != program_) {
        std::memcpy(program->constF, program_->constF, sizeof program->constF);
        std::memcpy(program->constI, program_->constI, sizeof program->constI);
        std::memcpy(program->constB, program_->constB, sizeof program->constB);
        program->markAllConstants();
    }
    // The new reference is taken before the old one is given back. Should both be the same program
    // with a single reference left, the other order would destroy it before it is set.
    if (program) program->AddRef();
    if (program_) program_->Release();
    program_ = program;
    return D3D_OK;
}

// Sets the current program aside, so that draws use the built-in one until resumeShading. The
// reference moves along without a change of count. A second call before the resume releases the
// program kept by the first, so suspensions do not nest.
void GlDevice::suspendShading() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (suspendedProgram_) suspendedProgram_->Release();
    suspendedProgram_ = program_;
    program_ = nullptr;
}

// Puts the program back that was set aside and releases one that was set in the meantime. When
// none was set aside it changes nothing, and a program set since then stays.
void GlDevice::resumeShading() {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!suspendedProgram_) return;
    if (program_) program_->Release();
    program_ = suspendedProgram_;
    suspendedProgram_ = nullptr;
}

// Writes registers of the current program; uploadConstants sends them at the next draw. `kind` 0
// is for floats, with 256 registers of four values, 1 for integers, with 16 registers of four, and
// anything else for booleans, with 16 single values. Without a program there is nowhere to keep
// them, and the call is refused.
HRESULT GlDevice::setConstants(bool pixel, int kind, UINT start, const void* data, UINT count_) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!program_ || !data) return D3DERR_INVALIDCALL;
    const int stage = pixel ? 1 : 0;
    GlslProgramImpl& program = *program_;
    switch (kind) {
    case 0:
        // The sum is made in 64 bits. In 32 bits a start of 0xFFFFFFFF with a count of 2 would
        // wrap round to 1 and pass the check.
        if (start + static_cast<uint64_t>(count_) > 256) return D3DERR_INVALIDCALL;
        // Returns before the range is touched: an empty write at register 200 would otherwise
        // stretch it and send registers nobody wrote.
        if (count_ == 0) return D3D_OK;
        std::memcpy(program.constF[stage][start], data, count_ * 4 * sizeof(float));
        // One range per stage, with the end exclusive: writes to registers 3 and 10 leave 3 to 11.
        // markConstantsSent follows once they have gone up.
        program.dirtyFirst[stage] = std::min<uint32_t>(program.dirtyFirst[stage], start);
        program.dirtyEnd[stage] = std::max<uint32_t>(program.dirtyEnd[stage], start + count_);
        return D3D_OK;
    case 1:
        if (start + static_cast<uint64_t>(count_) > 16) return D3DERR_INVALIDCALL;
        std::memcpy(program.constI[stage][start], data, count_ * 4 * sizeof(int));
        program.dirtyI[stage] = program.dirtyI[stage] || count_ != 0;
        return D3D_OK;
    default:
        if (start + static_cast<uint64_t>(count_) > 16) return D3DERR_INVALIDCALL;
        program.dirtyB[stage] = program.dirtyB[stage] || count_ != 0;
        // Any nonzero BOOL is stored as 1, so the shader sees plain zeros and ones.
        for (UINT i = 0; i < count_; ++i)
            program_->constB[stage][start + i] = static_cast<const BOOL*>(data)[i] ? 1 : 0;
        return D3D_OK;
    }
}

// ---- choosing the device and the public entry points ----

namespace {
// This lock and the two values it guards live inside functions, so they are made at first use and
// can be called on while other files' globals are still being set up.
std::mutex& kindLock() {
    static std::mutex lock;
    return lock;
}
int& kindOverride() {
    // -1 means that nobody has chosen a kind, and makeDevice then goes by the setting.
    static int kind = -1;
    return kind;
}
std::string& lastFailure() {
    static std::string text;
    return text;
}
// Null for a reference device and for a null pointer alike. The entry points below use it to tell
// a GL device from any other.
GlDevice* asGl(IDirect3DDevice9* device) { return dynamic_cast<GlDevice*>(device); }
}  // namespace

void setDeviceKind(DeviceKind kind) {
    std::lock_guard<std::mutex> guard(kindLock());
    kindOverride() = static_cast<int>(kind);
}

void clearDeviceKind() {
    std::lock_guard<std::mutex> guard(kindLock());
    kindOverride() = -1;
}

DeviceKind deviceKind(IDirect3DDevice9* device) { return asGl(device) ? DeviceKind::Gl : DeviceKind::Reference; }

bool expandsBlockTextures(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* gl = asGl(device);
    return gl && gl->expandsBlockTextures();
}

bool presentsToWindow(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* gl = asGl(device);
    return gl && gl->presentsToWindow();
}

std::string glStartFailure() {
    std::lock_guard<std::mutex> guard(kindLock());
    return lastFailure();
}

// A kind set by setDeviceKind comes first, then the setting, then GL. When GL cannot start, the
// caller still gets a device, the reference one, and the reason stays available through
// glStartFailure.
DeviceImpl* makeDevice(const AdapterConfig& config, bool ex, HWND focusWindow, DWORD behaviorFlags) {
    int kind = -1;
    {
        // The lock covers only the reading of the choice. It is free again while GlDevice::create
        // runs, and is taken anew just to store the result.
        std::lock_guard<std::mutex> guard(kindLock());
        kind = kindOverride();
    }
    if (kind < 0) {
        const std::string asked = setting("D3D9_DEVICE");
        if (asked == "reference") {
            kind = static_cast<int>(DeviceKind::Reference);
        } else {
            if (!asked.empty() && asked != "gl") {
                logError("PLATFORM_D3D9_DEVICE=" + asked + " is neither gl nor reference; using gl");
            }
            kind = static_cast<int>(DeviceKind::Gl);
        }
    }
    if (kind == static_cast<int>(DeviceKind::Gl)) {
        std::string why;
        if (GlDevice* device = GlDevice::create(config, ex, focusWindow, behaviorFlags, &why)) {
            std::lock_guard<std::mutex> guard(kindLock());
            // A start that works wipes out the reason of an earlier failure, so glStartFailure
            // speaks of the latest GL attempt.
            lastFailure().clear();
            return device;
        }
        logError("GL cannot start (" + why + "); using the reference device");
        std::lock_guard<std::mutex> guard(kindLock());
        lastFailure() = why;
    }
    return new DeviceImpl(config, ex, focusWindow, behaviorFlags);
}

void loseGlContext(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (GlDevice* gl = asGl(device)) gl->simulateContextLoss();
}

size_t repeatedGlDraws(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* gl = asGl(device);
    return gl ? gl->repeatedDraws() : 0;
}

void forgetGlBindings(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    if (GlDevice* gl = asGl(device)) gl->forgetBindings();
}

size_t queuedGlDeletions(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* gl = asGl(device);
    return gl ? gl->queuedDeletions() : 0;
}

// A reference device has no context to hold, so every thread succeeds with it; a null device gives
// false. Code that works with either kind can make the same pair of calls.
bool acquireDeviceContext(IDirect3DDevice9* device) {
    GlDevice* gl = asGl(device);
    return gl ? gl->acquireContext() : device != nullptr;
}

void releaseDeviceContext(IDirect3DDevice9* device) {
    if (GlDevice* gl = asGl(device)) gl->releaseContext();
}

// Answers as acquireDeviceContext would: true on any thread for a reference device, false for
// null, and for a GL device true only on the thread that owns the context.
bool holdsDeviceContext(IDirect3DDevice9* device) {
    GlDevice* gl = asGl(device);
    return gl ? gl->holdsContext() : device != nullptr;
}

HRESULT createGlslProgram(IDirect3DDevice9* device, const char* vertexSource, const char* fragmentSource,
                          IDirect3DGlslProgram9** program, std::string* log, const char* name) {
    if (!program) return D3DERR_INVALIDCALL;
    *program = nullptr;
    GlDevice* gl = asGl(device);
    // Only a GL device can run GLSL. The caller's pointer has been cleared by now, so it is null
    // after this and every later failure.
    if (!gl) return D3DERR_NOTAVAILABLE;
    GlslProgramImpl* created = nullptr;
    HRESULT hr = gl->createProgram(vertexSource, fragmentSource, name, &created, log);
    *program = created;
    return hr;
}

// Lets the caller learn the driver's verdict before the first draw, for example while loading. A
// program that does not belong to this device is refused.
HRESULT buildGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program, std::string* log) {
    GlDevice* gl = asGl(device);
    if (!gl) return D3DERR_NOTAVAILABLE;
    auto* impl = dynamic_cast<GlslProgramImpl*>(program);
    if (!impl) return D3DERR_INVALIDCALL;
    std::lock_guard<DeviceLock> guard(stateLock());
    if (!gl->ownsProgram(impl)) return D3DERR_INVALIDCALL;
    // The context is needed only when there is something left to build. For a finished program the
    // stored outcome is returned, on whatever thread asks.
    if (impl->build == GlslProgramImpl::Build::Pending && !gl->glCall("build a program")) return D3DERR_INVALIDCALL;
    return gl->buildProgram(impl, log) ? D3D_OK : D3DERR_INVALIDCALL;
}

int glslProgramBuilds(IDirect3DDevice9* device) {
    std::lock_guard<DeviceLock> guard(stateLock());
    GlDevice* gl = asGl(device);
    return gl ? gl->programBuilds() : 0;
}

HRESULT setGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program) {
    GlDevice* gl = asGl(device);
    if (!gl) return D3DERR_NOTAVAILABLE;
    auto* impl = dynamic_cast<GlslProgramImpl*>(program);
    // Null is allowed and brings back the built-in program. An object of another class also turns
    // into null in the cast, so the original pointer is tested as well, to refuse it instead of
    // quietly clearing the program.
    if (program && !impl) return D3DERR_INVALIDCALL;
    return gl->setProgram(impl);
}

HRESULT switchGlslProgram(IDirect3DDevice9* device, IDirect3DGlslProgram9* program) {
    GlDevice* gl = asGl(device);
    if (!gl) return D3DERR_NOTAVAILABLE;
    auto* impl = dynamic_cast<GlslProgramImpl*>(program);
    // Unlike setGlslProgram this refuses null, since there would be no program to carry the
    // registers to.
    if (!impl) return D3DERR_INVALIDCALL;
    return gl->setProgram(impl, true);
}

HRESULT setShaderConstantF(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const float* data,
                           UINT count) {
    GlDevice* gl = asGl(device);
    // The second argument is the register kind that setConstants knows: 0 here, 1 for integers and
    // 2 for booleans in the two functions below. `count` is in registers, so four floats are read
    // for each.
    return gl ? gl->setConstants(pixelStage, 0, startRegister, data, count) : D3DERR_NOTAVAILABLE;
}

HRESULT setShaderConstantI(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const int* data, UINT count) {
    GlDevice* gl = asGl(device);
    return gl ? gl->setConstants(pixelStage, 1, startRegister, data, count) : D3DERR_NOTAVAILABLE;
}

HRESULT setShaderConstantB(IDirect3DDevice9* device, bool pixelStage, UINT startRegister, const BOOL* data,
                           UINT count) {
    GlDevice* gl = asGl(device);
    return gl ? gl->setConstants(pixelStage, 2, startRegister, data, count) : D3DERR_NOTAVAILABLE;
}

}  // namespace d3d9
}  // namespace platform
