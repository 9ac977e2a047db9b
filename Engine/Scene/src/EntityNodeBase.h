// The shared definition of a scene node type (particle effects and systems,
// mesh particles, scenes): a loadable resource that creates placed instances.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FileIO/Resource.h"
#include "Kernel/matrix_t.h"
#include "Kernel/ref_ptr.h"
#include "Scene/EntityNodeInstance.h"

class EntityNodeBase : public Resource {
public:
    typedef std::vector<std::pair<std::string, std::string>> ParameterList;

    EntityNodeBase(const std::string& typeName, const std::string& baseName);
    ~EntityNodeBase() override;

    unsigned int getByteSize() const override { return 0; }
    virtual ref_ptr<EntityNodeInstance> createInstance(const matrix_t& pose, const ParameterList* parameters,
                                                       EntityNodeInstance* parent) = 0;

    const std::string& getTypeName() const { return type_name_; }
    const std::string& getBaseName() const { return base_name_; }
    std::vector<ParameterList>& getInstanceDefinitions() { return instance_definitions_; }
    void addInstanceDefinition(const ParameterList& parameters) { instance_definitions_.push_back(parameters); }

protected:
    // A base read from a file is known by a name the file gives.
    void setBaseName(const std::string& name) { base_name_ = name; }

private:
    std::string type_name_;
    std::string base_name_;
    std::vector<ParameterList> instance_definitions_;
};
