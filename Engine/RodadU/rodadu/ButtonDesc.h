// A button's look: one state description for each of its five looks, and a
// one-shot arrow. The description draws whichever button was stored in it
// last, so one description serves every button that shares it.
#pragma once

#include <cstdint>

#include "rodadu/RenderDesc.h"

namespace Rodad {

class BasicButton;
class Window;

class ButtonStateDesc : public FramedTextDesc {
public:
    ButtonStateDesc();
    ~ButtonStateDesc() override = default;
    void release() override;
    // Background, border, then the window's text; a check box's label starts
    // right of its square.
    void draw(const Core::Rectangle& area) override;

    RenderDesc* background() const { return background_; }
    RenderDesc* border() const { return border_; }
    void setWindow(Window* window) { window_ = window; }
    void setBackground(RenderDesc* background) {
        delete background_;
        background_ = background;
    }

    template <typename Archive>
    void serialize(Archive& ar) {
        serializeFrame(ar);
    }

private:
    Window* window_ = nullptr;
};

class ButtonDesc : public RenderDesc {
public:
    enum Arrow { NO_ARROW = 0, ARROW_UP = 1, ARROW_DOWN = 2, ARROW_LEFT = 3, ARROW_RIGHT = 4 };

    ButtonDesc() = default;
    ButtonDesc(const ButtonDesc&) = delete;
    ButtonDesc& operator=(const ButtonDesc&) = delete;
    ~ButtonDesc() override = default;
    void release() override;
    // Draws the stored button's rectangle; the argument is not used.
    void draw(const Core::Rectangle& area) override;
    // The label's size plus 8 each way; throws without a stored button.
    Core::Point preferredSize();

    // Indexed by the button's drawing state.
    ButtonStateDesc& stateDesc(int32_t state);
    void setButton(BasicButton* button) { button_ = button; }
    BasicButton* button() const { return button_; }
    void setArrowDirection(int32_t direction) { arrowDirection_ = direction; }
    int32_t arrowDirection() const { return arrowDirection_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("pressedDesc", pressedDesc_);
        ar.value("releasedDesc", releasedDesc_);
        ar.value("rollOverDesc", rollOverDesc_);
        ar.value("rollOverOnDesc", rollOverOnDesc_);
        ar.value("disabledDesc", disabledDesc_);
    }

private:
    ButtonStateDesc pressedDesc_;
    ButtonStateDesc releasedDesc_;
    ButtonStateDesc rollOverDesc_;
    ButtonStateDesc rollOverOnDesc_;
    ButtonStateDesc disabledDesc_;
    int32_t arrowDirection_ = NO_ARROW;
    BasicButton* button_ = nullptr;
};

}  // namespace Rodad
