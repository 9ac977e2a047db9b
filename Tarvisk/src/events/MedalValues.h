// One value for each medal, gold, silver and bronze: the limits a challenge
// sets or the amounts a reward pays. Its records hold the three in that order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Kernel/ByteWriter.h"
#include "Tarvisk/events/RecordReader.h"

template <typename T>
class MedalValues {
    static_assert(std::is_same_v<T, uint32_t> || std::is_same_v<T, float>, "a record holds whole numbers or floats");

public:
    using Values = std::array<T, 3>;

    MedalValues() = default;
    MedalValues(T gold, T silver, T bronze) : values_{gold, silver, bronze} {}

    T getGoldValue() const { return values_[0]; }
    T getSilverValue() const { return values_[1]; }
    T getBronzeValue() const { return values_[2]; }
    void setGoldValue(T v) { values_[0] = v; }
    void setSilverValue(T v) { values_[1] = v; }
    void setBronzeValue(T v) { values_[2] = v; }

protected:
    // 0 gold, 1 silver, 2 bronze.
    T medalValue(size_t medal) const { return values_[medal]; }

    void writeMedalValues(ByteWriter& writer) const {
        for (T v : values_) {
            if constexpr (std::is_same_v<T, float>) {
                writer.writeFloat(v);
            } else {
                writer.writeInt(v);
            }
        }
    }
    // The three values of a record, `what` naming each in a failure; they are kept (keepMedalValues) only once the
    // whole record has been read.
    static Values readMedalValues(RecordReader& in, const char* what) {
        Values values{};
        for (T& v : values) {
            if constexpr (std::is_same_v<T, float>) {
                v = in.float32(what);
            } else {
                v = in.uint32(what);
            }
        }
        return values;
    }
    void keepMedalValues(const Values& values) { values_ = values; }

private:
    Values values_{};
};
