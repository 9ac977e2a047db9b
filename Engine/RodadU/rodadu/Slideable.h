// The base of the value widgets: one integer value inside an inclusive range,
// with a small step and a page step. Every set value is announced twice: as a
// message to the widget's own processing and through valueUpdated_.
#pragma once

#include <cstdint>

#include "rodadu/Message.h"
#include "rodadu/Window.h"

namespace Rodad {

// Type 9: the value just set.
class SlideableMessage : public Message {
public:
    explicit SlideableMessage(int32_t value) : Message(VALUE_SET), value_(value) {}
    int32_t value() const { return value_; }

private:
    int32_t value_;
};

class Slideable : public Window {
public:
    explicit Slideable(Window* parent);
    ~Slideable() override = default;

    int32_t value() const { return value_; }
    int32_t maximum() const { return maximum_; }
    int32_t minimum() const { return minimum_; }
    int32_t stepSize() const { return stepSize_; }
    int32_t pageSize() const { return pageSize_; }
    // A value outside the range is clamped and then notified twice, both
    // times with the clamped value.
    Slideable& setValue(int32_t value);
    // Throws when the maximum would not lie above the minimum; nothing changes then.
    Slideable& setMaximum(int32_t aValue);
    // Throws when the minimum would not lie below the maximum; nothing changes then.
    Slideable& setMinimum(int32_t aValue);
    // Stored as given.
    void setStepSize(int32_t size) { stepSize_ = size; }
    void setPageSize(int32_t size) { pageSize_ = size; }
    int32_t range() const;
    void increment() { setValue(value_ + stepSize_); }
    void decrement() { setValue(value_ - stepSize_); }

    Signal1<int32_t> valueUpdated_;
    Signal0 sliderPressed_;
    Signal0 sliderReleased_;
    Signal1<int32_t> sliderMoved_;

    // Slots for the derived widgets' thumbs.
    void emitSliderPressed() { sliderPressed_.emit(); }
    void emitSliderReleased() { sliderReleased_.emit(); }

protected:
    int32_t value_ = 0;
    int32_t maximum_ = 255;
    int32_t minimum_ = 0;
    int32_t stepSize_ = 1;
    int32_t pageSize_ = 64;
};

}  // namespace Rodad
