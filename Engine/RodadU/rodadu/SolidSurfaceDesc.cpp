// The eight drawing descriptions and the reading and writing of looks.
#include <cmath>

#include "Kernel/Log.h"
#include "rodadu/Image.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Renderer.h"
#include "rodadu/TextRenderer.h"
#include "rodadu/WindowManager.h"

namespace Rodad {
namespace {

const char kSolidSurfaceDescUnit[] = "Engine/GUI/RodadU/libs/rodadu/SolidSurfaceDesc";
const float kSolidSurfaceDescWhiteFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kPi = 3.14159265f;

const char* const kOrientation[] = {"horizontal", "vertical"};
const char* const kStyle[] = {"normal", "dropped", "raised"};
const char* const kSection[] = {"right",      "topRight", "top",         "topLeft", "left",
                                "bottomLeft", "bottom",   "bottomRight", "title"};
const char* const kMapping[] = {"tiled", "stretched"};
const char* const kHAlign[] = {"left", "hCenter", "right"};
const char* const kVAlign[] = {"top", "vCenter", "bottom"};

Core::Serializable* makeSolid() { return new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f)); }
Core::Serializable* makeRectangle() { return new RectangleDesc(RectangleDesc::NORMAL); }
Core::Serializable* makeCheck() { return new DefaultCheckDesc(GColor(1.0f, 1.0f, 1.0f, 0.75f)); }
Core::Serializable* makeFrame() { return new DefaultFrameDesc(DefaultFrameDesc::TOP); }

}  // namespace
}  // namespace Rodad

namespace Rodad {

using Core::Point;
using Core::Rectangle;
using Core::XMLInputArchive;
using Core::XMLOutputArchive;

const char* const kGuiMediaFolder = "../media/";

const Core::EnumNames GradientSurfaceDesc::kOrientationNames{kOrientation, 2};
const Core::EnumNames RectangleDesc::kStyleNames{kStyle, 3};
const Core::EnumNames DefaultFrameDesc::kSectionNames{kSection, 9};
const Core::EnumNames BitmapDesc::kMappingNames{kMapping, 2};
const Core::EnumNames TextDesc::kHAlignNames{kHAlign, 3};
const Core::EnumNames TextDesc::kVAlignNames{kVAlign, 3};

namespace {

Core::XMLRegistration<Bitmap1x3Desc> bitmap1x3Registration("Bitmap1x3Desc");
Core::XMLRegistration<BitmapDesc> bitmapRegistration("BitmapDesc");
Core::XMLRegistration<DefaultCheckDesc> checkRegistration("DefaultCheckDesc", makeCheck);
Core::XMLRegistration<DefaultFrameDesc> frameRegistration("DefaultFrameDesc", makeFrame);
Core::XMLRegistration<GradientSurfaceDesc> gradientRegistration("GradientSurfaceDesc");
Core::XMLRegistration<RectangleDesc> rectangleRegistration("RectangleDesc", makeRectangle);
Core::XMLRegistration<SolidSurfaceDesc> solidRegistration("SolidSurfaceDesc", makeSolid);
Core::XMLRegistration<TextDesc> textRegistration("TextDesc");

const GColor kSolidSurfaceDescWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The image's size in pixels; false when it has none.
bool pixelSize(const Image& image, float& width, float& height) {
    uint32_t w = 0, h = 0;
    image.size(w, h);
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    return width > 0.0f && height > 0.0f;
}
}  // namespace

std::string resolveGuiMediaPath(const std::string& fileName) {
    const std::string folder(kGuiMediaFolder);
    if (fileName.compare(0, folder.size(), folder) == 0) return fileName;
    return folder + fileName;
}

void SolidSurfaceDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r) return;
    RendererStateReset reset(*r);
    r->setColor(color_);
    r->drawRectangle(area.topLeft(), area.bottomRight(), true, kSolidSurfaceDescWhiteFactor);
}

void GradientSurfaceDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r) return;
    RendererStateReset reset(*r);
    r->drawGradientRectangle(area.topLeft(), area.bottomRight(), color1_, color2_, orientation_ == HORIZONTAL);
}

void RectangleDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r) return;
    RendererStateReset reset(*r);
    r->setLineWidth(lineWidth_);
    if (style_ == DROPPED) {
        r->drawDroppedRectangle(area.topLeft(), area.bottomRight(), color1_, color2_);
    } else if (style_ == RAISED) {
        r->drawRaisedRectangle(area.topLeft(), area.bottomRight(), color1_, color2_);
    } else {
        r->setColor(color1_);
        r->drawRectangle(area.topLeft(), area.bottomRight(), false, kSolidSurfaceDescWhiteFactor);
    }
}

void DefaultCheckDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r) return;
    RendererStateReset reset(*r);
    const Point tl = area.topLeft();
    const float s = area.height();
    r->setColor(color_);
    r->drawRectangle(tl, tl + Point(s, s), false, kSolidSurfaceDescWhiteFactor);
    r->drawLine(tl + Point(3.0f, 3.0f), tl + Point(s - 3.0f, s - 3.0f));
    r->drawLine(tl + Point(s - 3.0f, 3.0f), tl + Point(3.0f, s - 3.0f));
}

