/*
 * Bounds the nesting of XML text before TinyXML parses it, and passes the depth count and the
 * UTF-8 check on to the platform helpers.
 */
#include "FileIO/XmlText.h"

#include <algorithm>

#include "Kernel/Log.h"
#include "win32/win32_utf.h"

uint32_t XmlText::nestingDepth(const char* text, TiXmlEncoding encoding, uint32_t limit) {
    return xml::nestingDepth(text, encoding, limit);
}

bool XmlText::parse(TiXmlDocument& document, const std::string& text, const std::string& fileName,
                    TiXmlEncoding encoding, uint32_t maxDepth) {
    // A caller can lower the bound but not raise it: kMaxDepth + 1 still gives kMaxDepth.
    maxDepth = std::min(maxDepth, kMaxDepth);
    if (!xml::parseBounded(document, text, encoding, maxDepth)) {
        LOG_ERROR(Log::LOADING, "\"" + fileName + "\": XML elements nested deeper than " + std::to_string(maxDepth) +
                                    " levels; the file is not read");
        return false;
    }
    return true;
}

bool XmlText::isUtf8(const std::string& text) { return utf::isValidUtf8(text); }
