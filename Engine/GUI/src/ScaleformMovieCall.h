#pragma once

#include <string>
#include <vector>

#include "SwfPlayer.h"

// One call the game made on a movie, with its arguments as text: integers
// and numbers as written (numbers in their shortest exact form), texts in
// double quotes, flags as true or false.
struct ScaleformMovieCall {
    enum Kind { INVOKE, SET_NUMBER, SET_TEXT, SET_ARRAY, SET_VALUE };
    Kind kind = INVOKE;
    std::string path;
    std::vector<std::string> arguments;

    // "root.f(1, 2.5, "a", true)" for an invoke, "root.x = 3" for a variable,
    // "root.list[2..] = [1, 2]" for an array, "root.info = {speed: 3}" for an
    // object.
    std::string toText() const;
    static std::string numberText(double value);
    static std::string valueText(const swf::Value& value);
};