void DefaultFrameDesc::draw(const Rectangle& area) {
    if (section_ < RIGHT || section_ > TITLE)
        RODAD_ERROR_IN(kSolidSurfaceDescUnit, "Invalid section specified in default frame");
    Renderer* r = Renderer::current();
    if (!r) return;
    RendererStateReset reset(*r);
    const float w = area.width();
    const float h = area.height();
    r->setLineWidth(static_cast<float>(borderLineWidth_));
    auto fill = [&] {
        r->setColor(background_);
        r->drawRectangle(area.bottomLeft(), area.topRight(), true, kSolidSurfaceDescWhiteFactor);
    };
    auto corner = [&](const Point& centre, float from, float to) {
        r->setColor(background_);
        r->drawArc(centre, w, from, to, 7, true);
        r->setColor(foreground_);
        r->drawArc(centre, w / 2.0f, from, to, 7, false);
    };
    switch (section_) {
    case RIGHT:
    case LEFT:
        fill();
        r->setColor(foreground_);
        r->drawLine(area.bottomLeft() + Point(w / 2.0f, 0.0f), area.topLeft() + Point(w / 2.0f, 0.0f));
        break;
    case TOP:
    case BOTTOM:
        fill();
        r->setColor(foreground_);
        r->drawLine(area.topLeft() + Point(0.0f, h / 2.0f), area.topRight() + Point(0.0f, h / 2.0f));
        break;
    case TOP_RIGHT: corner(area.bottomLeft(), 0.0f, kPi / 2.0f); break;
    case TOP_LEFT: corner(area.bottomRight(), kPi / 2.0f, kPi); break;
    case BOTTOM_LEFT: corner(area.topRight(), kPi, 3.0f * kPi / 2.0f); break;
    case BOTTOM_RIGHT: corner(area.topLeft(), 3.0f * kPi / 2.0f, 2.0f * kPi); break;
    default:
        fill();
        r->setColor(foreground_);
        r->drawRoundedRectangle(area.bottomLeft() + Point(0.0f, -2.0f), area.topRight() + Point(0.0f, 2.0f), 5.0f,
                                true);
        break;
    }
}

BitmapDesc::BitmapDesc(const std::string& fileName, int32_t mapping) : fileName_(fileName), mapping_(mapping) {
    attach(fileName);
    if (image_) {
        uint32_t w = 0, h = 0;
        image_->size(w, h);
        right_ = static_cast<int32_t>(w);
        bottom_ = static_cast<int32_t>(h);
    }
}

BitmapDesc::BitmapDesc(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom, int32_t left,
                       int32_t right)
    : fileName_(fileName), mapping_(mapping), top_(top), bottom_(bottom), left_(left), right_(right) {
    attach(fileName);
}

BitmapDesc::~BitmapDesc() { release(); }

void BitmapDesc::attach(const std::string& lookUpName) {
    release();
    ++lookUps_;
    image_ = findSimpleImage(lookUpName);
    if (!image_) return;
    if (Renderer::rendererKind() == Renderer::DIRECT3D) image_->prepare();
    image_->addObserver(this);
    watching_ = true;
    if (Renderer* r = Renderer::current()) r->prepareImage(image_);
}

void BitmapDesc::release() {
    if (image_ && watching_) {
        image_->removeObserver(this);
        image_->release();
    }
    image_ = nullptr;
    watching_ = false;
}

void BitmapDesc::subjectDeleted() {
    // The error image takes the place of the one that went, and is watched in turn; when the error image itself
    // goes, nothing is drawn.
    image_ = SimpleImage::isErrorImageGoing() ? nullptr : SimpleImage::getErrorImage();
    watching_ = image_ != nullptr;
    if (image_) image_->addObserver(this);
}

void BitmapDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r || !image_) return;
    image_->refreshFromTexture();
    float W = 0.0f, H = 0.0f;
    if (!pixelSize(*image_, W, H)) return;
    RendererStateReset reset(*r);
    const float right = right_ >= 0 ? static_cast<float>(right_) : W;
    const float bottom = bottom_ >= 0 ? static_cast<float>(bottom_) : H;
    r->drawImage(image_, area, mapping_ == TILED, static_cast<float>(left_) / W + 0.001f, 1.0f - (bottom / H - 0.001f),
                 right / W - 0.001f, 1.0f - (static_cast<float>(top_) / H + 0.001f));
}

