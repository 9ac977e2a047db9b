// A value shown as text in an edit field with two small arrow buttons at its
// right edge that step it, repeating while held. Typed digits are taken over
// on Return, on an arrow and when the spin box stops being active.
#pragma once

#include <cstdint>

#include "rodadu/BasicButton.h"
#include "rodadu/EditField.h"
#include "rodadu/Slideable.h"
#include "rodadu/Timer.h"

namespace Rodad {

// Kind 0 is the upper button with an arrow up, kind 1 the lower one.
class SpinBoxButton : public Button {
public:
    SpinBoxButton(Window* parent, int32_t kind) : Button(parent, Core::UTF8String()), kind_(kind) {}
    void draw() override;
    int32_t kind() const { return kind_; }

private:
    int32_t kind_;
};

class SpinBox : public Slideable {
public:
    SpinBox(Window* parent, int32_t value);
    ~SpinBox() override;

    Core::Point computeSize() const override { return Core::Point(20.0f, 20.0f); }
    bool processMessage(const Message& message) override;
    Window* windowAtPoint(const Core::Point& point) override;
    bool containsWindow(const Window* window) const override;
    // The look is the edit field's.
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    void draw() override;
    void onResize() override { layoutChildren(); }
    void onMove() override { layoutChildren(); }
    // The edit field takes the keys instead.
    void onActivate() override;
    void onDeactivate() override { commitText(); }

    // At least one digit and nothing else.
    bool isTextValid() const;
    // Takes over a valid text; the field shows the value afterwards in every case.
    void applyText();
    void updateText();
    void commitText();
    void increaseStep();
    void decreaseStep();
    void stopIncrease();
    void stopDecrease();

    EditField* editField() const { return editField_; }
    SpinBoxButton* increaseButton() const { return increaseButton_; }
    SpinBoxButton* decreaseButton() const { return decreaseButton_; }
    const Timer& increaseTimer() const { return increaseTimer_; }

private:
    void layoutChildren();
    void step(Timer& timer, int32_t delta);

    SpinBoxButton* increaseButton_ = nullptr;
    SpinBoxButton* decreaseButton_ = nullptr;
    EditField* editField_ = nullptr;
    Timer increaseTimer_{1.0f};
    Timer decreaseTimer_{1.0f};
};

}  // namespace Rodad
