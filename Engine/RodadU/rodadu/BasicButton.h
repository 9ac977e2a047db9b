// Clickable buttons: the mouse state machine, the optional on/off state,
// groups that keep at most one member on (and never switch the last one
// off), the button signals, and the look each button draws with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rodadu/Message.h"
#include "rodadu/Window.h"

namespace Rodad {

class BasicButton;
class BasicButtonGroup;
class ButtonDesc;

// Type 11 when a button was switched on, 12 when it was switched off; the
// index is the button's place in its group (0 without a group).
class SelectionMessage : public Message {
public:
    SelectionMessage(int32_t type, int32_t index) : Message(type), index_(index) {}
    int32_t index() const { return index_; }

private:
    int32_t index_;
};

class ButtonMouseListener : public MouseListener {
public:
    explicit ButtonMouseListener(BasicButton& owner) : owner_(owner) {}
    bool onMouseClick(const MouseClickMessage& message) override;
    bool onMouseEnter(const MouseMessage& message) override;
    bool onMouseLeave(const MouseMessage& message) override;
    bool onMouseMove(const MouseMessage& message) override;

private:
    BasicButton& owner_;
};

class BasicButton : public Window {
public:
    enum State { Released = 0, Pressed = 1, RollOver = 2, RollOverOn = 3, Disabled = 4 };

    BasicButton(Window* parent, const Core::UTF8String& text, BasicButtonGroup* group);
    ~BasicButton() override;

    // The look's preferred size plus 8 each way.
    Core::Point computeSize() const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    // Every state of the button's own look gets its own bitmap background.
    virtual void setBackgroundImage(const std::string& fileName, int32_t mapping, int32_t top, int32_t bottom,
                                    int32_t left, int32_t right);

    // Only toggle buttons switch; see the group rules above.
    void setOn(bool on);
    void toggle();
    bool isOn() const { return on_; }
    int32_t state() const { return state_; }
    void setToggleMode(bool on) { toggleMode_ = on; }
    bool toggleMode() const { return toggleMode_; }
    void setKeepPressedWhenLeft(bool keep) { keepPressedWhenLeft_ = keep; }
    int32_t pressCount() const { return pressCount_; }
    BasicButtonGroup* group() const { return group_; }
    // The state the look is chosen by.
    int32_t drawingState() const;
    // The own look, else the property scheme's default, with this button stored in it.
    ButtonDesc* desc() const;
    ButtonDesc* ownDesc() const { return desc_; }
    // The push buttons' drawing: the disabled look while disabled.
    void drawWithDesc();

    Signal0 pressed_;
    Signal0 released_;
    Signal0 clicked_;
    Signal1<bool> toggled_;

protected:
    friend class ButtonMouseListener;
    friend class MTButtonMouseListener;
    ButtonDesc& ownedDesc();

    ButtonMouseListener* mouseListener_;
    int32_t state_ = Released;
    int32_t pressCount_ = 0;
    bool keepPressedWhenLeft_ = false;
    bool toggleMode_ = false;
    bool on_ = false;
    BasicButtonGroup* group_;
    ButtonDesc* desc_ = nullptr;
};

// Members in the order they joined; the group owns none of them.
class BasicButtonGroup {
public:
    BasicButtonGroup() = default;
    BasicButtonGroup(const BasicButtonGroup&) = delete;
    BasicButtonGroup& operator=(const BasicButtonGroup&) = delete;
    // Throws when the button is not a member.
    int32_t indexOf(const BasicButton* button) const;
    void select(BasicButton* button) { button->setOn(true); }
    BasicButton* selectedButton() const;
    const std::vector<BasicButton*>& buttons() const { return buttons_; }

private:
    friend class BasicButton;
    std::vector<BasicButton*> buttons_;
};

class Button : public BasicButton {
public:
    Button(Window* parent, const Core::UTF8String& text, BasicButtonGroup* group = nullptr)
        : BasicButton(parent, text, group) {}
    void draw() override { drawWithDesc(); }
};

}  // namespace Rodad
