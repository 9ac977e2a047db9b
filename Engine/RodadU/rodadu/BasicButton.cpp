// Buttons, their group and their look.
#include "rodadu/BasicButton.h"

#include <algorithm>

#include "rodadu/ButtonDesc.h"
#include "rodadu/CheckBox.h"
#include "rodadu/PropertyScheme.h"
#include "rodadu/Renderer.h"
#include "rodadu/WindowManager.h"
#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kButtonUnit[] = "Engine/GUI/RodadU/libs/rodadu/BasicButton";
const char kGroupUnit[] = "Engine/GUI/RodadU/libs/rodadu/BasicButtonGroup";

Core::XMLRegistration<ButtonStateDesc> stateRegistration("ButtonStateDesc");
Core::XMLRegistration<ButtonDesc> buttonRegistration("ButtonDesc");

}  // namespace

using Core::Point;
using Core::Rectangle;

ButtonStateDesc::ButtonStateDesc()
    : FramedTextDesc(new SolidSurfaceDesc(GColor(0.35f, 0.35f, 0.35f, 0.5f)), new RectangleDesc(RectangleDesc::NORMAL),
                     new TextDesc()) {}

void ButtonStateDesc::release() { releaseFrame(); }

// The frame is drawn first so that the label lies on top of it. The text is taken from the window
// at each draw, because one description can serve several buttons.
void ButtonStateDesc::draw(const Rectangle& area) {
    drawFrame(area);
    if (!window_ || !textDesc_) return;
    const Core::UTF8String text = window_->text();
    if (text.empty()) return;
    textDesc_->setText(text);
    Rectangle label = area;
    // A check box keeps a square as wide as the area is high free at its left: an area 100 x 20 at
    // x 10 gives a label 80 wide at x 30.
    if (dynamic_cast<CheckBox*>(window_)) {
        label = Rectangle::fromPositionAndSize(area.x() + area.height(), area.y(), area.width() - area.height(),
                                               area.height());
    }
    textDesc_->draw(label);
}

void ButtonDesc::release() {
    pressedDesc_.release();
    releasedDesc_.release();
    rollOverDesc_.release();
    rollOverOnDesc_.release();
    disabledDesc_.release();
}

ButtonStateDesc& ButtonDesc::stateDesc(int32_t state) {
    switch (state) {
    case BasicButton::Pressed: return pressedDesc_;
    case BasicButton::RollOver: return rollOverDesc_;
    case BasicButton::RollOverOn: return rollOverOnDesc_;
    case BasicButton::Disabled: return disabledDesc_;
    default: return releasedDesc_;
    }
}

// The area passed in is ignored: the button's own rectangle is used, so setButton must have run
// first, as BasicButton::desc sees to.
void ButtonDesc::draw(const Rectangle&) {
    Renderer* r = Renderer::current();
    if (!r || !button_) return;
    const Rectangle area = button_->rectangle();
    r->setClipRectangle(area);
    GColor arrowColor(0.0f, 0.0f, 0.0f, 1.0f);
    const int32_t state = button_->drawingState();
    if (state >= BasicButton::Released && state <= BasicButton::Disabled) {
        ButtonStateDesc& desc = stateDesc(state);
        desc.setWindow(button_);
        desc.draw(area);
        if (desc.textDesc()) arrowColor = desc.textDesc()->color();
    }
    if (arrowDirection_ != NO_ARROW) {
        // The arrow spans half the area each way, with y growing downwards. In a 40 x 20 area at
        // (0, 0), ARROW_UP has its base corners at (10, 15) and (30, 15) and its tip at (20, 5).
        const Point c = area.center();
        const float f = area.width() * 0.25f;
        const float g = area.height() * 0.25f;
        Point a, b, d;
        switch (arrowDirection_) {
        case ARROW_UP:
            a = Point(c.x() - f, c.y() + g), b = Point(c.x(), c.y() - g), d = Point(c.x() + f, c.y() + g);
            break;
        case ARROW_DOWN:
            a = Point(c.x() - f, c.y() - g), b = Point(c.x(), c.y() + g), d = Point(c.x() + f, c.y() - g);
            break;
        case ARROW_LEFT:
            a = Point(c.x() + f, c.y() - g), b = Point(c.x() - f, c.y()), d = Point(c.x() + f, c.y() + g);
            break;
        case ARROW_RIGHT:
            a = Point(c.x() - f, c.y() - g), b = Point(c.x() + f, c.y()), d = Point(c.x() - f, c.y() + g);
            break;
        default: break;
        }
        // An arrow lasts for one draw only, so whoever wants one must ask again before each draw.
        // Otherwise a look shared through the scheme would put it on the next button as well.
        arrowDirection_ = NO_ARROW;
        r->setColor(arrowColor);
        r->drawTriangle(a, b, d, true);
    }
    r->setColor(GColor(1.0f, 1.0f, 1.0f, 1.0f));
    r->clearClipRectangle();
}

