// Parses XML text from outside into a TinyXML document with the nesting bounded first, for every reader in the
// program, the platform stand-ins' own among them. The XML library recurses once an element level, so a file of many
// thousand nested elements would overflow the stack inside its parser; such a file is measured without recursion and
// refused before it is parsed.
#pragma once

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace xml {

// Deeper than any configuration file the program reads, and shallow enough for the parser and a recursive walk of
// its tree on any thread.
constexpr uint32_t kMaxDepth = 256;

// The parser steps over a UTF-8 lead byte and the bytes it announces without looking for the end of the text: this
// many NULs after the text keep it from reading past the buffer at a lead byte cut off at the end.
constexpr size_t kPadding = 4;

// The deepest element nesting the parser would reach in text, counted without recursion by the parser's own rules;
// the count stops once it passes limit. text must be followed by kPadding NUL bytes.
uint32_t nestingDepth(const char* text, TiXmlEncoding encoding, uint32_t limit);

// Parses text into document as TinyXML's own Parse would, when its elements nest no deeper than maxDepth (held to
// kMaxDepth at most); false otherwise, with the document left empty. Parse errors are the document's.
bool parseBounded(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding,
                  uint32_t maxDepth = kMaxDepth);

}  // namespace xml
