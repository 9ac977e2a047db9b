// A groove with optional ticks on which a thumb moves between the minimum and
// the maximum. Dragging the thumb sets the value, a click beside it moves one
// page.
#pragma once

#include <cstdint>

#include "rodadu/BasicButton.h"
#include "rodadu/GColor.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Slideable.h"

namespace Rodad {

class Slider;

class SliderDesc : public RenderDesc {
public:
    SliderDesc();
    SliderDesc(const SliderDesc&) = delete;
    SliderDesc& operator=(const SliderDesc&) = delete;
    ~SliderDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;
    const GColor& tickColor() const { return tickColor_; }
    float tickWidth() const { return tickWidth_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("tickWidth", tickWidth_);
        ar.value("tickColor", tickColor_);
    }

private:
    RenderDesc* background_;
    RenderDesc* border_;
    GColor tickColor_{1.0f, 1.0f, 1.0f, 0.75f};
    float tickWidth_ = 1.0f;
};

class SliderButton : public Button, public MouseListener {
public:
    explicit SliderButton(Slider* slider);
    ~SliderButton() override;
    bool onMouseMove(const MouseMessage& message) override;

private:
    Slider* slider_;
};

class SliderMouseListener : public MouseListener {
public:
    explicit SliderMouseListener(Slider* slider) : slider_(slider) {}
    bool onMouseClick(const MouseClickMessage& message) override;

private:
    Slider* slider_;
};

class Slider : public Slideable {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };
    // No ticks, ticks at the left or bottom, at the right or top, on both sides.
    enum TickPlacement { NO_TICKS = 0, TICKS_LEFT = 1, TICKS_RIGHT = 2, TICKS_BOTH = 3 };

    Slider(Window* parent, int32_t orientation, const Core::Rectangle& area, int32_t tickPlacement = NO_TICKS,
           int32_t tickSpacing = 16);
    ~Slider() override;

    Core::Point computeSize() const override {
        return orientation_ == HORIZONTAL ? Core::Point(150.0f, 32.0f) : Core::Point(32.0f, 150.0f);
    }
    bool processMessage(const Message& message) override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    // Throws before drawing anything when the range is empty.
    void draw() override;
    void onResize() override;
    void onMove() override;

    int32_t orientation() const { return orientation_; }
    int32_t tickPlacement() const { return tickPlacement_; }
    int32_t tickSpacing() const { return tickSpacing_; }
    // 4 % of the length (at least 5) wide and half the breadth high, for both orientations.
    Core::Point thumbSize() const;
    float grooveLength() const;
    SliderButton* thumb() const { return thumb_; }

private:
    SliderButton* thumb_ = nullptr;
    int32_t orientation_;
    int32_t tickPlacement_;
    int32_t tickSpacing_;
    SliderMouseListener* mouseListener_ = nullptr;
    SliderDesc* desc_ = nullptr;
};

}  // namespace Rodad