// The released label is measured whatever the state, so the size does not change as the button is
// pressed or rolled over. computeSize adds its own margin: a 50 x 12 text gives 58 x 20 here and
// 66 x 28 there.
Point ButtonDesc::preferredSize() {
    if (!button_) throw Core::StandardException(Core::assertionText("button_ != 0", kButtonUnit, 711));
    TextDesc* text = releasedDesc_.textDesc();
    // A look read with an empty label description measures no label.
    if (!text) return Point(8.0f, 8.0f);
    text->setText(button_->text());
    return text->textSize() + Point(8.0f, 8.0f);
}

bool ButtonMouseListener::onMouseClick(const MouseClickMessage& message) {
    if (message.button() != 0) return false;
    BasicButton& b = owner_;
    WindowManager* manager = WindowManager::getInstance();
    if (message.event() == MouseClickMessage::PRESSED || message.event() == MouseClickMessage::DOUBLE_CLICK) {
        // Capturing the mouse lets the button hear of a release that happens outside it, which the
        // RELEASED branch relies on to reset the state.
        if (manager && manager->windowCapture() != &b) manager->setCapture(&b);
        ++b.pressCount_;
        b.state_ = BasicButton::Pressed;
        b.pressed_.emit();
    } else if (message.event() == MouseClickMessage::RELEASED) {
        // Only a release over the button itself counts as a click. One elsewhere ends the press
        // without emitting released_ or clicked_.
        if (b.windowAtPoint(message.position()) == &b) {
            b.state_ = BasicButton::RollOver;
            b.released_.emit();
            b.clicked_.emit();
        } else {
            b.state_ = BasicButton::Released;
        }
        // The capture is held until the last outstanding press ends, and a release without a
        // counted press neither frees it nor takes the count below zero.
        if (b.pressCount_ == 1 && manager) manager->releaseCapture();
        if (b.pressCount_ > 0) --b.pressCount_;
    }
    return true;
}

bool ButtonMouseListener::onMouseEnter(const MouseMessage&) {
    BasicButton& b = owner_;
    if (b.state_ != BasicButton::Pressed) b.state_ = BasicButton::RollOver;
    // A count above zero means the mouse button is still held from an earlier press here, so
    // coming back shows the button pressed again.
    if (b.pressCount_ > 0) {
        b.state_ = BasicButton::Pressed;
        b.pressed_.emit();
    }
    return true;
}

// pressCount_ is left as it is, so that onMouseEnter can tell a press still under way. released_
// goes out while state_ still reads Pressed, and no clicked_ follows.
bool ButtonMouseListener::onMouseLeave(const MouseMessage&) {
    BasicButton& b = owner_;
    if (b.state_ != BasicButton::Pressed) {
        b.state_ = BasicButton::Released;
    } else if (!b.keepPressedWhenLeft_) {
        b.released_.emit();
        b.state_ = BasicButton::Released;
    }
    return true;
}

bool ButtonMouseListener::onMouseMove(const MouseMessage&) { return owner_.state_ == BasicButton::RollOver; }

BasicButton::BasicButton(Window* parent, const Core::UTF8String& text, BasicButtonGroup* group)
    : Window(parent, text, std::string()), group_(group) {
    // Toggling hangs on pressed_, so a toggle button switches when the mouse goes down and not on
    // the completed click.
    pressed_.connect(this, &BasicButton::toggle);
    mouseListener_ = new ButtonMouseListener(*this);
    addMouseListener(mouseListener_);
    if (group_) group_->buttons_.push_back(this);
}

BasicButton::~BasicButton() {
    removeMouseListener(mouseListener_);
    delete mouseListener_;
    // The group holds plain pointers, so a button must take itself out before it goes. Members
    // after it move down one index.
    if (group_) {
        std::vector<BasicButton*>& members = group_->buttons_;
        members.erase(std::remove(members.begin(), members.end(), this), members.end());
    }
    delete desc_;
}

