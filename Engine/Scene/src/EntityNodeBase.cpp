/*
 * Stores the type name and base name of a node type.
 */
#include "Scene/EntityNodeBase.h"

EntityNodeBase::EntityNodeBase(const std::string& typeName, const std::string& baseName)
    : type_name_(typeName), base_name_(baseName) {}

EntityNodeBase::~EntityNodeBase() = default;
