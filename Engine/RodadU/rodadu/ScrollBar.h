// A track with an arrow button at each end and a thumb whose length shows how
// much of the range one view covers. The arrows step and repeat while held,
// clicks beside the thumb move a page, dragging the thumb sets the value.
#pragma once

#include <cstdint>

#include "rodadu/BasicButton.h"
#include "rodadu/RenderDesc.h"
#include "rodadu/Slideable.h"
#include "rodadu/Timer.h"

namespace Rodad {

class ScrollBar;

class ScrollBarDesc : public RenderDesc {
public:
    ScrollBarDesc();
    ScrollBarDesc(const ScrollBarDesc&) = delete;
    ScrollBarDesc& operator=(const ScrollBarDesc&) = delete;
    ~ScrollBarDesc() override { release(); }
    void release() override;
    void draw(const Core::Rectangle& area) override;
    float width() const { return width_; }

    template <typename Archive>
    void serialize(Archive& ar) {
        ar.value("background", background_);
        ar.value("border", border_);
        ar.value("width", width_);
    }

private:
    RenderDesc* background_;
    RenderDesc* border_;
    float width_ = 16.0f;
};

// An arrow button: kinds 0 up, 1 down, 2 left, 3 right.
class ScrollBarButton : public Button {
public:
    enum Kind { ARROW_UP = 0, ARROW_DOWN = 1, ARROW_LEFT = 2, ARROW_RIGHT = 3 };
    ScrollBarButton(Window* parent, int32_t kind) : Button(parent, Core::UTF8String()), kind_(kind) {}
    void draw() override;
    int32_t kind() const { return kind_; }

private:
    int32_t kind_;
};

// The thumb. It remembers how far the pointer dropped it from the place its
// value gives, so a drag keeps its sub-unit position.
class ScrollBarSlider : public Button, public MouseListener {
public:
    explicit ScrollBarSlider(ScrollBar* bar);
    ~ScrollBarSlider() override;
    bool onMouseMove(const MouseMessage& message) override;
    void resetDragOffset() { dragOffset_ = 0.0f; }
    float dragOffset() const { return dragOffset_; }

private:
    void drag(float delta, bool vertical);

    ScrollBar* scrollBar_;
    Core::Point lastMousePosition_{-1.0f, -1.0f};
    float dragOffset_ = 0.0f;
};

class ScrollBarMouseListener : public MouseListener {
public:
    explicit ScrollBarMouseListener(ScrollBar* bar) : scrollBar_(bar) {}
    bool onMouseClick(const MouseClickMessage& message) override;

private:
    ScrollBar* scrollBar_;
};

class ScrollBar : public Slideable {
public:
    enum Orientation { HORIZONTAL = 0, VERTICAL = 1 };

    ScrollBar(Window* parent, int32_t orientation, const Core::Point& position, float length);
    ~ScrollBar() override;

    bool isActive() const override;
    Core::Point computeSize() const override;
    bool processMessage(const Message& message) override;
    bool containsWindow(const Window* window) const override;
    void loadDescription(const std::string& file, const std::string& lookName) override;
    void reloadDescription(const std::string& file) override;
    // Throws after drawing the background when the range is empty.
    void draw() override;
    void onResize() override { layoutButtons(); }
    void onMove() override { layoutButtons(); }

    int32_t orientation() const { return orientation_; }
    int32_t visibleAmount() const { return visibleAmount_; }
    void setVisibleAmount(int32_t amount) { visibleAmount_ = amount; }
    // The breadth of the bar, the side of its buttons and the thumb's least length.
    float barWidth() const;
    float trackLength() const;
    float sliderLength() const;
    // The thumb's start from the bar's origin along its axis, without the drag offset.
    float sliderPosition() const;
    float pixelsPerUnit() const;

    // One step now; the held button repeats after 0.25 s, then every 0.05 s.
    void increaseStep();
    void decreaseStep();

    ScrollBarButton* increaseButton() const { return increaseButton_; }
    ScrollBarButton* decreaseButton() const { return decreaseButton_; }
    ScrollBarSlider* slider() const { return slider_; }
    const Timer& increaseTimer() const { return increaseTimer_; }
    const Timer& decreaseTimer() const { return decreaseTimer_; }

private:
    void layoutButtons();
    void stopIncreaseTimer() { increaseTimer_.stop(); }
    void stopDecreaseTimer() { decreaseTimer_.stop(); }
    void step(Timer& timer, int32_t delta);

    ScrollBarButton* increaseButton_ = nullptr;
    ScrollBarButton* decreaseButton_ = nullptr;
    Timer increaseTimer_{1.0f};
    Timer decreaseTimer_{1.0f};
    ScrollBarSlider* slider_ = nullptr;
    ScrollBarMouseListener* mouseListener_ = nullptr;
    int32_t orientation_;
    int32_t visibleAmount_ = 1;
    ScrollBarDesc* desc_ = nullptr;
};

}  // namespace Rodad
