/*
 * Turns a logged movie call into one line of readable text. The static helpers write the arguments
 * as text when a call is recorded, and toText later joins them with the path in a form that
 * depends on the kind.
 */
#include "GUI/ScaleformMovieCall.h"

#include <charconv>

std::string ScaleformMovieCall::toText() const {
    std::string joined;
    for (size_t i = 0; i < arguments.size(); ++i) joined += (i ? ", " : "") + arguments[i];
    switch (kind) {
    case INVOKE: return path + "(" + joined + ")";
    case SET_ARRAY: return path + " = [" + joined + "]";
    default: return path + " = " + joined;
    }
}

std::string ScaleformMovieCall::numberText(double value) {
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double: 3.0
    // gives "3", 0.1 gives "0.1". It adds no terminating zero, so the string is built from the end
    // pointer.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string ScaleformMovieCall::valueText(const swf::Value& value) {
    switch (value.kind) {
    case swf::Value::INTEGER: return std::to_string(value.integer);
    case swf::Value::NUMBER: return numberText(value.number);
    case swf::Value::TEXT: return "\"" + value.text + "\"";
    case swf::Value::FLAG: return value.integer ? "true" : "false";
    case swf::Value::ARRAY: {
        std::string text = "[";
        for (size_t i = 0; i < value.elements.size(); ++i) text += (i ? ", " : "") + valueText(value.elements[i]);
        return text + "]";
    }
    case swf::Value::OBJECT: {
        std::string text = "{";
        // Names and elements are parallel lists; the walk stops at the shorter one.
        for (size_t i = 0; i < value.member_names.size() && i < value.elements.size(); ++i)
            text += (i ? ", " : "") + value.member_names[i] + ": " + valueText(value.elements[i]);
        return text + "}";
    }
    default: return "undefined";
    }
}
