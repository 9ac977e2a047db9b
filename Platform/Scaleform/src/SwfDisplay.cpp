// What a movie draws without Flash: its text fields, each showing the value
// its source holds now.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "SwfPlayer.h"

namespace swf {

std::string displayText(const Value& value) {
    switch (value.kind) {
    case Value::INTEGER: return std::to_string(value.integer);
    case Value::NUMBER: {
        char text[64];
        const bool whole =
            std::isfinite(value.number) && std::fabs(value.number) < 1e15 && value.number == std::floor(value.number);
        std::snprintf(text, sizeof text, whole ? "%.0f" : "%.2f", value.number);
        return text;
    }
    case Value::TEXT: return value.text;
    case Value::FLAG: return value.integer ? "yes" : "no";
    case Value::ARRAY: {
        std::string text;
        for (size_t i = 0; i < value.elements.size(); ++i) text += (i ? "  " : "") + displayText(value.elements[i]);
        return text;
    }
    default: return "";
    }
}

MovieState::CallKey MovieState::callKey(const Value& value) {
    switch (value.kind) {
    case Value::INTEGER:
    case Value::FLAG: return {static_cast<double>(value.integer), ""};
    case Value::NUMBER: return {value.number, ""};
    default: return {std::numeric_limits<double>::infinity(), displayText(value)};
    }
}

void MovieState::addTextField(const TextField& field) {
    fields_.push_back(field);
    if (field.rows) calls_by_key_[field.source];
}

std::vector<std::string> MovieState::fieldLines(const TextField& field) const {
    std::vector<std::string> lines;
    auto joined = [](const std::vector<Value>& arguments) { return displayText(Value::ofArray(arguments)); };
    if (field.source.empty()) {
        lines.push_back(field.label);
    } else if (auto text = texts_.find(field.source); text != texts_.end()) {
        lines.push_back(field.label + text->second);
    } else if (auto number = numbers_.find(field.source); number != numbers_.end()) {
        lines.push_back(field.label + displayText(Value::ofNumber(number->second)));
    } else if (auto array = arrays_.find(field.source); array != arrays_.end()) {
        if (field.rows) {
            for (const Value& element : array->second) lines.push_back(field.label + displayText(element));
        } else {
            lines.push_back(field.label + joined(array->second));
        }
    } else if (auto keyed = calls_by_key_.find(field.source); field.rows && keyed != calls_by_key_.end()) {
        for (const auto& call : keyed->second) lines.push_back(field.label + joined(call.second));
    } else if (auto call = last_calls_.find(field.source); call != last_calls_.end()) {
        lines.push_back(field.label + joined(call->second));
    }
    if (!field.source.empty())
        for (std::string& line : lines) line += field.suffix;
    return lines;
}

bool MovieState::addImage(const std::string& name, float aspect) {
    if (name.empty() || !std::isfinite(aspect) || aspect <= 0.0f) return false;
    for (const Image& image : images_)
        if (image.name == name) return false;
    images_.push_back(Image{name, aspect, {}});
    return true;
}

std::vector<std::string> MovieState::getImageNames() const {
    std::vector<std::string> names;
    for (const Image& image : images_) names.push_back(image.name);
    return names;
}

bool MovieState::setImageMarks(const std::string& name, std::vector<ImageMark> marks) {
    for (Image& image : images_) {
        if (image.name != name) continue;
        image.marks = std::move(marks);
        return true;
    }
    return false;
}

std::vector<ImageMark> MovieState::getImageMarks(const std::string& name) const {
    for (const Image& image : images_)
        if (image.name == name) return image.marks;
    return {};
}

// Under the texts, so that a line crossing an image still reads.
void MovieState::drawImages(Canvas& canvas, float x, float y, float width, float height) {
    const float margin = kImageMargin * height, imageHeight = kImageHeight * height;
    float right = x + width - margin;
    const float top = y + height - margin - imageHeight;
    for (const Image& image : images_) {
        const float imageWidth = imageHeight * image.aspect;
        const float left = right - imageWidth;
        right = left - margin;
        if (!canvas.drawImage(image.name, left, top, imageWidth, imageHeight)) continue;
        const float side = std::max(kMinMarkSide, kMarkSide * imageWidth);
        for (const ImageMark& mark : image.marks) {
            if (!(mark.u >= 0.0f && mark.u <= 1.0f && mark.v >= 0.0f && mark.v <= 1.0f)) continue;
            canvas.drawMark(left + mark.u * imageWidth, top + mark.v * imageHeight, side, mark.colour);
        }
    }
}

}  // namespace swf
