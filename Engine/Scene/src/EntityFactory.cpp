/*
 * Maps type names to templates that create entities. Static registrars append to a process-wide
 * list, and the singleton is built by replaying that list, so deleting the factory and asking for
 * it again restores those types. Templates passed straight to registerTemplate are not in the list
 * and are lost with the instance.
 */
#include "EntityFactory.h"

#include <vector>

#include "Kernel/Log.h"

// Constant-initialised, so it is already null when registrars in other translation units run.
EntityFactory* EntityFactory::instance_ = nullptr;

namespace {
struct StaticRegistration {
    const char* typeName;
    EntityFactory::TemplateMaker maker;
};

// Filled during static initialisation, so built on first use.
std::vector<StaticRegistration>& staticRegistrations() {
    static std::vector<StaticRegistration> registrations;
    return registrations;
}
}  // namespace

EntityFactory* EntityFactory::getInstance() {
    if (!instance_) {
        instance_ = new EntityFactory();
        for (const StaticRegistration& r : staticRegistrations()) instance_->registerTemplate(r.maker(r.typeName));
    }
    return instance_;
}

bool EntityFactory::registerStatic(const char* typeName, TemplateMaker maker) {
    if (!typeName || !maker) return false;
    staticRegistrations().push_back({typeName, maker});
    // The new entry is already in the list, so building the factory registers it; a second
    // registerTemplate call would only meet a duplicate.
    if (!instance_) {
        getInstance();
        return true;
    }
    return instance_->registerTemplate(maker(typeName));
}

bool EntityFactory::exists() { return instance_ != nullptr; }

void EntityFactory::deleteInstance() {
    delete instance_;
    instance_ = nullptr;
}

EntityFactory::~EntityFactory() {
    for (auto& entry : templates_) {
        // A template that is still referenced is left to its holders.
        if (entry.second->referenceCount() == 0) {
            entry.second->referencedDelete();
        }
    }
    templates_.clear();
}

bool EntityFactory::registerTemplate(TemplateBase* entityTemplate) {
    if (!entityTemplate || !entityTemplate->getTypeName()) return false;
    // emplace keeps an existing entry, so the first template wins.
    auto inserted = templates_.emplace(entityTemplate->getTypeName(), entityTemplate);
    if (!inserted.second) {
        if (entityTemplate->referenceCount() == 0) entityTemplate->referencedDelete();
        return false;
    }
    return true;
}

bool EntityFactory::isRegistered(const std::string& typeName) const { return templates_.count(typeName) != 0; }

AbstractEntity* EntityFactory::createEntity(const char* typeName, const char* entityName, const char* initArgument) {
    auto it = templates_.find(typeName ? typeName : "");
    if (it == templates_.end()) {
        LOG_WARNING(Log::NO_NAME, std::string("no entity type registered as \"") + (typeName ? typeName : "") + "\"");
        return nullptr;
    }
    AbstractEntity* entity = it->second->create();
    // The name is set before Init, so Init can already read it.
    entity->setName(entityName ? entityName : "");
    entity->Init(initArgument ? initArgument : "");
    return entity;
}
