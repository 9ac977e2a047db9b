/*
 * Draws and drives a scroll bar built from three child buttons, one at each end and a thumb
 * between them. Everything meets in the value kept by Slideable: arrow presses, their repeat
 * timers, clicks on the track and thumb drags all call setValue, which clamps. The thumb's length
 * and place are worked out afresh in draw() from the value, range and visible amount. The range
 * must be above zero by then, since the geometry divides by it.
 */
#include "rodadu/ScrollBar.h"

#include <cmath>

#include "rodadu/ButtonDesc.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kScrollBarUnit[] = "Engine/GUI/RodadU/libs/rodadu/ScrollBar";
constexpr int kScrollBarRangeLine = 618;
// The held arrow's first repeat, then the rest.
constexpr float kScrollBarFirstRepeat = 0.25f;
constexpr float kScrollBarNextRepeats = 0.05f;

Core::XMLRegistration<ScrollBarDesc> scrollBarRegistration("ScrollBarDesc");

}  // namespace

using Core::Point;
using Core::Rectangle;

ScrollBarDesc::ScrollBarDesc()
    : background_(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f))),
      border_(new RectangleDesc(RectangleDesc::NORMAL)) {}

void ScrollBarDesc::release() {
    delete background_;
    delete border_;
    background_ = border_ = nullptr;
}

void ScrollBarDesc::draw(const Rectangle& area) {
    if (background_) background_->draw(area);
    if (border_) border_->draw(area);
}

void ScrollBarButton::draw() {
    ButtonDesc* d = desc();
    // The scheme's look is shared with plain buttons, which draw no arrow.
    const int32_t before = d->arrowDirection();
    // Directions are the kinds shifted by one, so ARROW_UP (0) sets 1 and ARROW_RIGHT (3) sets 4;
    // another kind leaves the look's own direction.
    if (kind_ >= ARROW_UP && kind_ <= ARROW_RIGHT) d->setArrowDirection(kind_ + 1);
    drawWithDesc();
    d->setArrowDirection(before);
}

// Runs inside the ScrollBar constructor before the arrow buttons exist, so it may use barWidth()
// but not trackLength() or sliderPosition(), which read the buttons. The place and size set here
// hold until draw() works them out.
ScrollBarSlider::ScrollBarSlider(ScrollBar* bar) : Button(bar, Core::UTF8String()), scrollBar_(bar) {
    setKeepPressedWhenLeft(true);
    const float w = bar->barWidth();
    const Point origin = bar->position();
    if (bar->orientation() == ScrollBar::HORIZONTAL) {
        setPosition(origin + Point(w, 0.0f));
        setSize(Point(w, w));
    } else if (bar->orientation() == ScrollBar::VERTICAL) {
        setPosition(origin + Point(0.0f, w));
        setSize(Point(w, w));
    }
    addMouseListener(this);
}

ScrollBarSlider::~ScrollBarSlider() { removeMouseListener(this); }

bool ScrollBarSlider::onMouseMove(const MouseMessage& message) {
    const Point& p = message.position();
    // A negative x means no move has been seen yet, so the first message just records the pointer.
    if (lastMousePosition_.x() >= 0.0f && state() == Pressed) {
        const int32_t old = scrollBar_->value();
        if (scrollBar_->orientation() == ScrollBar::HORIZONTAL) {
            const float dx = p.x() - lastMousePosition_.x();
            if (dx != 0.0f) drag(dx, false);
        } else if (scrollBar_->orientation() == ScrollBar::VERTICAL) {
            const float dy = p.y() - lastMousePosition_.y();
            if (dy != 0.0f) drag(dy, true);
        }
        if (scrollBar_->value() != old) scrollBar_->sliderMoved_.emit(scrollBar_->value());
    }
    // Recorded while the thumb is not pressed too, so a drag starts from the pointer's latest
    // place and the thumb does not jump.
    lastMousePosition_ = p;
    return true;
}

