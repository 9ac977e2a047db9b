#include "win32/win32_xml.h"

#include <algorithm>
#include <vector>

namespace {

const unsigned char kUtf8Bom[3] = {0xEF, 0xBB, 0xBF};

// Walks the text as the parser does, with the parser's own readers for
// everything that does not nest (names, attributes, text, comments, CDATA,
// declarations, unknown tags), and an explicit stack where the parser would
// recurse into an element. Each reader thus ends exactly where the parser's
// does, and the count cannot be led astray by quotes, entities or multi-byte
// characters that the parser reads over.
class ParserWalk : public TiXmlBase {
public:
    static uint32_t deepest(const char* p, TiXmlEncoding encoding, uint32_t limit) {
        if (!p || !*p) return 0;
        if (encoding == TIXML_ENCODING_UNKNOWN) {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
            if (u[0] == kUtf8Bom[0] && u[1] == kUtf8Bom[1] && u[2] == kUtf8Bom[2]) encoding = TIXML_ENCODING_UTF8;
        }
        // The end tags of the elements whose content is being read.
        std::vector<std::string> open;
        uint32_t deepest = 0;
        p = SkipWhiteSpace(p, encoding);
        const char* withWhiteSpace = p;
        while (p && *p) {
            if (!open.empty() && *p != '<') {
                // Text inside an element.
                TiXmlText text("");
                p = text.Parse(IsWhiteSpaceCondensed() ? p : withWhiteSpace, nullptr, encoding);
            } else if (!open.empty() && StringEqual(p, "</", false, encoding)) {
                // Only the open element's own end tag lets the parser go on.
                const std::string& endTag = open.back();
                if (!StringEqual(p, endTag.c_str(), false, encoding)) return deepest;
                p = SkipWhiteSpace(p + endTag.size(), encoding);
                if (!p || *p != '>') return deepest;
                ++p;
                open.pop_back();
            } else if (*p != '<') {
                // Text at the top level ends the document.
                return deepest;
            } else if (startsElement(p, encoding)) {
                const uint32_t depth = static_cast<uint32_t>(open.size()) + 1;
                if (depth > deepest) deepest = depth;
                if (deepest > limit) return deepest;
                std::string endTag;
                p = readStartTag(p, encoding, endTag);
                if (p && !endTag.empty()) open.push_back(endTag);
            } else {
                TiXmlEncoding declared = TIXML_ENCODING_UNKNOWN;
                p = readOtherNode(p, encoding, declared);
                // As the parser does: a declaration at the top level names the encoding when nothing else has.
                if (open.empty() && encoding == TIXML_ENCODING_UNKNOWN && declared != TIXML_ENCODING_UNKNOWN)
                    encoding = declared;
            }
            withWhiteSpace = p;
            p = SkipWhiteSpace(p, encoding);
        }
        return deepest;
    }

private:
    static bool startsElement(const char* p, TiXmlEncoding encoding) {
        if (StringEqual(p, "<?xml", true, encoding) || StringEqual(p, "<!", false, encoding)) return false;
        return IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_';
    }

    // Past the start tag, or null where the parser stops; endTag is set when
    // content follows (not for an empty element).
    static const char* readStartTag(const char* p, TiXmlEncoding encoding, std::string& endTag) {
        std::string name;
        p = ReadName(SkipWhiteSpace(p + 1, encoding), &name, encoding);
        if (!p || !*p) return nullptr;
        for (;;) {
            p = SkipWhiteSpace(p, encoding);
            if (!p || !*p) return nullptr;
            if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
            if (*p == '>') {
                endTag = "</" + name;
                return p + 1;
            }
            TiXmlAttribute attribute;
            p = attribute.Parse(p, nullptr, encoding);
            if (!p || !*p) return nullptr;
        }
    }

    // A declaration, comment, CDATA section or unknown tag, read by the
    // parser's own node; declared is the encoding a declaration names.
    static const char* readOtherNode(const char* p, TiXmlEncoding encoding, TiXmlEncoding& declared) {
        if (StringEqual(p, "<?xml", true, encoding)) {
            TiXmlDeclaration declaration;
            p = declaration.Parse(p, nullptr, encoding);
            const char* named = declaration.Encoding();
            if (!*named || StringEqual(named, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                StringEqual(named, "UTF8", true, TIXML_ENCODING_UNKNOWN))
                declared = TIXML_ENCODING_UTF8;
            else
                declared = TIXML_ENCODING_LEGACY;
            return p;
        }
        if (StringEqual(p, "<!--", false, encoding)) {
            TiXmlComment comment;
            return comment.Parse(p, nullptr, encoding);
        }
        if (StringEqual(p, "<![CDATA[", false, encoding)) {
            TiXmlText text("");
            text.SetCDATA(true);
            return text.Parse(p, nullptr, encoding);
        }
        TiXmlUnknown unknown;
        return unknown.Parse(p, nullptr, encoding);
    }
};

}  // namespace

namespace xml {

uint32_t nestingDepth(const char* text, TiXmlEncoding encoding, uint32_t limit) {
    return ParserWalk::deepest(text, encoding, limit);
}

bool parseBounded(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding, uint32_t maxDepth) {
    maxDepth = std::min(maxDepth, kMaxDepth);
    document.Clear();
    document.ClearError();
    std::string padded;
    padded.reserve(text.size() + kPadding);
    padded.assign(text);
    padded.append(kPadding, '\0');
    if (nestingDepth(padded.c_str(), encoding, maxDepth) > maxDepth) return false;
    document.Parse(padded.c_str(), nullptr, encoding);
    return true;
}

}  // namespace xml
