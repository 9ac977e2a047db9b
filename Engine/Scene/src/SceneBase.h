// The scene node: a group that places other node files with a position and
// an orientation each, and its readers.
#pragma once

#include <string>

#include "Scene/EntityNodeBase.h"
#include "Scene/EntityNodeInstance.h"
#include "Scene/NodeParamElement.h"

class SceneBase : public EntityNodeBase {
public:
    explicit SceneBase(const std::string& baseName) : EntityNodeBase("scene", baseName) {}
    // The parameters are not used by a scene.
    ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                               EntityNodeInstance* parent) override;
};

class SceneInstance : public EntityNodeInstance {
public:
    SceneInstance(EntityNodeBase* base, EntityNodeInstance* parent, const matrix_t& pose)
        : EntityNodeInstance(base, parent, pose) {}
    void init() override {}

protected:
    void onPoseChanged() override {}
};

// Turns the element tree of one kind of node file into its base.
class AbstractEntityNodeBaseReader : public Referenced {
public:
    explicit AbstractEntityNodeBaseReader(const std::string& typeWord) : type_word_(typeWord) {}
    // A new base the caller takes over.
    virtual EntityNodeBase* read(const ref_ptr<NodeParamElement>& root) = 0;
    // Each INSTANCE child of an "ENTITY" root adds its attributes as one definition.
    void readInstanceDefinitions(const ref_ptr<NodeParamElement>& root, EntityNodeBase* base) const;
    const std::string& getTypeWord() const { return type_word_; }

private:
    std::string type_word_;
};

class SceneReader : public AbstractEntityNodeBaseReader {
public:
    SceneReader() : AbstractEntityNodeBaseReader("scene") {}
    EntityNodeBase* read(const ref_ptr<NodeParamElement>& root) override;
};