void Bitmap1x3Desc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r || !image_) return;
    float W = 0.0f, H = 0.0f;
    if (!pixelSize(*image_, W, H)) return;
    RendererStateReset reset(*r);
    const float right = right_ >= 0 ? static_cast<float>(right_) : W;
    const float top = top_ >= 0 ? static_cast<float>(top_) : H;
    const float left = static_cast<float>(left_);
    const float lo = static_cast<float>(leftOffset_);
    const float ro = static_cast<float>(rightOffset_);
    const float u[4] = {left / W + 0.001f, (left + lo) / W, (right - ro) / W, right / W - 0.001f};
    const float x[4] = {area.x(), area.x() + lo, area.x() + area.width() - ro, area.x() + area.width()};
    const float v0 = static_cast<float>(bottom_) / H + 0.001f;
    const float v1 = top / H - 0.001f;
    for (int i = 0; i < 3; ++i) {
        r->drawImage(image_, Rectangle(Point(x[i], area.y()), Point(x[i + 1], area.y() + area.height())),
                     mapping_ == TILED, u[i], v0, u[i + 1], v1);
    }
}

TextDesc::TextDesc() : fontFile_(WindowManager::defaultFontName()) { acquire(); }

TextDesc::TextDesc(const std::string& fontFile, int32_t pixelHeight, float xOffset, float yOffset, float margin,
                   const GColor& color)
    : fontFile_(fontFile),
      pixelHeight_(pixelHeight),
      xOffset_(xOffset),
      yOffset_(yOffset),
      margin_(margin),
      color_(color) {
    acquire();
}

void TextDesc::acquire() {
    TextRenderer* next = acquireTextRenderer(resolveGuiMediaPath(fontFile_), pixelHeight_);
    if (renderer_) releaseTextRenderer(renderer_);
    renderer_ = next;
}

void TextDesc::release() {
    if (renderer_) releaseTextRenderer(renderer_);
    renderer_ = nullptr;
}

Point TextDesc::textSize() const {
    if (!renderer_) return Point();
    return Point(renderer_->width(text_), renderer_->height());
}

float TextDesc::textHeight() const { return renderer_ ? renderer_->height() : 0.0f; }

int32_t TextDesc::characterIndexAt(const Core::UTF8String& text, float offset) const {
    return renderer_ ? renderer_->characterIndexAt(text, offset) : -1;
}

void TextDesc::draw(const Rectangle& area) {
    Renderer* r = Renderer::current();
    if (!r || !renderer_ || text_.empty()) return;
    RendererStateReset reset(*r);
    renderer_->setArea(area);
    const bool tooWide = textSize().x() >= area.width();
    const bool wrap = wordWrapping_ && tooWide;
    const bool scroll = scrollingEnabled_ && tooWide;
    if (shadowEnabled_) {
        Rectangle shadow = area;
        shadow.expand(-margin_).translate(Point(xShadowOffset_ + xOffset_, yShadowOffset_ + yOffset_)).round();
        r->setColor(shadowColor_);
        renderer_->drawText(text_, shadow, wrap, scroll, hAlign_, vAlign_, 0, kSolidSurfaceDescWhiteFactor);
    }
    Rectangle main = area;
    main.expand(-margin_).translate(Point(xOffset_, yOffset_)).round();
    r->setColor(color_);
    renderer_->drawText(text_, main, wrap, scroll, hAlign_, vAlign_, 0, kSolidSurfaceDescWhiteFactor);
}

namespace {

// The look element's body: the description's own members, read or written
// through its class's serializer.
struct LookBody {
    RenderDesc* desc;
    Core::FactoryInterface* factory;
    template <typename Archive>
    void serialize(Archive& ar) {
        Core::Serializable* object = desc;
        factory->serialize(typeid(Archive).name(), &ar, &object);
    }
};

bool readLook(const std::string& file, const std::string& lookName, RenderDesc& desc, bool reload) {
    XMLInputArchive archive(file, reload);
    if (!archive.isLoaded()) return false;
    if (!archive.hasElement(lookName.c_str())) {
        LOG_WARNING(Log::NO_NAME, "GUI look file " + file + " holds no look " + lookName);
        return false;
    }
    LookBody body{&desc, Core::findFactoryByTypeName(typeid(desc).name())};
    try {
        archive.setChecking(true);
        archive.value(lookName.c_str(), body);
    } catch (const Core::StandardException& e) {
        LOG_WARNING(Log::NO_NAME, "GUI look " + lookName + " of " + file + " refused at element " +
                                      archive.elementPath() + ": " + e.what());
        return false;
    }
    archive.setChecking(false);
    archive.value(lookName.c_str(), body);
    return true;
}

}  // namespace

bool loadLook(const std::string& file, const std::string& lookName, RenderDesc& desc, bool reload) {
    return readLook(file, lookName, desc, reload);
}

bool reloadLook(const std::string& file, const std::string& lookName, RenderDesc& desc) {
    return readLook(file, lookName, desc, true);
}

bool saveLook(const std::string& file, const std::string& lookName, RenderDesc& desc) {
    XMLOutputArchive archive(file);
    LookBody body{&desc, Core::findFactoryByTypeName(typeid(desc).name())};
    archive.value(lookName.c_str(), body);
    return archive.save();
}

}  // namespace Rodad
