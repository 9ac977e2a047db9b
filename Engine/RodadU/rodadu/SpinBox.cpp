#include "rodadu/SpinBox.h"

#include <sstream>
#include <string>

#include "rodadu/ButtonDesc.h"
#include "rodadu/WindowManager.h"

namespace Rodad {
namespace {

constexpr float kSpinBoxFirstRepeat = 0.25f;
constexpr float kSpinBoxNextRepeats = 0.05f;

std::string decimal(int32_t value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

using Core::Point;

void SpinBoxButton::draw() {
    ButtonDesc* d = desc();
    // The scheme's look is shared with plain buttons, which draw no arrow.
    const int32_t before = d->arrowDirection();
    d->setArrowDirection(kind_ == 0 ? 1 : (kind_ == 1 ? 2 : before));
    drawWithDesc();
    d->setArrowDirection(before);
}

SpinBox::SpinBox(Window* parent, int32_t value) : Slideable(parent) {
    increaseButton_ = new SpinBoxButton(this, 0);
    decreaseButton_ = new SpinBoxButton(this, 1);
    editField_ = new EditField(this, Core::UTF8String(decimal(value)));
    increaseButton_->pressed_.connect(this, &SpinBox::increaseStep);
    increaseButton_->released_.connect(this, &SpinBox::stopIncrease);
    decreaseButton_->pressed_.connect(this, &SpinBox::decreaseStep);
    decreaseButton_->released_.connect(this, &SpinBox::stopDecrease);
    increaseTimer_.timeout.connect(this, &SpinBox::increaseStep);
    decreaseTimer_.timeout.connect(this, &SpinBox::decreaseStep);
    editField_->returnPressed.connect(this, &SpinBox::applyText);
    setValue(value);
    setPlainPointerRouting(false);
}

SpinBox::~SpinBox() {
    increaseTimer_.stop();
    decreaseTimer_.stop();
    delete increaseButton_;
    delete decreaseButton_;
    delete editField_;
}

bool SpinBox::processMessage(const Message& message) {
    if (isVisible() && isEnabled()) {
        const bool increase = increaseButton_->processMessage(message);
        const bool decrease = decreaseButton_->processMessage(message);
        const bool field = static_cast<Window*>(editField_)->processMessage(message);
        if (field || increase || decrease) return true;
    }
    return Window::processMessage(message);
}

Window* SpinBox::windowAtPoint(const Point& point) {
    if (!Window::windowAtPoint(point)) return nullptr;
    if (Window* hit = increaseButton_->windowAtPoint(point)) return hit;
    if (Window* hit = decreaseButton_->windowAtPoint(point)) return hit;
    return this;
}

bool SpinBox::containsWindow(const Window* window) const {
    return window == this || window == increaseButton_ || window == decreaseButton_ || window == editField_;
}

void SpinBox::loadDescription(const std::string& file, const std::string& lookName) {
    editField_->loadDescription(file, lookName);
}

void SpinBox::reloadDescription(const std::string& file) { editField_->reloadDescription(file); }

void SpinBox::draw() {
    increaseButton_->render();
    decreaseButton_->render();
    editField_->render();
}

void SpinBox::layoutChildren() {
    if (!editField_) return;
    const Point at = position();
    const Point s = size();
    const float half = s.y() * 0.5f;
    editField_->setPosition(at);
    editField_->setSize(Point(s.x() - half, s.y()));
    increaseButton_->setSize(Point(half, half));
    decreaseButton_->setSize(Point(half, half));
    increaseButton_->setPosition(Point(at.x() + s.x() - half, at.y()));
    decreaseButton_->setPosition(Point(at.x() + s.x() - half, at.y() + half));
}

void SpinBox::onActivate() {
    if (WindowManager* manager = WindowManager::getInstance()) manager->setActiveWindow(editField_);
}

bool SpinBox::isTextValid() const {
    const std::string bytes = editField_->text().bytes();
    if (bytes.empty()) return false;
    for (char c : bytes) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

void SpinBox::applyText() {
    if (isTextValid()) {
        std::istringstream in(editField_->text().bytes());
        int32_t v = 0;
        // Digits past the type's range fail the conversion; the value stays.
        if (in >> v) setValue(v);
    }
    updateText();
}

void SpinBox::updateText() { editField_->setText(Core::UTF8String(decimal(value_))); }

void SpinBox::commitText() {
    applyText();
    editField_->onDeactivate();
}

void SpinBox::step(Timer& timer, int32_t delta) {
    applyText();
    setValue(value_ + delta);
    if (timer.isRunning()) {
        timer.setInterval(kSpinBoxNextRepeats);
    } else {
        timer.setInterval(kSpinBoxFirstRepeat);
        timer.start();
    }
    updateText();
}

void SpinBox::increaseStep() { step(increaseTimer_, stepSize_); }

void SpinBox::decreaseStep() { step(decreaseTimer_, -stepSize_); }

void SpinBox::stopIncrease() {
    commitText();
    increaseTimer_.stop();
}

void SpinBox::stopDecrease() {
    commitText();
    decreaseTimer_.stop();
}

}  // namespace Rodad
