// The abstract GUI renderer: everything the toolkit draws goes through the one
// live instance, in screen pixels, with a current colour and line width.
// Callers set what they need and put white and width 1 back afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rodadu/GColor.h"
#include "rodadu/core/Geometry.h"

namespace Rodad {

class Image;

class Renderer {
public:
    enum Kind { NONE = 0, DIRECT3D = 1, XBOX = 3 };
    typedef std::function<Renderer*()> Maker;

    virtual ~Renderer() = default;
    virtual void drawLine(const Core::Point& from, const Core::Point& to) = 0;
    // factor: red, green, blue, alpha multipliers of the current colour.
    virtual void drawRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, bool filled,
                               const float factor[4]) = 0;
    virtual void drawGradientRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                                       const GColor& second, bool horizontal) = 0;
    virtual void drawArc(const Core::Point& centre, float radius, float startAngle, float endAngle, int32_t segments,
                         bool filled) = 0;
    virtual void drawCircle(const Core::Point& centre, float radius, int32_t segments, bool filled) = 0;
    // The rounded rectangle of the frame's title.
    virtual void drawRoundedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, float cornerRadius,
                                      bool filled) = 0;
    virtual void drawDroppedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                                      const GColor& second) = 0;
    virtual void drawRaisedRectangle(const Core::Point& topLeft, const Core::Point& bottomRight, const GColor& first,
                                     const GColor& second) = 0;
    virtual void setClipRectangle(const Core::Rectangle& area) = 0;
    virtual void clearClipRectangle() = 0;
    virtual void setColor(const GColor& color) = 0;
    virtual void setLineWidth(float width) = 0;
    virtual float scaleFactor() = 0;
    // The unit the toolkit's sizes are given in: one pixel on both Direct3D renderers.
    virtual float unitValue() { return 1.0f; }
    virtual float lineWidth() = 0;
    virtual void drawTriangle(const Core::Point& a, const Core::Point& b, const Core::Point& c, bool filled) = 0;
    // The image's texture with its top-left at (u0, v0) and bottom-right at (u1, v1).
    virtual void drawImage(Image* image, const Core::Rectangle& area, bool tiled, float u0, float v0, float u1,
                           float v1) = 0;
    virtual void bindImage(Image* image) = 0;
    virtual void unbindTexture() = 0;
    // Builds the image's device texture from its pixels.
    virtual void prepareImage(Image* image) = 0;
    virtual void releaseTexture(void* handle) = 0;
    virtual void createTextureFromFile(Image*) {}
    virtual void createTextureFromResourceData(Image*, const void*, uint32_t) {}
    virtual void beginRender() = 0;
    virtual void endRender() = 0;
    virtual std::string describeTextures() { return std::string(); }

    // The live renderer; null (logged) when there is none.
    static Renderer* getInstance();
    // The live renderer without the log, for code that checks first.
    static Renderer* current() { return instance_.get(); }
    // The kind of the last renderer made (Kind), 0 before any: the bitmap descriptions and the font renderer
    // prepare their images by it.
    static int32_t rendererKind() { return mRendererKind; }

    // Renderers of a kind are made by the maker registered for it.
    static void registerKind(int32_t kind, Maker maker);
    static void unregisterKind(int32_t kind);

private:
    friend bool createGuiRenderer(int32_t kind);
    friend void destroyGuiRenderer();
    static std::unique_ptr<Renderer> instance_;
    static int32_t mRendererKind;
};

// Replaces the live renderer by a new one of the kind; a kind that nothing
// makes is refused and logged, and the working renderer stays.
bool createGuiRenderer(int32_t kind);
void destroyGuiRenderer();

// Sets the colour for the scope and puts opaque white and width 1 back.
class RendererStateReset {
public:
    explicit RendererStateReset(Renderer& renderer) : renderer_(renderer) {}
    ~RendererStateReset() {
        renderer_.setLineWidth(1.0f);
        renderer_.setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
    }

private:
    Renderer& renderer_;
};

}  // namespace Rodad
