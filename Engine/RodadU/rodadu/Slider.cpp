#include "rodadu/Slider.h"

#include <algorithm>
#include <cmath>

#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kSliderUnit[] = "Engine/GUI/RodadU/libs/rodadu/Slider";
constexpr int kSliderRangeLine = 305;

Core::XMLRegistration<SliderDesc> sliderRegistration("SliderDesc");

}  // namespace

using Core::Point;
using Core::Rectangle;

SliderDesc::SliderDesc()
    : background_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)) {}

void SliderDesc::release() {
    delete background_;
    delete border_;
    background_ = border_ = nullptr;
}

void SliderDesc::draw(const Rectangle& area) {
    if (background_) background_->draw(area);
    if (border_) border_->draw(area);
}

SliderButton::SliderButton(Slider* slider) : Button(slider, Core::UTF8String()), slider_(slider) {
    setKeepPressedWhenLeft(true);
    setPosition(slider->position());
    setSize(slider->thumbSize());
    addMouseListener(this);
}

SliderButton::~SliderButton() { removeMouseListener(this); }

bool SliderButton::onMouseMove(const MouseMessage& message) {
    if (state() != Pressed) return true;
    Slider& s = *slider_;
    const int32_t old = s.value();
    const Point& p = message.position();
    const int32_t orientation = s.orientation();
    if (orientation == Slider::HORIZONTAL) {
        setPosition(Point(p.x() - size().x() * 0.5f, position().y()));
    } else if (orientation == Slider::VERTICAL) {
        setPosition(Point(position().x(), p.y()));
    }
    if (orientation == Slider::HORIZONTAL || orientation == Slider::VERTICAL) {
        const float L = s.grooveLength();
        const float perUnit = L / static_cast<float>(s.range());
        const Point c = rectangle().center();
        const Rectangle r = s.rectangle();
        const float along = orientation == Slider::HORIZONTAL ? c.x() - r.x() - (r.width() - L) * 0.5f
                                                              : c.y() - r.y() - (r.height() - L) * 0.5f;
        s.setValue(static_cast<int32_t>(std::trunc(along / perUnit + 0.5f)) + s.minimum());
    }
    if (s.value() != old) s.sliderMoved_.emit(s.value());
    return true;
}

bool SliderMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.event() != MouseClickMessage::RELEASED) return false;
    Slider& s = *slider_;
    const bool vertical = s.orientation() != Slider::HORIZONTAL;
    const Rectangle r = s.rectangle();
    const Rectangle t = s.thumb()->rectangle();
    const float q = vertical ? message.position().y() - r.y() : message.position().x() - r.x();
    const float n = vertical ? r.height() : r.width();
    if (q <= 0.0f || q >= n) return true;
    const float at = vertical ? t.y() - r.y() : t.x() - r.x();
    const float e = vertical ? t.height() : t.width();
    if (q < at) {
        s.setValue(s.value() - s.pageSize());
    } else if (q > at + e) {
        s.setValue(s.value() + s.pageSize());
    }
    return true;
}

Slider::Slider(Window* parent, int32_t orientation, const Rectangle& area, int32_t tickPlacement, int32_t tickSpacing)
    : Slideable(parent), orientation_(orientation), tickPlacement_(tickPlacement), tickSpacing_(tickSpacing) {
    setRectangle(area);
    thumb_ = new SliderButton(this);
    thumb_->pressed_.connect(static_cast<Slideable*>(this), &Slideable::emitSliderPressed);
    thumb_->released_.connect(static_cast<Slideable*>(this), &Slideable::emitSliderReleased);
    mouseListener_ = new SliderMouseListener(this);
    addMouseListener(mouseListener_);
    // Messages reach the thumb first.
    setPlainPointerRouting(false);
}

Slider::~Slider() {
    delete thumb_;
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    delete desc_;
}

bool Slider::processMessage(const Message& message) {
    if (isVisible() && isEnabled() && thumb_ && static_cast<Window*>(thumb_)->processMessage(message)) return true;
    return Window::processMessage(message);
}

