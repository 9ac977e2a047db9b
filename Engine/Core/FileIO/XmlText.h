// Parses XML text from outside into a TinyXML document with the nesting
// bounded first (the bound itself is the platform layer's, win32_xml.h, which
// the stand-ins' own readers use too), and logs a refused file by its name.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "win32/win32_xml.h"

class XmlText {
public:
    static constexpr uint32_t kMaxDepth = xml::kMaxDepth;

    // Parses text into document as TinyXML's own Parse would. False, with an
    // error logged that names the file, when the elements nest deeper than
    // maxDepth (at most kMaxDepth): the document is then left empty. True
    // otherwise; parse errors are the document's (Error, ErrorDesc), for the
    // caller to judge.
    static bool parse(TiXmlDocument& document, const std::string& text, const std::string& fileName,
                      TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING, uint32_t maxDepth = kMaxDepth);

    // The deepest element nesting the parser would reach in text, counted
    // without recursion by the parser's own rules; the count stops once it
    // passes limit. text must be followed by kPadding NUL bytes (see parse).
    static uint32_t nestingDepth(const char* text, TiXmlEncoding encoding, uint32_t limit);

    // Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
    // or code points past U+10FFFF. The parser takes a lead byte's count on
    // trust and would swallow the quotes and markup behind a broken one.
    static bool isUtf8(const std::string& text);

    static constexpr size_t kPadding = xml::kPadding;
};
