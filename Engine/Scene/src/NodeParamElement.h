// The in-memory tree of a node file: one element per XML element with its
// attributes and child elements in document order. Temporary: the loader
// drops it once the base has been made.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Kernel/Referenced.h"
#include "Kernel/ref_ptr.h"

class TiXmlElement;

class NodeParamElement : public Referenced {
public:
    typedef std::vector<std::pair<std::string, std::string>> AttributeList;

    NodeParamElement* parent_ = nullptr;
    std::vector<ref_ptr<NodeParamElement>> children_;
    AttributeList attributes_;
    std::string name_;

    // The value of the first attribute of that name, or the empty string.
    std::string getAttribute(const std::string& name) const;
    bool hasAttribute(const std::string& name) const;
};

// Without an element the text is parsed as an XML document and its first element is used; a text
// without one gives null (logged).
ref_ptr<NodeParamElement> makeNodeParamElement(const std::string& text, const TiXmlElement* element = nullptr);
