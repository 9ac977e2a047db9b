// The nesting count must never fall below the depth the XML parser builds
// (else the cap would let a deep file through to the parser's recursion), and
// must equal it when the parser takes the whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FileIO/XmlText.h"

namespace {

uint32_t treeDepth(const TiXmlNode* node) {
    uint32_t deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != TiXmlNode::TINYXML_ELEMENT) continue;
        const uint32_t depth = 1 + treeDepth(child);
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string padded(reinterpret_cast<const char*>(data), size);
    padded.append(XmlText::kPadding, '\0');
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN}) {
        const uint32_t counted = XmlText::nestingDepth(padded.c_str(), encoding, XmlText::kMaxDepth);
        // Deeper texts are refused before parsing: that is the point.
        if (counted > XmlText::kMaxDepth) continue;
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, encoding);
        const uint32_t built = treeDepth(&document);
        if (counted < built) std::abort();
        if (!document.Error() && counted != built) std::abort();
    }
    return 0;
}
