// Render descriptions: small looks that draw one thing into a rectangle
// through the GUI renderer. Each leaves the renderer at opaque white and line
// width 1, and draws nothing while no renderer is live.
#pragma once

#include <cstdint>
#include <string>

#include "rodadu/GColor.h"
#include "rodadu/core/Geometry.h"
#include "rodadu/core/Serialization.h"
#include "rodadu/core/UTF8String.h"
#include "rodadu/core/XMLArchive.h"

namespace Rodad {

class SimpleImage;
class TextRenderer;

// Folder that file names read from look files are relative to.
extern const char* const kGuiMediaFolder;

class RenderDesc : public Core::Serializable {
public:
    ~RenderDesc() override = default;
    virtual void release() = 0;
    virtual void draw(const Core::Rectangle& area) = 0;
};

class SolidSurfaceDesc : public RenderDesc {
public:
    explicit SolidSurfaceDesc(const GColor& color) : color_(color) {}
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    const GColor& color() const { return color_; }
    void setColor(const GColor& c) { color_ = c; }
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("color", color_);
    }

private:
    GColor color_;
};

class GradientSurfaceDesc : public RenderDesc {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };
    static const Core::EnumNames kOrientationNames;
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    int orientation() const { return orientation_; }
    const GColor& color1() const { return color1_; }
    const GColor& color2() const { return color2_; }
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("color1", color1_);
        ar.value("color2", color2_);
        ar.enumValue("orientation", orientation_, kOrientationNames);
    }

private:
    GColor color1_{0.35f, 0.35f, 0.35f, 0.5f};
    GColor color2_{0.35f, 0.35f, 0.35f, 0.5f};
    int orientation_ = HORIZONTAL;
};

class RectangleDesc : public RenderDesc {
public:
    enum Style { NORMAL = 0, DROPPED = 1, RAISED = 2 };
    static const Core::EnumNames kStyleNames;
    explicit RectangleDesc(int32_t style) : style_(style) {}
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    int style() const { return style_; }
    float lineWidth() const { return lineWidth_; }
    const GColor& color1() const { return color1_; }
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.enumValue("style", style_, kStyleNames);
        ar.value("color1", color1_);
        ar.value("color2", color2_);
        ar.value("lineWidth", lineWidth_);
    }

private:
    int style_;
    GColor color1_{1.0f, 1.0f, 1.0f, 0.5f};
    GColor color2_{0.0f, 0.0f, 0.0f, 0.5f};
    float lineWidth_ = 1.0f;
};

class DefaultCheckDesc : public RenderDesc {
public:
    explicit DefaultCheckDesc(const GColor& color) : color_(color) {}
    void release() override {}
    void draw(const Core::Rectangle& area) override;
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("color", color_);
    }

private:
    GColor color_;
};

class DefaultFrameDesc : public RenderDesc {
public:
    enum Section { RIGHT, TOP_RIGHT, TOP, TOP_LEFT, LEFT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT, TITLE };
    static const Core::EnumNames kSectionNames;
    explicit DefaultFrameDesc(int32_t section) : section_(section) {}
    void release() override {}
    // A section outside 0 to 8 (only code can give one) throws.
    void draw(const Core::Rectangle& area) override;
    int section() const { return section_; }
    template <typename Archive>
    void serialize(Archive& ar) {
        ar.enumValue("section", section_, kSectionNames);
        ar.value("backgroundColor", background_);
        ar.value("foregroundColor", foreground_);
        ar.value("borderLineWidth", borderLineWidth_);
    }

private:
    int section_;
    GColor background_{0.35f, 0.35f, 0.35f, 0.5f};
    GColor foreground_{1.0f, 1.0f, 1.0f, 0.75f};
    int32_t borderLineWidth_ = 5;
};

class BitmapDesc : public RenderDesc, public Core::RodadDeletionObserver {
public:
    enum Mapping { TILED = 0, STRETCHED = 1 };
    static const Core::EnumNames kMappingNames;