// Moves the thumb by the pointer's delta, derives the value from its new place and keeps the
// remainder for draw(). With the bar at 0, width 16, track 200, range 0 to 20 and thumb length
// 100, a unit is 5 pixels: a thumb at 39 gives trunc(23 / 5) = 4, whose own place is 36, so the
// offset is 3.
void ScrollBarSlider::drag(float delta, bool vertical) {
    ScrollBar& bar = *scrollBar_;
    const float w = bar.barWidth();
    const Point at = vertical ? position() + Point(0.0f, delta) : position() + Point(delta, 0.0f);
    setPosition(at);
    const float thumb = vertical ? at.y() : at.x();
    const float origin = vertical ? bar.position().y() : bar.position().x();
    bar.setValue(static_cast<int32_t>(std::trunc((thumb - origin - w) / bar.pixelsPerUnit())) + bar.minimum());
    // Read after setValue, since sliderPosition() follows the new, clamped value.
    dragOffset_ = thumb - (bar.sliderPosition() + origin);
    // Past either end the value is clamped and the leftover would draw the thumb over an arrow
    // button, so it is dropped.
    if (thumb < origin + w && dragOffset_ < 0.0f) dragOffset_ = 0.0f;
    if (thumb + bar.sliderLength() > origin + w + bar.trackLength() && dragOffset_ > 0.0f) dragOffset_ = 0.0f;
}

// Moves one page towards the pointer, on release. Both a and s count from the start of the track:
// with a thumb from 20 to 120, a click at 10 goes back, one at 150 goes forward and one at 70
// changes nothing.
bool ScrollBarMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.event() != MouseClickMessage::RELEASED) return false;
    ScrollBar& bar = *scrollBar_;
    const float w = bar.barWidth();
    const bool horizontal = bar.orientation() == ScrollBar::HORIZONTAL;
    const float a =
        (horizontal ? message.position().x() - bar.position().x() : message.position().y() - bar.position().y()) - w;
    // Outside the track lie the arrow buttons, which do their own stepping, so the click is taken
    // without a page.
    if (a <= 0.0f || a >= bar.trackLength()) return true;
    const float s = bar.sliderPosition() - w;
    if (s > a) {
        bar.setValue(bar.value() - bar.pageSize());
    } else if (s + bar.sliderLength() < a) {
        bar.setValue(bar.value() + bar.pageSize());
    }
    return true;
}

ScrollBar::ScrollBar(Window* parent, int32_t orientation, const Point& position, float length)
    : Slideable(parent), orientation_(orientation) {
    slider_ = new ScrollBarSlider(this);
    slider_->pressed_.connect(static_cast<Slideable*>(this), &Slideable::emitSliderPressed);
    slider_->released_.connect(static_cast<Slideable*>(this), &Slideable::emitSliderReleased);
    const float w = barWidth();
    Point size;
    if (orientation_ == VERTICAL) {
        increaseButton_ = new ScrollBarButton(this, ScrollBarButton::ARROW_DOWN);
        decreaseButton_ = new ScrollBarButton(this, ScrollBarButton::ARROW_UP);
        size = Point(w, length);
    } else {
        increaseButton_ = new ScrollBarButton(this, ScrollBarButton::ARROW_RIGHT);
        decreaseButton_ = new ScrollBarButton(this, ScrollBarButton::ARROW_LEFT);
        size = Point(length, w);
    }
    // Press and timeout run the same step, which tells them apart by whether the timer is already
    // running. Release must stop the timer, or the stepping would go on and the next press would
    // miss the longer first delay.
    increaseButton_->pressed_.connect(this, &ScrollBar::increaseStep);
    increaseButton_->released_.connect(this, &ScrollBar::stopIncreaseTimer);
    decreaseButton_->pressed_.connect(this, &ScrollBar::decreaseStep);
    decreaseButton_->released_.connect(this, &ScrollBar::stopDecreaseTimer);
    increaseTimer_.timeout.connect(this, &ScrollBar::increaseStep);
    decreaseTimer_.timeout.connect(this, &ScrollBar::decreaseStep);
    setPosition(position);
    setSize(size);
    mouseListener_ = new ScrollBarMouseListener(this);
    addMouseListener(mouseListener_);
    // Its hit test and message handling go through its children first.
    setPlainPointerRouting(false);
}

ScrollBar::~ScrollBar() {
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    delete increaseButton_;
    delete decreaseButton_;
    delete slider_;
    // Null unless a look was loaded for this bar; the scheme's shared one is not owned here.
    delete desc_;
    increaseTimer_.stop();
    decreaseTimer_.stop();
}

float ScrollBar::barWidth() const { return desc_ ? desc_->width() : schemeForDefaults().scrollBarDesc_.width(); }

Point ScrollBar::computeSize() const {
    const float w = barWidth();
    return orientation_ != HORIZONTAL ? Point(w, 150.0f) : Point(150.0f, w);
}

bool ScrollBar::isActive() const {
    WindowManager* manager = WindowManager::getInstance();
    const Window* active = manager ? manager->activeWindow() : nullptr;
    return active && (active == this || active == increaseButton_ || active == decreaseButton_ || active == slider_);
}

