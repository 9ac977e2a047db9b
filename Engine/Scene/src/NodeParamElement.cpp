/*
 * Builds a tree of reference-counted nodes from XML, either from an element the caller has already
 * parsed or from text parsed here with TinyXML. Names and attribute values are copied into
 * strings, so the tree outlives the TinyXML document it was read from. Each node owns its
 * children, while the link back to the parent is a raw pointer.
 */
#include "Scene/NodeParamElement.h"

#include <tinyxml.h>

#include "FileIO/XmlText.h"
#include "Kernel/Log.h"

std::string NodeParamElement::getAttribute(const std::string& name) const {
    for (const auto& [key, value] : attributes_) {
        if (key == name) return value;
    }
    // An attribute that is present but empty gives the same result; hasAttribute tells the two
    // apart.
    return std::string();
}

bool NodeParamElement::hasAttribute(const std::string& name) const {
    for (const auto& attribute : attributes_) {
        if (attribute.first == name) return true;
    }
    return false;
}

namespace {
ref_ptr<NodeParamElement> fromElement(const TiXmlElement* element) {
    ref_ptr<NodeParamElement> node = new NodeParamElement();
    node->name_ = element->Value() ? element->Value() : "";
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
        node->attributes_.emplace_back(a->Name() ? a->Name() : "", a->Value() ? a->Value() : "");
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        ref_ptr<NodeParamElement> made = fromElement(child);
        // A counted link here would form a cycle with children_ and keep both nodes alive for
        // good.
        made->parent_ = node.get();
        node->children_.push_back(made);
    }
    return node;
}
}  // namespace

ref_ptr<NodeParamElement> makeNodeParamElement(const std::string& text, const TiXmlElement* element) {
    if (element) return fromElement(element);
    std::string normalised;
    normalised.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Each line ending becomes one \n, so "a\r\nb\rc" turns into "a\nb\nc".
        if (text[i] == '\r') {
            normalised.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            normalised.push_back(text[i]);
        }
    }
    TiXmlDocument document;
    // The tree below is built recursively too: the depth cap bounds both.
    if (!XmlText::parse(document, normalised, "node file", TIXML_ENCODING_UTF8)) return ref_ptr<NodeParamElement>();
    const TiXmlElement* root = document.Error() ? nullptr : document.FirstChildElement();
    if (!root) {
        LOG_ERROR(Log::NO_NAME, std::string("a node file without a root element: ") +
                                    (document.Error() ? document.ErrorDesc() : "empty document"));
        return ref_ptr<NodeParamElement>();
    }
    return fromElement(root);
}
