/*
 * Builds the plain scene nodes and reads placed children from an element tree: a reader makes the
 * base, INSTANCE elements become its definitions, and createInstance puts the base into the world
 * under a parent.
 */
#include "Scene/SceneBase.h"

ref_ptr<EntityNodeInstance> SceneBase::createInstance(const matrix_t& pose, const ParameterList*,
                                                      EntityNodeInstance* parent) {
    return new SceneInstance(this, parent, pose);
}

void AbstractEntityNodeBaseReader::readInstanceDefinitions(const ref_ptr<NodeParamElement>& root,
                                                           EntityNodeBase* base) const {
    // A null root or base, or a root of another name, adds nothing; only direct children are
    // looked at.
    if (!root || !base || root->name_ != "ENTITY") return;
    for (const ref_ptr<NodeParamElement>& child : root->children_) {
        if (child->name_ == "INSTANCE") base->addInstanceDefinition(child->attributes_);
    }
}

// A null root still gives a base, with an empty name.
EntityNodeBase* SceneReader::read(const ref_ptr<NodeParamElement>& root) {
    return new SceneBase(root ? root->getAttribute("name") : std::string());
}