// The scheme's look is shared by the buttons without one of their own and points at whichever
// asked last. Call this right before each use rather than keeping the pointer.
ButtonDesc* BasicButton::desc() const {
    ButtonDesc* d = desc_ ? desc_ : &schemeForDefaults().buttonDesc_;
    d->setButton(const_cast<BasicButton*>(this));
    return d;
}

// The first call takes the button off the scheme's look and onto a newly built one with default
// settings; nothing is copied over from the scheme.
ButtonDesc& BasicButton::ownedDesc() {
    if (!desc_) desc_ = new ButtonDesc();
    return *desc_;
}

Point BasicButton::computeSize() const { return desc()->preferredSize() + Point(8.0f, 8.0f); }

void BasicButton::loadDescription(const std::string& file, const std::string& lookName) {
    descriptionName_ = lookName;
    Rodad::loadLook(file, lookName, ownedDesc());
}

void BasicButton::reloadDescription(const std::string& file) {
    if (descriptionName_.empty()) return;
    Rodad::loadLook(file, descriptionName_, ownedDesc());
}

void BasicButton::setBackgroundImage(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom,
                                     int32_t left, int32_t right) {
    ButtonDesc& d = ownedDesc();
    const int32_t order[] = {Pressed, Released, RollOver, RollOverOn, Disabled};
    for (int32_t state : order) {
        // Each state gets a bitmap of its own, so no two states share one object.
        d.stateDesc(state).setBackground(new BitmapDesc(fileName, mapping, top, bottom, left, right));
    }
}

void BasicButton::toggle() {
    if (toggleMode_) setOn(!on_);
}

void BasicButton::setOn(bool on) {
    if (!toggleMode_) return;
    if (on) {
        if (on_) return;
        // This must come before the others are switched off, since a member refuses to go off
        // while no other is on. With A on and B being set: B becomes on, SELECTED is sent, A finds
        // B on and goes off with its own message and signal, and only then does B emit toggled_.
        on_ = true;
        processMessage(SelectionMessage(Message::SELECTED, group_ ? group_->indexOf(this) : 0));
        if (group_) {
            // A copy: a slot may make or delete buttons of the group.
            const std::vector<BasicButton*> members = group_->buttons_;
            for (BasicButton* other : members) {
                if (other != this) other->setOn(false);
            }
        }
        toggled_.emit(true);
        return;
    }
    if (!on_) return;
    if (group_) {
        bool otherOn = false;
        for (BasicButton* other : group_->buttons_) otherOn = otherOn || (other != this && other->on_);
        // A group never switches its last member off.
        if (!otherOn) return;
    }
    on_ = false;
    processMessage(SelectionMessage(Message::DESELECTED, group_ ? group_->indexOf(this) : 0));
    toggled_.emit(false);
}

// For an enabled toggle button on_ picks the look and a held mouse button does not show: off and
// Pressed still draws as Released. A disabled one returns state_, which drawWithDesc has set to
// Disabled.
int32_t BasicButton::drawingState() const {
    if (!toggleMode_ || !isEnabled()) return state_;
    if (state_ == RollOver) return on_ ? RollOverOn : RollOver;
    return on_ ? Pressed : Released;
}

void BasicButton::drawWithDesc() {
    ButtonDesc* d = desc();
    if (isEnabled()) {
        d->draw(rectangle());
        return;
    }
    // The description asks the button for its state while drawing, so Disabled is put in for that
    // time only and the mouse state is back afterwards.
    const int32_t before = state_;
    state_ = Disabled;
    d->draw(rectangle());
    state_ = before;
}

// The index is the member's current place in the order of joining. An unknown button throws
// instead of giving a value that could pass for an index.
int32_t BasicButtonGroup::indexOf(const BasicButton* button) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i] == button) return static_cast<int32_t>(i);
    }
    throw Core::StandardException(
        Core::errorText("A group does not contain the button which was to be retrieved", kGroupUnit, 82));
}

// The result is null while no member is on, as in a group where none has been switched on yet.
BasicButton* BasicButtonGroup::selectedButton() const {
    for (BasicButton* b : buttons_) {
        if (b->isOn()) return b;
    }
    return nullptr;
}

}  // namespace Rodad
