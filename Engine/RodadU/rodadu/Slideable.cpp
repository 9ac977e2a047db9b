/*
 * Holds an integer value between a minimum and a maximum and announces every set, even one that
 * changes nothing, by a message and then a signal. The setters return the object so that calls can
 * be chained.
 */
#include "rodadu/Slideable.h"

#include "rodadu/core/StandardException.h"

namespace Rodad {
namespace {

const char kSlideableUnit[] = "Engine/GUI/RodadU/libs/rodadu/Slideable";
// The lines the toolkit's messages have always named.
constexpr int kMaximumLine = 100;
constexpr int kMinimumLine = 114;
constexpr int kSlideableRangeLine = 89;

}  // namespace

Slideable::Slideable(Window* parent) : Window(parent, Core::UTF8String(), std::string()) { setValue(0); }

// A value out of range is replaced by a nested call before anything is sent, so listeners see just
// the clamped value, though twice: 12 with a maximum of 10 announces 10 and then 10 again.
Slideable& Slideable::setValue(int32_t value) {
    value_ = value;
    if (value < minimum_) {
        setValue(minimum_);
    } else if (value > maximum_) {
        setValue(maximum_);
    }
    const SlideableMessage message(value_);
    processMessage(message);
    valueUpdated_.emit(value_);
    return *this;
}

Slideable& Slideable::setMaximum(int32_t aValue) {
    if (!(aValue > minimum_)) {
        throw Core::StandardException(Core::assertionText("aValue > minimum()", kSlideableUnit, kMaximumLine));
    }
    maximum_ = aValue;
    if (aValue < value_) setValue(aValue);
    return *this;
}

// Moving a range of 0 to 10 up to 20 to 30 takes setMaximum(30) first, as setMinimum(20) throws
// while the maximum is 10.
Slideable& Slideable::setMinimum(int32_t aValue) {
    if (!(aValue < maximum_)) {
        throw Core::StandardException(Core::assertionText("aValue < maximum()", kSlideableUnit, kMinimumLine));
    }
    minimum_ = aValue;
    if (aValue > value_) setValue(aValue);
    return *this;
}

// Equal ends give 0; only inverted ones throw.
int32_t Slideable::range() const {
    if (maximum_ < minimum_) {
        throw Core::StandardException(
            Core::errorText("Slideable range is invalid", kSlideableUnit, kSlideableRangeLine));
    }
    return maximum_ - minimum_;
}

}  // namespace Rodad
