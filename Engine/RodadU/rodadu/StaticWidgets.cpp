/*
 * Draws labels and pictures through a look object, which is the window's own if it has one and
 * otherwise the one in the default scheme. A scheme look serves many windows, so each draw first
 * writes the window pointer into it, and the label's text goes in again before measuring and
 * before drawing. Loading a look or setting a picture creates the window's own look on demand, and
 * the window deletes it in its destructor.
 */
#include "rodadu/StaticWidgets.h"

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"

namespace Rodad {
namespace {

Core::XMLRegistration<StaticTextDesc> staticTextRegistration("StaticTextDesc");
Core::XMLRegistration<StaticImageDesc> staticImageRegistration("StaticImageDesc");

// Both bounds belong to the range: pick(0, 0.4) gives 0, while pick(-1, 0.4) and a NaN both keep
// 0.4.
float pick(float given, float old) { return given >= 0.0f && given <= 1.0f ? given : old; }

GColor mixed(const GColor& old, float r, float g, float b, float a) {
    return GColor(pick(r, old.red()), pick(g, old.green()), pick(b, old.blue()), pick(a, old.alpha()));
}

}  // namespace

using Core::Point;
using Core::Rectangle;

void StaticTextDesc::draw(const Rectangle& area) {
    drawFrame(area);
    Renderer* r = Renderer::current();
    if (!r) return;
    // Set after the frame is drawn, so the clip cuts only text that is too long for the area. It
    // must be cleared again below even when no text was drawn.
    r->setClipRectangle(area);
    if (textDesc_ && window_) {
        textDesc_->setText(window_->text());
        textDesc_->setWordWrapping(true);
        // One unit of margin on each side: an area of 100 by 20 at (10, 10) leaves 98 by 18 at
        // (11, 11).
        textDesc_->draw(Rectangle::fromPositionAndSize(area.x() + 1.0f, area.y() + 1.0f, area.width() - 2.0f,
                                                       area.height() - 2.0f));
    }
    r->clearClipRectangle();
    // Leaves opaque white as the current colour, so that what is drawn next does not inherit the
    // text's.
    r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
}

StaticTextDesc& StaticText::activeDesc() const { return desc_ ? *desc_ : schemeForDefaults().staticTextDesc_; }

Point StaticText::computeSize() const {
    TextDesc* text = activeDesc().textDesc();
    if (!text) return Point(8.0f, 8.0f);
    // The description may still hold another label's text, so it must be replaced before
    // measuring. A text of 70 by 14 then yields 78 by 22.
    text->setText(this->text());
    return text->textSize() + Point(8.0f, 8.0f);
}

void StaticText::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new StaticTextDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void StaticText::reloadDescription(const std::string& file) {
    // An empty name means no look was ever chosen, and the label stays on the scheme's.
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new StaticTextDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void StaticText::draw() {
    StaticTextDesc& d = activeDesc();
    d.setWindow(this);
    d.draw(rectangle());
}

StaticText& StaticText::setTextColor(float red, float green, float blue, float alpha) {
    if (TextDesc* text = activeDesc().textDesc()) text->setColor(mixed(text->color(), red, green, blue, alpha));
    return *this;
}

StaticText& StaticText::setShadowColor(float red, float green, float blue, float alpha) {
    if (TextDesc* text = activeDesc().textDesc()) {
        text->setShadowColor(mixed(text->shadowColor(), red, green, blue, alpha));
    }
    return *this;
}

void StaticImage::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new StaticImageDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void StaticImage::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    // Hands over the member itself, so the assignment inside is a self-assignment, which
    // std::string allows.
    loadDescription(file, descriptionName_);
}

void StaticImage::draw() {
    StaticImageDesc* d = desc_ ? desc_ : &schemeForDefaults().staticImageDesc_;
    d->setWindow(this);
    d->draw(rectangle());
}

void StaticImage::setImage(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom, int32_t left,
                           int32_t right) {
    // The picture goes into a look of the window's own, never into the scheme's, which other
    // pictures draw with.
    if (!desc_) desc_ = new StaticImageDesc();
    desc_->setImage(new BitmapDesc(fileName, mapping, top, bottom, left, right));
}

}  // namespace Rodad