    BitmapDesc() = default;
    // The file name is used as given; this form spans the whole image.
    BitmapDesc(const std::string& fileName, int32_t mapping);
    BitmapDesc(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom, int32_t left, int32_t right);
    BitmapDesc(const BitmapDesc&) = delete;
    BitmapDesc& operator=(const BitmapDesc&) = delete;
    ~BitmapDesc() override;
    void release() override;
    void draw(const Core::Rectangle& area) override;
    void subjectDeleted() override;

    const std::string& fileName() const { return fileName_; }
    SimpleImage* image() const { return image_; }
    int mapping() const { return mapping_; }
    int32_t top() const { return top_; }
    int32_t bottom() const { return bottom_; }
    int32_t left() const { return left_; }
    int32_t right() const { return right_; }
    uint64_t imageLookUps() const { return lookUps_; }
    // The part of the image drawn; rows are measured from the image's bottom edge.
    void setSourceRectangle(int32_t top, int32_t bottom, int32_t left, int32_t right) {
        top_ = top;
        bottom_ = bottom;
        left_ = left;
        right_ = right;
    }

    template <typename Archive>
    void serialize(Archive& ar) {
        const std::string before = fileName_;
        serializeBitmap(ar);
        if constexpr (Archive::kReading) {
            if (!ar.checking() && fileName_ != before) attach(kGuiMediaFolder + fileName_);
        }
    }

protected:
    template <typename Archive>
    void serializeBitmap(Archive& ar) {
        ar.value("fileName", fileName_);
        ar.enumValue("mapping", mapping_, kMappingNames);
        ar.value("top", top_);
        ar.value("bottom", bottom_);
        ar.value("left", left_);
        ar.value("right", right_);
    }
    // Lets go of the held image and watches the one of that name.
    void attach(const std::string& lookUpName);

    std::string fileName_;
    int mapping_ = STRETCHED;
    SimpleImage* image_ = nullptr;
    bool watching_ = false;
    int32_t top_ = 0;
    int32_t bottom_ = -1;
    int32_t left_ = 0;
    int32_t right_ = -1;
    uint64_t lookUps_ = 0;
};

class Bitmap1x3Desc : public BitmapDesc {
public:
    Bitmap1x3Desc() = default;
    Bitmap1x3Desc(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom, int32_t left,
                  int32_t right, int32_t leftOffset, int32_t rightOffset)
        : BitmapDesc(fileName, mapping, top, bottom, left, right), leftOffset_(leftOffset), rightOffset_(rightOffset) {}
    void draw(const Core::Rectangle& area) override;
    template <typename Archive>
    void serialize(Archive& ar) {
        const std::string before = fileName_;
        serializeBitmap(ar);
        ar.value("leftOffset", leftOffset_);
        ar.value("rightOffset", rightOffset_);
        if constexpr (Archive::kReading) {
            if (!ar.checking() && fileName_ != before) attach(kGuiMediaFolder + fileName_);
        }
    }

private:
    int32_t leftOffset_ = 0;
    int32_t rightOffset_ = 0;
};

class TextDesc : public RenderDesc {
public:
    enum HAlign { LEFT = 0, H_CENTER = 1, RIGHT = 2 };
    enum VAlign { TOP = 0, V_CENTER = 1, BOTTOM = 2 };
    static const Core::EnumNames kHAlignNames;
    static const Core::EnumNames kVAlignNames;

    // The font is the window manager's default one.
    TextDesc();
    TextDesc(const std::string& fontFile, int32_t pixelHeight, float xOffset, float yOffset, float margin,
             const GColor& color);
    TextDesc(const TextDesc&) = delete;
    TextDesc& operator=(const TextDesc&) = delete;
    ~TextDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;

    // The font file name as written; the renderer holds it resolved under the media folder.
    const std::string& fontFile() const { return fontFile_; }
    int32_t pixelHeight() const { return pixelHeight_; }
    TextRenderer* textRenderer() const { return renderer_; }
    Core::Point textSize() const;
    float textHeight() const;
    int32_t characterIndexAt(const Core::UTF8String& text, float offset) const;

