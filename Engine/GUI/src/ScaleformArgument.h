// The values the game hands to movie functions and the values movies hand
// back to the game in their callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SwfPlayer.h"

// A value as a movie passes it to the game in a callback.
using ScaleformValue = swf::Value;

// A value handed to a movie function: an integer, a number, a text, a flag
// or a movie value; an argument of kind none ends an argument list. A movie
// value given by pointer is borrowed; a copy of such an argument owns a copy
// of the value, so a queued call keeps it after the original is gone.
class ScaleformArgument {
public:
    enum Kind {
        KIND_INTEGER = 0,
        KIND_NUMBER = 1,
        KIND_TEXT = 2,
        KIND_FLAG = 3,
        KIND_MOVIE_VALUE = 4,
        KIND_OWNED_MOVIE_VALUE = 5,
        KIND_NONE = 6
    };

    ScaleformArgument() = default;
    ScaleformArgument(int value) : integer_(value), kind_(KIND_INTEGER) {}
    ScaleformArgument(double value) : number_(value), kind_(KIND_NUMBER) {}
    ScaleformArgument(bool value) : integer_(value ? 1 : 0), kind_(KIND_FLAG) {}
    ScaleformArgument(const std::string& value) : text_(value), kind_(KIND_TEXT) {}
    ScaleformArgument(const char* value) : text_(value ? value : ""), kind_(KIND_TEXT) {}
    // Borrowed: the value must outlive this argument (not its copies).
    ScaleformArgument(const swf::Value* value) : borrowed_(value), kind_(KIND_MOVIE_VALUE) {}
    ScaleformArgument(const ScaleformArgument& other) { *this = other; }
    ScaleformArgument& operator=(const ScaleformArgument& other);
    ScaleformArgument(ScaleformArgument&&) = default;
    ScaleformArgument& operator=(ScaleformArgument&&) = default;

    Kind getKind() const { return kind_; }
    int32_t getInteger() const { return integer_; }
    double getNumber() const { return number_; }
    const std::string& getText() const { return text_; }
    // The pointed movie value of kinds 4 and 5; null otherwise.
    const swf::Value* movieValue() const;
    // Writes the movie's form of the value into out; false, out untouched,
    // for kind none (and a movie-value argument that points at nothing).
    bool toMovieValue(swf::Value& out) const;
    // The movie's form; undefined where the other form gives false.
    swf::Value toMovieValue() const;
    // Takes a flag (as an integer 0 or 1), an integer, a number or a text
    // from the movie; false, the argument unchanged, for any other value.
    bool fromMovieValue(const swf::Value& value);

private:
    int32_t integer_ = 0;
    double number_ = 0.0;
    std::string text_;
    const swf::Value* borrowed_ = nullptr;
    std::unique_ptr<swf::Value> owned_;
    Kind kind_ = KIND_NONE;
};
