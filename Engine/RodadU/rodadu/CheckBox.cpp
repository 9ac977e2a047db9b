/*
 * Draws a check box in two layers, the button face with its label and then the check square on
 * top. The looks hold no check state: CheckBox::draw() stores the box in its look, and the square
 * asks that box isOn() while drawing. A box without its own look uses the property scheme's shared
 * one, so the box has to be stored again before each draw.
 */
#include "rodadu/CheckBox.h"

#include "rodadu/PropertyScheme.h"

namespace Rodad {
namespace {

Core::Serializable* makeCheckDesc() { return new CheckDesc(); }

Core::XMLRegistration<CheckDesc> checkDescRegistration("CheckDesc", makeCheckDesc);
Core::XMLRegistration<CheckBoxDesc> checkBoxDescRegistration("CheckBoxDesc");

}  // namespace

using Core::Point;
using Core::Rectangle;

CheckDesc::CheckDesc()
    : checked_(new DefaultCheckDesc(GColor(1.0f, 1.0f, 1.0f, 0.75f))),
      unchecked_(new RectangleDesc(RectangleDesc::NORMAL)) {}

// Nulling both pointers lets the destructor call this again after an explicit release() without
// deleting twice.
void CheckDesc::release() {
    delete unchecked_;
    delete checked_;
    unchecked_ = nullptr;
    checked_ = nullptr;
}

void CheckDesc::draw(const Rectangle& square) {
    if (!window_) return;
    RenderDesc* d = window_->isOn() ? checked_ : unchecked_;
    if (d) d->draw(square);
}

void CheckBoxDesc::draw(const Rectangle& area) {
    ButtonDesc::draw(area);
    if (!checkBox_ || !checkDesc_) return;
    const Point position = checkBox_->position();
    // A box 30 high gets a side of 19.8, and (30 - 19.8) / 2 puts the square 5.1 below the top,
    // before expand() is applied.
    const float a = checkBox_->size().y() * 0.66f;
    Rectangle square =
        Rectangle::fromPositionAndSize(position.x() + 4.0f, position.y() + (area.height() - a) * 0.5f, a, a);
    square.expand(2.0f);
    checkDesc_->setWindow(checkBox_);
    checkDesc_->draw(square);
}

CheckBox::CheckBox(Window* parent, const Core::UTF8String& text, BasicButtonGroup* group)
    : BasicButton(parent, text, group) {
    toggleMode_ = true;
}

CheckBox::~CheckBox() { delete checkBoxDesc_; }

CheckBoxDesc& CheckBox::ownedCheckBoxDesc() {
    if (!checkBoxDesc_) checkBoxDesc_ = new CheckBoxDesc();
    return *checkBoxDesc_;
}

// A label of 42 by 12 makes preferredSize() 50 by 20, so the box asks for 78 by 28.
Point CheckBox::computeSize() const {
    const Point label = desc()->preferredSize();
    return Point(label.x() + label.y() + 8.0f, label.y() + 8.0f);
}

void CheckBox::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    Rodad::loadLook(file, lookName, ownedCheckBoxDesc());
}

void CheckBox::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    Rodad::loadLook(file, descriptionName_, ownedCheckBoxDesc());
}

void CheckBox::draw() {
    CheckBoxDesc* d = checkBoxDesc_ ? checkBoxDesc_ : &schemeForDefaults().checkBoxDesc_;
    d->setButton(this);
    d->setCheckBox(this);
    if (!isEnabled()) state_ = Disabled;
    d->draw(rectangle());
}

}  // namespace Rodad