void Slider::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new SliderDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void Slider::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new SliderDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

void Slider::onResize() {
    if (thumb_) thumb_->setSize(thumbSize());
}

void Slider::onMove() {
    if (thumb_) thumb_->setSize(thumbSize());
}

Point Slider::thumbSize() const {
    const Point s = size();
    const float a = orientation_ == HORIZONTAL ? s.x() : s.y();
    const float b = orientation_ == HORIZONTAL ? s.y() : s.x();
    const float width = std::max(static_cast<float>(std::ceil(static_cast<double>(a * 0.04f))), 5.0f);
    return Point(width, static_cast<float>(std::ceil(static_cast<double>(b * 0.5f))));
}

float Slider::grooveLength() const {
    const Point s = size();
    return orientation_ != HORIZONTAL ? s.y() * 0.9f : s.x() * 0.9f;
}

void Slider::draw() {
    const int32_t r = range();
    if (!(r > 0)) throw Core::StandardException(Core::assertionText("range() > 0", kSliderUnit, kSliderRangeLine));
    SliderDesc* d = desc_ ? desc_ : &schemeForDefaults().sliderDesc_;
    const Rectangle R = rectangle();
    d->draw(R);
    Renderer* renderer = Renderer::current();
    if (!renderer) return;
    renderer->setColor(d->tickColor());
    renderer->setLineWidth(d->tickWidth());
    const float L = grooveLength();
    const float p = L / static_cast<float>(r);
    const int32_t spacing = tickSpacing_ < 1 ? r : tickSpacing_;
    const float stride = static_cast<float>(spacing) * p;
    const bool vertical = orientation_ == VERTICAL;
    const float centre = vertical ? R.x() + R.width() * 0.5f : R.y() + R.height() * 0.5f;
    const float start = vertical ? R.y() + (R.height() - L) * 0.5f : R.x() + (R.width() - L) * 0.5f;
    // One side's ticks, every spacing from the minimum up to the maximum.
    auto ticks = [&](bool first) {
        float at = start;
        // 64-bit steps: a spacing near the type's end must not wrap round.
        for (int64_t k = minimum_; k <= maximum_; k += spacing, at += stride) {
            if (vertical) {
                if (first) {
                    renderer->drawLine(Point(R.x(), at), Point(R.x() + R.width() * 0.25f, at));
                } else {
                    renderer->drawLine(Point(R.right() - R.width() * 0.25f, at), Point(R.right(), at));
                }
            } else if (first) {
                renderer->drawLine(Point(at, R.bottom()), Point(at, R.bottom() - R.height() * 0.25f));
            } else {
                renderer->drawLine(Point(at, R.y() + R.height() * 0.25f), Point(at, R.y()));
            }
        }
    };
    if (tickPlacement_ == TICKS_LEFT || tickPlacement_ == TICKS_BOTH) ticks(true);
    if (tickPlacement_ == TICKS_RIGHT || tickPlacement_ == TICKS_BOTH) ticks(false);
    if (vertical) {
        renderer->drawLine(Point(centre, start), Point(centre, start + L));
    } else {
        renderer->drawLine(Point(start, centre), Point(start + L, centre));
    }
    renderer->clearClipRectangle();
    renderer->setLineWidth(1.0f);
    renderer->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
    const float f = static_cast<float>(value_ - minimum_) / static_cast<float>(r);
    const float o = static_cast<float>(std::ceil(static_cast<double>(L * f + 0.5f)));
    const Point ts = thumb_->size();
    const float hx = static_cast<float>(std::ceil(static_cast<double>(ts.x() * 0.5f)));
    const float hy = static_cast<float>(std::ceil(static_cast<double>(ts.y() * 0.5f)));
    if (vertical) {
        thumb_->setPosition(Point(centre - hx, start + (o - hy)));
    } else {
        thumb_->setPosition(Point(start + (o - hx), centre - hy));
    }
    thumb_->render();
}

}  // namespace Rodad
