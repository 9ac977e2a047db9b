// Text helpers shared by the asset definition readers and writers: attribute
// access that treats an absent attribute as empty text, number conversions in
// the "C" locale, and attribute escaping.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

class TiXmlElement;

namespace assetxml {
// The attribute's text, empty when it is absent.
std::string text(const TiXmlElement* element, const char* name);
bool has(const TiXmlElement* element, const char* name);
// The C conversions of the leading part of the text, whatever the user's
// locale: leading blanks skipped, 0 without a leading number.
float toFloat(const std::string& text);
int32_t toInt(const std::string& text);
// The float conversion truncated toward zero, kept inside the int32 range.
int32_t toIntFromFloat(const std::string& text);
// Markup characters as entities, so any stored text reads back unchanged.
std::string escape(const std::string& value);
// Whether the text can stand as an element name (the writer names sound
// elements by their type name).
bool isElementName(const std::string& name);
// A stream that writes numbers the same way in every locale.
std::ostringstream classicStream();
// ` name="value"` with the value escaped.
void attribute(std::ostringstream& out, const char* name, const std::string& value);
}  // namespace assetxml
