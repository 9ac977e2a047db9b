#include "GUI/ScaleformArgument.h"

ScaleformArgument& ScaleformArgument::operator=(const ScaleformArgument& other) {
    if (this == &other) return *this;
    integer_ = other.integer_;
    number_ = other.number_;
    text_ = other.text_;
    kind_ = other.kind_;
    borrowed_ = nullptr;
    owned_.reset();
    if (const swf::Value* value = other.movieValue()) {
        owned_ = std::make_unique<swf::Value>(*value);
        kind_ = KIND_OWNED_MOVIE_VALUE;
    }
    return *this;
}

const swf::Value* ScaleformArgument::movieValue() const {
    if (kind_ == KIND_MOVIE_VALUE) return borrowed_;
    if (kind_ == KIND_OWNED_MOVIE_VALUE) return owned_.get();
    return nullptr;
}

bool ScaleformArgument::toMovieValue(swf::Value& out) const {
    switch (kind_) {
    case KIND_INTEGER: out = swf::Value::ofInteger(integer_); return true;
    case KIND_NUMBER: out = swf::Value::ofNumber(number_); return true;
    case KIND_TEXT: out = swf::Value::ofText(text_); return true;
    case KIND_FLAG: out = swf::Value::ofFlag(integer_ != 0); return true;
    case KIND_MOVIE_VALUE:
    case KIND_OWNED_MOVIE_VALUE:
        if (!movieValue()) return false;
        out = *movieValue();
        return true;
    default: return false;
    }
}

swf::Value ScaleformArgument::toMovieValue() const {
    swf::Value value;
    toMovieValue(value);
    return value;
}

bool ScaleformArgument::fromMovieValue(const swf::Value& value) {
    switch (value.kind) {
    case swf::Value::FLAG: *this = ScaleformArgument(value.integer != 0 ? 1 : 0); return true;
    case swf::Value::INTEGER: *this = ScaleformArgument(static_cast<int>(value.integer)); return true;
    case swf::Value::NUMBER: *this = ScaleformArgument(value.number); return true;
    case swf::Value::TEXT: *this = ScaleformArgument(value.text); return true;
    default: return false;
    }
}