    const Core::UTF8String& text() const { return text_; }
    void setText(const Core::UTF8String& text) { text_ = text; }
    void setWordWrapping(bool on) { wordWrapping_ = on; }
    void setMargin(float margin) { margin_ = margin; }
    float margin() const { return margin_; }
    void setHorizontalAlignment(int a) { hAlign_ = a; }
    void setColor(const GColor& c) { color_ = c; }
    const GColor& color() const { return color_; }
    void setShadowColor(const GColor& c) { shadowColor_ = c; }
    GColor shadowColor() const { return shadowColor_; }
    void setShadow(bool on, float dx, float dy) {
        shadowEnabled_ = on;
        xShadowOffset_ = dx;
        yShadowOffset_ = dy;
    }
    void setOffsets(float x, float y) {
        xOffset_ = x;
        yOffset_ = y;
    }
    int horizontalAlignment() const { return hAlign_; }
    bool shadowEnabled() const { return shadowEnabled_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        const std::string font = fontFile_;
        const int32_t height = pixelHeight_;
        ar.value("fileName", fontFile_);
        ar.value("pixelHeight", pixelHeight_);
        ar.value("xOffset", xOffset_);
        ar.value("yOffset", yOffset_);
        ar.value("margin", margin_);
        ar.value("color", color_);
        ar.enumValue("horizontalAlignment", hAlign_, kHAlignNames);
        ar.enumValue("verticalAlignment", vAlign_, kVAlignNames);
        ar.value("xShadowOffset", xShadowOffset_);
        ar.value("yShadowOffset", yShadowOffset_);
        ar.value("shadowEnabled", shadowEnabled_);
        ar.value("scrollingEnabled", scrollingEnabled_);
        ar.value("shadowColor", shadowColor_);
        if constexpr (Archive::kReading) {
            if (!ar.checking() && (font != fontFile_ || height != pixelHeight_ || !renderer_)) acquire();
        }
    }

private:
    void acquire();

    std::string fontFile_;
    int32_t pixelHeight_ = 14;
    float xOffset_ = 0.0f;
    float yOffset_ = 0.0f;
    float margin_ = 3.0f;
    GColor color_{1.0f, 1.0f, 1.0f, 0.75f};
    Core::UTF8String text_;
    bool wordWrapping_ = false;
    int hAlign_ = H_CENTER;
    int vAlign_ = V_CENTER;
    float xShadowOffset_ = 2.0f;
    float yShadowOffset_ = 2.0f;
    GColor shadowColor_{0.0f, 0.0f, 0.0f, 1.0f};
    bool shadowEnabled_ = false;
    bool scrollingEnabled_ = false;
    TextRenderer* renderer_ = nullptr;
};

// The look of a widget drawn as a background, a border and its text (a
// button state, the combo box, a static text): it owns the three, and reads
// and writes them under one set of names.
class FramedTextDesc : public RenderDesc {
public:
    FramedTextDesc(RenderDesc* background, RenderDesc* border, TextDesc* text)
        : background_(background), border_(border), textDesc_(text) {}
    FramedTextDesc(const FramedTextDesc&) = delete;
    FramedTextDesc& operator=(const FramedTextDesc&) = delete;
    ~FramedTextDesc() override { releaseFrame(); }
    TextDesc* textDesc() const { return textDesc_; }

protected:
    template <typename Archive>
    void serializeFrame(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("textDesc", textDesc_);
    }
    void drawFrame(const Core::Rectangle& area) {
        if (background_) background_->draw(area);
        if (border_) border_->draw(area);
    }
    // Deletes the three and forgets them.
    void releaseFrame() {
        delete background_;
        delete border_;
        delete textDesc_;
        background_ = nullptr;
        border_ = nullptr;
        textDesc_ = nullptr;
    }

    RenderDesc* background_;
    RenderDesc* border_;
    TextDesc* textDesc_;
};

// The font path a renderer is acquired for: under the media folder, once.
std::string resolveGuiMediaPath(const std::string& fileName);

// Reads a description's members from the element named lookName of a look
// file. The whole look is checked first; a refused look (the reason logged
// once with the file and element) leaves the description as it was and
// returns false. A file that does not load also returns false.
bool loadLook(const std::string& file, const std::string& lookName, RenderDesc& desc, bool reload = false);
bool reloadLook(const std::string& file, const std::string& lookName, RenderDesc& desc);
// Writes the description as the element lookName; returns the save result.
bool saveLook(const std::string& file, const std::string& lookName, RenderDesc& desc);

}  // namespace Rodad