bool ScrollBar::containsWindow(const Window* window) const {
    return window == this || increaseButton_->containsWindow(window) || decreaseButton_->containsWindow(window) ||
           slider_->containsWindow(window);
}

bool ScrollBar::processMessage(const Message& message) {
    if (isVisible() && isEnabled()) {
        // Each child gets the message before the results are tested, so an arrow still hears a
        // release that another child took. Slideable::setValue sends its message through here as
        // well.
        const bool increase = increaseButton_->processMessage(message);
        const bool decrease = decreaseButton_->processMessage(message);
        const bool thumb = static_cast<Window*>(slider_)->processMessage(message);
        if (thumb || increase || decrease) return true;
    }
    return Window::processMessage(message);
}

void ScrollBar::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    if (!desc_) desc_ = new ScrollBarDesc();
    Rodad::loadLook(file, lookName, *desc_);
}

void ScrollBar::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    if (!desc_) desc_ = new ScrollBarDesc();
    Rodad::loadLook(file, descriptionName_, *desc_);
}

float ScrollBar::trackLength() const {
    // The buttons exist from the constructor on; the layout runs only after.
    const Point own = size();
    if (orientation_ != HORIZONTAL) return own.y() - increaseButton_->size().y() - decreaseButton_->size().y();
    return own.x() - increaseButton_->size().x() - decreaseButton_->size().x();
}

// The thumb takes the share of the track that the visible amount has of the range, but is never
// shorter than a button's side. On a track of 200, 10 of 20 gives 100, while 1 of 100 gives 2 and
// is raised to 16 for buttons of 16.
float ScrollBar::sliderLength() const {
    const float length = static_cast<float>(visibleAmount_) / static_cast<float>(range()) * trackLength();
    const float least = decreaseButton_->size().x();
    return least > length ? least : length;
}

// The thumb travels over the track less its own length, so the maximum brings its end to the far
// button: value 4 in 0 to 20 gives 16 + 0.2 * 100 = 36. ScrollBarSlider::drag() inverts this
// through pixelsPerUnit(), so the two formulas must change together.
float ScrollBar::sliderPosition() const {
    return barWidth() +
           static_cast<float>(value_ - minimum_) / static_cast<float>(range()) * (trackLength() - sliderLength());
}

float ScrollBar::pixelsPerUnit() const { return (trackLength() - sliderLength()) / static_cast<float>(range()); }

void ScrollBar::layoutButtons() {
    if (!increaseButton_ || !decreaseButton_) return;
    // Keeps the thumb from growing longer than the track.
    if (range() < visibleAmount_) visibleAmount_ = range();
    const float w = barWidth();
    const Rectangle r = rectangle();
    increaseButton_->setSize(Point(w, w));
    decreaseButton_->setSize(Point(w, w));
    increaseButton_->setPosition(orientation_ == VERTICAL ? Point(r.x(), r.y() + r.height() - w)
                                                          : Point(r.x() + r.width() - w, r.y()));
    decreaseButton_->setPosition(Point(r.x(), r.y()));
}

void ScrollBar::draw() {
    ScrollBarDesc* d = desc_ ? desc_ : &schemeForDefaults().scrollBarDesc_;
    const Rectangle r = rectangle();
    d->draw(r);
    if (Renderer* renderer = Renderer::current()) {
        renderer->clearClipRectangle();
        renderer->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    // Must come before sliderLength(), which divides by the range.
    if (!(maximum_ > minimum_)) {
        throw Core::StandardException(
            Core::assertionText("(maximum() > minimum())", kScrollBarUnit, kScrollBarRangeLine));
    }
    const float t = sliderLength();
    const float s = sliderPosition() + slider_->dragOffset();
    if (orientation_ == VERTICAL) {
        slider_->setSize(Point(decreaseButton_->size().x(), t));
        slider_->setPosition(Point(r.x(), r.y() + s));
    } else {
        slider_->setSize(Point(t, decreaseButton_->size().y()));
        slider_->setPosition(Point(r.x() + s, r.y()));
    }
    slider_->render();
    increaseButton_->render();
    decreaseButton_->render();
}

// At the end of the range setValue holds the value while the timer runs on until release.
void ScrollBar::step(Timer& timer, int32_t delta) {
    setValue(value_ + delta);
    if (!timer.isRunning()) {
        timer.setInterval(kScrollBarFirstRepeat);
        timer.start();
    } else {
        timer.setInterval(kScrollBarNextRepeats);
    }
}

void ScrollBar::increaseStep() { step(increaseTimer_, stepSize_); }

void ScrollBar::decreaseStep() { step(decreaseTimer_, -stepSize_); }

}  // namespace Rodad
